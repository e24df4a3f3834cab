/*
 * Asks for a user name and password and accepts the dialog when Accounts::login() agrees. The
 * constructor builds the form; load() must run before it is shown, as it fills in the user list,
 * the date and time, and the final size. Both the button and Enter in the password box lead to
 * ok(), while Enter in the name box only moves on to the password.
 */
#include "shell/frmlogin.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "shell/accounts.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace wb {

FrmLogin::FrmLogin(Accounts& accounts, QWidget* parent) : QDialog(parent), accounts_(accounts) {
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("دخول المستخدمين"));
    // CustomizeWindowHint with only the title hint asks for a title bar without a close button;
    // the cancel button rejects the dialog.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setLayoutDirection(Qt::RightToLeft);

    CmbUser = new QComboBox(this);
    CmbUser->setObjectName(QStringLiteral("CmbUser"));
    CmbUser->setEditable(true);
    // A typed name is used for the login but not added to the list.
    CmbUser->setInsertPolicy(QComboBox::NoInsert);
    // Keep a typed name as typed: the list must not swap in another spelling.
    CmbUser->completer()->setCaseSensitivity(Qt::CaseSensitive);
    CmbUser->setMinimumWidth(220);
    TxtPass = new QLineEdit(this);
    TxtPass->setObjectName(QStringLiteral("TxtPass"));
    TxtPass->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, shown for each typed character.
    TxtPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Command1 = new QPushButton(QStringLiteral("موافق"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("الغاء الامر"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Enter is handled per box; no button takes it by default.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    auto* lblUser = new QLabel(QStringLiteral(" :اسم المستخدم"), this);
    lblUser->setObjectName(QStringLiteral("Label1"));
    auto* lblPass = new QLabel(QStringLiteral(" :كلمة المرور"), this);
    lblPass->setObjectName(QStringLiteral("Label2"));
    auto* lblDateCaption = new QLabel(QStringLiteral(":التاريخ"), this);
    lblDateCaption->setObjectName(QStringLiteral("Label3"));
    auto* lblTimeCaption = new QLabel(QStringLiteral(":الوقت"), this);
    lblTimeCaption->setObjectName(QStringLiteral("Label4"));
    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));

    auto* title = new QLabel(QStringLiteral("دخول المستخدمين"), this);
    QFont tf = title->font();
    tf.setPointSize(15);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #24405e; padding: 4px;"));

    auto* grid = new QGridLayout;
    grid->addWidget(lblUser, 0, 0);
    grid->addWidget(CmbUser, 0, 1);
    grid->addWidget(lblPass, 1, 0);
    grid->addWidget(TxtPass, 1, 1);
    auto* when = new QHBoxLayout;
    when->addWidget(lblDateCaption);
    when->addWidget(lblDate);
    when->addSpacing(24);
    when->addWidget(lblTimeCaption);
    when->addWidget(lblTime);
    when->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 16);
    lay->setSpacing(12);
    lay->addWidget(title);
    lay->addLayout(grid);
    lay->addLayout(when);
    lay->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &FrmLogin::ok);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    CmbUser->installEventFilter(this);
    // An editable combo box has its own inner line edit, which can receive the key presses, so
    // both are watched.
    if (CmbUser->lineEdit()) CmbUser->lineEdit()->installEventFilter(this);
    TxtPass->installEventFilter(this);
}

// Prepares the form for a login. The clock is read once here, so the date and time shown are those
// of this call and do not advance.
void FrmLogin::load() {
    applySkin(this);
    CmbUser->clear();
    CmbUser->addItems(accounts_.userNames());
    accounts_.loadRunSettings();
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc;
    // Isolated as left-to-right text, so the digits and separators keep their order inside the
    // right-to-left form.
    lblDate->setText(ltrIsolate(loc.toString(now.date(), QLocale::ShortFormat)));
    lblTime->setText(ltrIsolate(loc.toString(now.time(), QLocale::ShortFormat)));
    adjustSize();
    // Comes last because the size depends on the skin, the user names and the date texts set
    // above.
    setFixedSize(sizeHint());
}

// Tells two failures apart: when guarded() returns false the login did not run to its end and the
// method just leaves; when it ran but in stayed false, the name or password was refused and the
// operator is told so.
void FrmLogin::ok() {
    bool in = false;
    if (!guarded(accounts_.prompter(), [&] { in = accounts_.login(CmbUser->currentText(), TxtPass->text()); }))
        return;
    if (in) {
        accept();
        return;
    }
    // Any number of attempts; the dialog keeps its contents.
    accounts_.prompter().ask(Accounts::failedLoginMessage(), Prompter::Buttons::Ok, Prompter::Icon::None, QString());
}

// Handles Enter before the boxes see it. Returning true ends the key press here; other keys and
// other widgets go on to QDialog.
bool FrmLogin::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Key_Return is the main key and Key_Enter the one on the number pad.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (watched == TxtPass) {
                ok();
                return true;
            }
            if (watched == CmbUser || watched == CmbUser->lineEdit()) {
                // Gives the reason Tab would give, so the password box reacts as if reached by Tab
                // and selects any text left in it.
                TxtPass->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace wb
