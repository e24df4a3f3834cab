#pragma once
#include "reports/periodreports.h"

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace wb {

struct AppSession;
class Prompter;
class ReportsMenu;

// One period dialog, configured by its report (FrmRCar, FrmRCargo, ...):
// the period, the report's own choices, print and cancel.
class FrmRPeriod : public QDialog {
    Q_OBJECT
public:
    FrmRPeriod(PeriodKind kind, PeriodReports& service, ReportsMenu& menu, Prompter& prompter,
               const AppSession& session, QWidget* parent = nullptr);

    PeriodKind kind() const { return kind_; }
    // What the controls hold now.
    PeriodChoice choice() const;

    QDateTimeEdit* DTPicker1;
    QDateTimeEdit* DTPicker2;
    QPushButton* Command1;  // print
    QPushButton* Command2;  // cancel
    QComboBox* CmbCar_no = nullptr;
    QComboBox* CmbCUST_NAME = nullptr;
    QComboBox* CmbCargo = nullptr;
    QRadioButton* Optout = nullptr;
    QRadioButton* Optin = nullptr;
    QRadioButton* OptExt = nullptr;
    QRadioButton* OAll = nullptr;

public slots:
    void Command1_Click();
    void Command2_Click();

private:
    QComboBox* addList(const char* name, const QString& label);
    PeriodKind kind_;
    PeriodReports& service_;
    ReportsMenu& menu_;
    Prompter& prompter_;
    QFormLayout* form_;
};

}  // namespace wb
