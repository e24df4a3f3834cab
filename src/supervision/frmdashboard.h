#pragma once
#include "shell/screencontext.h"
#include "supervision/dashboard.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class QChartView;

namespace wb {
class Clock;
class Prompter;
}  // namespace wb

namespace wb::supervision {

// "لوحة المتابعة": the day and the week at a glance (vehicles per hour,
// tonnage by cargo and by customer, vehicles pending, time on site, the
// operators' counts, open flags), read again while it is open; saved as a
// picture or a one-page PDF. Figures are DashboardFigures'.
class FrmDashboard : public QDialog {
    Q_OBJECT
public:
    // clock: the moment the figures stand at (the system's when null).
    explicit FrmDashboard(const ScreenContext& context, QWidget* parent = nullptr, Clock* clock = nullptr);
    ~FrmDashboard() override;

    void load();
    const DashboardData& shown() const { return data_; }
    DashboardFigures& figures() { return figures_; }

    static constexpr int kRefreshMs = 30000;

    QLabel *lblTitle, *lblUpdated, *lblError;
    QLabel *lblTodayVehicles, *lblTodayTonnes, *lblWeekVehicles, *lblWeekTonnes;
    QLabel *lblPending, *lblOnSite, *lblOpenFlags;
    QComboBox* cboPeriod;
    QChartView *chtPerHour, *chtCargo, *chtCustomer;
    QTableWidget *grdOperators, *grdPending;
    QPushButton *cmdRefresh, *cmdPng, *cmdPdf, *cmdClose;
    QTimer* tmrRefresh;

public slots:
    // Reads the figures again; a failure is said in one line, the last
    // figures stay.
    void refresh();
    // Writes the dashboard to `path` (asks for one when empty).
    void exportPng(QString path = QString());
    void exportPdf(QString path = QString());

private:
    void display(const DashboardData& d);
    void showTonnage();
    QString askPath(const QString& title, const QString& suffix, const QString& filter);

    Prompter& prompter_;
    std::unique_ptr<Clock> ownClock_;
    DashboardFigures figures_;
    DashboardData data_;
};

}  // namespace wb::supervision
