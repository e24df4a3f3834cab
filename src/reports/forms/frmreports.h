#pragma once
#include "reports/periodreports.h"
#include "reports/reportsmenu.h"

#include <QWidget>
#include <functional>

class QDialog;
class QFrame;
class QPushButton;

namespace wb {

struct AppSession;
class Clock;
class Database;
class PictureButton;
class Prompter;

// The reports screen: ten buttons on a white panel and an exit picture. It
// hosts the report request every report fills (ReportsMenu).
class FrmReports : public QWidget {
    Q_OBJECT
public:
    FrmReports(Database& db, AppSession& session, Prompter& prompter, Clock& clock, QWidget* parent = nullptr);

    ReportsMenu& menu() { return menu_; }
    PeriodReports& periodReports() { return periods_; }

    // How a period dialog is shown: modally by default; tests drive it instead.
    using DialogRunner = std::function<void(QDialog&)>;
    void setDialogRunner(DialogRunner r) { runner_ = std::move(r); }
    void openPeriodDialog(PeriodKind kind);

    QFrame* Frame1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QPushButton* Command7;
    QPushButton* Command8;
    QPushButton* Command9;
    QPushButton* Command10;
    PictureButton* Image7;

public slots:
    void Command1_Click();
    void Image7_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void placeFrame();
    ReportsMenu menu_;
    PeriodReports periods_;
    AppSession& session_;
    Prompter& prompter_;
    DialogRunner runner_;
};

}  // namespace wb
