/*
 * Connects the account boxes, level options and buttons to a UserAdmin service, which holds the
 * accounts, the current one and whether a new one is being entered. The move, save and delete
 * handlers call the service through guarded() and redraw with showCurrent() only when it reports
 * success, so a refusal or failure leaves the typed text in place. setMode() switches the buttons
 * between browsing and entering, and showLevel() relies on that switch. load() must run before the
 * dialog is used.
 */
#include "admin/frmusers.h"

#include "admin/navbar.h"
#include "common/failure.h"
#include "common/skin.h"
#include "shell/screencontext.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wb {

FrmUsers::FrmUsers(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), prompter_(context.prompter), users_(context.db, context.session, context.prompter) {
    setObjectName(QStringLiteral("FrmUsers"));
    setWindowTitle(QStringLiteral("المستخدمين"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);

    TxtUser_Name = new QLineEdit(this);
    TxtUser_Name->setObjectName(QStringLiteral("TxtUser_Name"));
    TxtUser_Name->setMinimumWidth(220);
    TxtPass = new QLineEdit(this);
    TxtPass->setObjectName(QStringLiteral("TxtPass"));
    TxtPass->setEchoMode(QLineEdit::Password);
    // Character code 42 is the asterisk, drawn in place of each typed character.
    TxtPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    TxtPass->setPlaceholderText(QStringLiteral("فارغة: تبقى كلمة المرور كما هى"));

    auto* frame = new QGroupBox(QStringLiteral("الصلاحية"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    levels_ = new QButtonGroup(this);
    const char* captions[] = {"مستحدم", "مدير", "صيانة النظام"};
    auto* fl = new QHBoxLayout(frame);
    for (int i = 0; i < 3; ++i) {
        Option1[i] = new QRadioButton(QString::fromUtf8(captions[i]), frame);
        Option1[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        // The button id is the index 0 to 2 and the stored level is one higher: saveAccount() adds
        // 1 to checkedId(), showLevel() subtracts 1.
        levels_->addButton(Option1[i], i);
        fl->addWidget(Option1[i]);
    }
    // The group is exclusive, so with one option checked from the start checkedId() is not -1 and
    // the level saved stays within 1 to 3.
    Option1[0]->setChecked(true);

    Adodc1 = new NavBar(false, this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    CmdNew = button("CmdNew", "جديد");
    CmdSave = button("CmdSave", "حفظ");
    CmdDelete = button("CmdDelete", "حذف");
    CmdCancel = button("CmdCancel", "الغاء الامر");

    auto* grid = new QGridLayout;
    auto* l1 = new QLabel(QStringLiteral(" :اسم المستخدم"), this);
    l1->setObjectName(QStringLiteral("Label1"));
    auto* l2 = new QLabel(QStringLiteral(" :كلمة المرور"), this);
    l2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(l1, 0, 0);
    grid->addWidget(TxtUser_Name, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(TxtPass, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdSave, CmdDelete, CmdCancel}) buttons->addWidget(b);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addLayout(grid);
    lay->addWidget(frame);
    lay->addWidget(Adodc1);
    lay->addLayout(buttons);

    connect(CmdNew, &QPushButton::clicked, this, &FrmUsers::newAccount);
    connect(CmdSave, &QPushButton::clicked, this, &FrmUsers::saveAccount);
    connect(CmdDelete, &QPushButton::clicked, this, &FrmUsers::deleteAccount);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Adodc1, &NavBar::firstClicked, this, [this] { moveTo(int(UserAdmin::Move::First)); });
    connect(Adodc1, &NavBar::previousClicked, this, [this] { moveTo(int(UserAdmin::Move::Previous)); });
    connect(Adodc1, &NavBar::nextClicked, this, [this] { moveTo(int(UserAdmin::Move::Next)); });
    connect(Adodc1, &NavBar::lastClicked, this, [this] { moveTo(int(UserAdmin::Move::Last)); });
    // textChanged fires for setText() as well as for typing, which is how showCurrent() brings the
    // level options up to date without calling showLevel() itself.
    connect(TxtUser_Name, &QLineEdit::textChanged, this, &FrmUsers::showLevel);
}

void FrmUsers::load() {
    applySkin(this);
    // Below level 3 no maintenance account can be seen or made.
    Option1[2]->setEnabled(users_.maintenanceAllowed());
    guarded(prompter_, [this] { users_.load(); });
    showCurrent();
    adjustSize();
    setFixedSize(sizeHint());
}

// Checks the option for the current account's level: a perm of 2 checks Option1[1]. A disabled
// CmdNew is the sign that a new account is being entered; returning then keeps the level the
// operator picked from being overwritten while the name is typed.
void FrmUsers::showLevel() {
    const UserAdmin::Account* a = users_.current();
    if (TxtUser_Name->text().isEmpty() || !a || !CmdNew->isEnabled()) return;
    bool ok = false;
    const int perm = a->perm.toInt(&ok);
    if (ok && perm >= 1 && perm <= 3) Option1[perm - 1]->setChecked(true);  // any other value leaves the options
}

void FrmUsers::setMode() {
    const bool entering = users_.entering();
    CmdNew->setEnabled(!entering);
    CmdDelete->setEnabled(!entering);
    // Save serves a new account only; edits to a listed account are handed over by moveTo().
    CmdSave->setEnabled(entering);
    // A new account is saved or abandoned with the dialog; moving away would leave it half made.
    Adodc1->setEnabled(!entering);
}

void FrmUsers::showCurrent() {
    // Must come before setText() below: that triggers showLevel(), which does nothing while CmdNew
    // is still disabled from entering a new account.
    setMode();
    const UserAdmin::Account* a = users_.current();
    TxtPass->clear();  // a stored password is never shown
    TxtUser_Name->setText(a ? a->name : QString());
    Adodc1->setPosition(users_.position(), int(users_.accounts().size()));
}

// The typed name and password go along with the move, so the service can deal with edits to the
// account being left. The level option is not passed on.
void FrmUsers::moveTo(int move) {
    bool moved = false;
    guarded(prompter_, [&] { moved = users_.move(UserAdmin::Move(move), TxtUser_Name->text(), TxtPass->text()); });
    if (moved) showCurrent();
}

void FrmUsers::newAccount() {
    // Comes before setMode(), which reads entering() from the service.
    users_.startNew();
    setMode();
    TxtUser_Name->clear();
    TxtPass->clear();
    // No listed account is shown while a new one is typed, hence position -1.
    Adodc1->setPosition(-1, int(users_.accounts().size()));
    TxtUser_Name->setFocus();
}

void FrmUsers::saveAccount() {
    bool saved = false;
    guarded(prompter_, [&] { saved = users_.save(TxtUser_Name->text(), TxtPass->text(), levels_->checkedId() + 1); });
    if (saved) showCurrent();
}

void FrmUsers::deleteAccount() {
    bool removed = false;
    guarded(prompter_, [&] { removed = users_.remove(); });
    if (removed) showCurrent();
}

}  // namespace wb
