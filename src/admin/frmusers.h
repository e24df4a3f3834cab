#pragma once
#include "admin/useradmin.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wb {

class NavBar;
struct ScreenContext;

// The users dialog ("المستخدمين"): browse the accounts the operator may see,
// edit name and password in place, add and delete accounts.
class FrmUsers : public QDialog {
    Q_OBJECT
public:
    explicit FrmUsers(const ScreenContext& context, QWidget* parent = nullptr);
    void load();
    UserAdmin& service() { return users_; }

    QLineEdit* TxtUser_Name;
    QLineEdit* TxtPass;
    QRadioButton* Option1[3];
    NavBar* Adodc1;
    QPushButton* CmdNew;
    QPushButton* CmdSave;
    QPushButton* CmdDelete;
    QPushButton* CmdCancel;

public slots:
    void newAccount();
    void saveAccount();
    void deleteAccount();
    void moveTo(int move);  // a UserAdmin::Move

private:
    void showCurrent();
    void showLevel();
    void setMode();

    Prompter& prompter_;
    UserAdmin users_;
    QButtonGroup* levels_;
};

}  // namespace wb
