#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QLabel;

namespace wb {

class Accounts;

// The login dialog: accepted after a successful login, rejected by Cancel
// (which ends the run).
class FrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit FrmLogin(Accounts& accounts, QWidget* parent = nullptr);

    // Runs the load step: user list, company lines, scale settings, date and time.
    void load();

public slots:
    void ok();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Accounts& accounts_;
    QComboBox* CmbUser;
    QLineEdit* TxtPass;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* lblDate;
    QLabel* lblTime;
};

}  // namespace wb
