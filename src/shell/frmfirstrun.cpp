/*
 * Builds the first-run dialog and passes its contents to FirstRunSetup, which does the checking
 * and writing. The three radio buttons decide which parts are enabled, through kindChanged(), and
 * which database kind answers() reports. Both the connection test and the save button take a fresh
 * copy of the fields through answers(), so no typed value is kept anywhere else. The dialog is
 * accepted only when FirstRunSetup::finish() returns an empty string; on an error it stays open
 * with the fields as they were.
 */
#include "shell/frmfirstrun.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "shell/namedbutton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wb {

namespace {
// Makes a line edit owned by parent. The object name lets code and style sheets find the widget;
// secret hides the typed characters.
QLineEdit* box(QWidget* parent, const char* name, bool secret = false, bool ltr = true) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (secret) e->setEchoMode(QLineEdit::Password);
    // Paths, host names and ports read left to right.
    if (ltr) e->setLayoutDirection(Qt::LeftToRight);
    e->setMinimumWidth(280);
    return e;
}
}  // namespace

// Creates the widgets with their default answers first and connects the signals afterwards, then
// fills the port list and sets the enabled state once by hand. The prompter is kept as a reference
// and must outlive the dialog.
FrmFirstRun::FrmFirstRun(const QString& appDir, Prompter& prompter, QWidget* parent)
    : QDialog(parent), appDir_(appDir), prompter_(prompter), setup_(appDir) {
    setObjectName(QStringLiteral("FrmFirstRun"));
    setWindowTitle(QStringLiteral("اعداد البرنامج لأول مرة"));
    setLayoutDirection(Qt::RightToLeft);
    applySkin(this);

    auto* intro = new QLabel(QStringLiteral("لا يوجد ملف الاعدادات settings.ini بعد. اختر قاعدة البيانات ومنفذ الميزان، "
                                            "ثم اضغط \"حفظ ومتابعة\". لن يُكتب شىء قبل ذلك."),
                             this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);

    auto* dbBox = new QGroupBox(QStringLiteral("قاعدة البيانات"), this);
    dbBox->setObjectName(QStringLiteral("FrameDatabase"));
    OptNewDb = new QRadioButton(QStringLiteral("انشاء قاعدة بيانات جديدة (ملف SQLite)"), dbBox);
    OptNewDb->setObjectName(QStringLiteral("OptNewDb"));
    OptExistingDb = new QRadioButton(QStringLiteral("ملف قاعدة بيانات موجود (SQLite)"), dbBox);
    OptExistingDb->setObjectName(QStringLiteral("OptExistingDb"));
    OptServer = new QRadioButton(QStringLiteral("خادم قاعدة بيانات (PostgreSQL)"), dbBox);
    OptServer->setObjectName(QStringLiteral("OptServer"));
    auto* kinds = new QButtonGroup(this);
    // One group for the three buttons gives a single signal to watch for a change of kind.
    for (QRadioButton* o : {OptNewDb, OptExistingDb, OptServer}) kinds->addButton(o);
    // The signal is not connected yet, so this does not reach kindChanged(), which needs widgets
    // created further down. The constructor calls it at its end instead.
    OptNewDb->setChecked(true);

    // Kept as a member because kindChanged() and browse() fall back to it when the path box is
    // empty.
    defaultFile_ = FirstRunSetup::defaultDatabaseFile(appDir);
    TxtDbFile = box(dbBox, "TxtDbFile");
    TxtDbFile->setText(defaultFile_);
    CmdBrowse = namedButton(dbBox, "CmdBrowse", QStringLiteral("استعراض..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("ملف قاعدة البيانات"), dbBox));
    fileRow->addWidget(TxtDbFile, 1);
    fileRow->addWidget(CmdBrowse);

    FrameAdmin = new QGroupBox(QStringLiteral("حساب مدير النظام (المستوى 3)"), dbBox);
    FrameAdmin->setObjectName(QStringLiteral("FrameAdmin"));
    // The account name may be Arabic, so this box keeps the dialog's right-to-left direction,
    // unlike the path and server boxes.
    TxtAdminName = box(FrameAdmin, "TxtAdminName", false, false);
    TxtAdminName->setText(QStringLiteral("admin"));
    TxtAdminPassword = box(FrameAdmin, "TxtAdminPassword", true);
    TxtAdminPassword2 = box(FrameAdmin, "TxtAdminPassword2", true);
    auto* af = new QFormLayout(FrameAdmin);
    af->addRow(QStringLiteral("اسم الحساب"), TxtAdminName);
    af->addRow(QStringLiteral("كلمة السر"), TxtAdminPassword);
    af->addRow(QStringLiteral("تأكيد كلمة السر"), TxtAdminPassword2);

    FrameServer = new QGroupBox(QStringLiteral("خادم PostgreSQL"), dbBox);
    FrameServer->setObjectName(QStringLiteral("FrameServer"));
    TxtHost = box(FrameServer, "TxtHost");
    // Host, port and database name start with usual values; user and password start empty, and
    // checkDatabase() refuses them empty once the server is chosen.
    TxtHost->setText(QStringLiteral("localhost"));
    TxtPort = box(FrameServer, "TxtPort");
    TxtPort->setText(QStringLiteral("5432"));
    TxtDatabase = box(FrameServer, "TxtDatabase");
    TxtDatabase->setText(QStringLiteral("weighbridge"));
    TxtUser = box(FrameServer, "TxtUser");
    TxtServerPassword = box(FrameServer, "TxtServerPassword", true);
    CmdTestConnection = namedButton(FrameServer, "CmdTestConnection", QStringLiteral("اختبار الاتصال"));
    auto* sf = new QFormLayout(FrameServer);
    sf->addRow(QStringLiteral("الخادم"), TxtHost);
    sf->addRow(QStringLiteral("المنفذ"), TxtPort);
    sf->addRow(QStringLiteral("قاعدة البيانات"), TxtDatabase);
    sf->addRow(QStringLiteral("المستخدم"), TxtUser);
    sf->addRow(QStringLiteral("كلمة السر"), TxtServerPassword);
    sf->addRow(QString(), CmdTestConnection);

    auto* dl = new QVBoxLayout(dbBox);
    dl->addWidget(OptNewDb);
    dl->addWidget(OptExistingDb);
    dl->addWidget(OptServer);
    dl->addLayout(fileRow);
    auto* frames = new QHBoxLayout;
    frames->addWidget(FrameAdmin, 1);
    frames->addWidget(FrameServer, 1);
    dl->addLayout(frames);

    auto* portBox = new QGroupBox(QStringLiteral("منفذ الميزان"), this);
    portBox->setObjectName(QStringLiteral("FramePort"));
    CmbPort = new QComboBox(portBox);
    CmbPort->setObjectName(QStringLiteral("CmbPort"));
    // Editable so that a device missing from the list can be typed; answers() reads the text, not
    // the chosen index.
    CmbPort->setEditable(true);
    CmbPort->setLayoutDirection(Qt::LeftToRight);
    CmbPort->setMinimumWidth(280);
    CmbPort->setToolTip(QStringLiteral("المنافذ الموجودة على الجهاز، او اكتب مسار الجهاز مثل /dev/ttyUSB0"));
    auto* pl = new QHBoxLayout(portBox);
    auto* portHint = new QLabel(QStringLiteral("اختر المنفذ او اكتب مساره"), portBox);
    pl->addWidget(portHint);
    pl->addWidget(CmbPort, 1);

    CmdOk = namedButton(this, "CmdOk", QStringLiteral("حفظ ومتابعة"));
    // Enter in a text box presses this button, so it starts the save.
    CmdOk->setDefault(true);
    CmdCancel = namedButton(this, "CmdCancel", QStringLiteral("الغاء"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(intro);
    lay->addWidget(dbBox);
    lay->addWidget(portBox);
    lay->addLayout(buttons);

    // A change of kind emits the signal twice, once for the button going off and once for the one
    // going on. Acting only on the second runs kindChanged() once, when the new choice is already
    // in force.
    connect(kinds, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on) kindChanged();
    });
    connect(CmdBrowse, &QPushButton::clicked, this, &FrmFirstRun::browse);
    connect(CmdTestConnection, &QPushButton::clicked, this, &FrmFirstRun::testConnection);
    connect(CmdOk, &QPushButton::clicked, this, &FrmFirstRun::finish);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // With the list empty until now, the first device found becomes the current text. Without any
    // device the text stays empty and checkDevice() asks for one.
    refreshPorts();
    kindChanged();
}

// Can be called again after a device is plugged in. The current text is saved first, because
// clear() empties the edit field too.
void FrmFirstRun::refreshPorts() {
    const QString typed = CmbPort->currentText();
    CmbPort->clear();
    CmbPort->addItems(FirstRunSetup::serialDevices());
    // Puts the earlier text back even if that device is no longer listed. On the first call it is
    // empty, and the first entry stays selected.
    if (!typed.isEmpty()) CmbPort->setEditText(typed);
}

// Enables only what the chosen kind uses: the administrator account for a new file, the server box
// for a server, the path and its browse button for both file kinds. Disabled fields keep their
// text, so switching back loses nothing.
void FrmFirstRun::kindChanged() {
    const bool server = OptServer->isChecked();
    FrameAdmin->setEnabled(OptNewDb->isChecked());
    FrameServer->setEnabled(server);
    TxtDbFile->setEnabled(!server);
    CmdBrowse->setEnabled(!server);
    // A new file gets the suggested place; an existing one is chosen.
    if (OptNewDb->isChecked() && TxtDbFile->text().isEmpty()) TxtDbFile->setText(defaultFile_);
}

// Opens the dialog at the path in the box, or at the suggested one when the box is empty. An
// existing database must be picked from files that exist; a new one may be any name.
void FrmFirstRun::browse() {
    const QString start = TxtDbFile->text().isEmpty() ? defaultFile_ : TxtDbFile->text();
    const QString path = OptExistingDb->isChecked()
                             ? QFileDialog::getOpenFileName(this, QStringLiteral("ملف قاعدة البيانات"), start)
                             : QFileDialog::getSaveFileName(this, QStringLiteral("ملف قاعدة البيانات الجديد"), start,
                                                            QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled file dialog returns an empty path, and the box keeps its text.
    if (!path.isEmpty()) TxtDbFile->setText(path);
}

// Copies the fields as typed, including those of disabled boxes; database tells FirstRunSetup
// which of them count. Trimming is left to the checks.
FirstRunAnswers FrmFirstRun::answers() const {
    FirstRunAnswers a;
    a.database = OptServer->isChecked()       ? FirstRunAnswers::Database::Server
                 : OptExistingDb->isChecked() ? FirstRunAnswers::Database::ExistingFile
                                              : FirstRunAnswers::Database::NewFile;
    a.file = TxtDbFile->text();
    a.adminName = TxtAdminName->text();
    a.adminPassword = TxtAdminPassword->text();
    a.adminPassword2 = TxtAdminPassword2->text();
    a.host = TxtHost->text();
    a.port = TxtPort->text();
    a.serverDatabase = TxtDatabase->text();
    a.user = TxtUser->text();
    a.serverPassword = TxtServerPassword->text();
    a.device = CmbPort->currentText();
    return a;
}

// Runs the same test that finish() makes for an existing database. With a server chosen, an empty
// reason means that it opened and has the program's tables.
void FrmFirstRun::testConnection() {
    guarded(prompter_, [this] {
        const QString why = setup_.testConnection(answers());
        if (why.isEmpty())
            prompter_.ask(QStringLiteral("تم الاتصال بقاعدة البيانات بنجاح"), Prompter::Buttons::Ok,
                          Prompter::Icon::Information);
        else
            prompter_.critical(why);
    });
}

// Saves the set-up. Any reason returned is shown and ends the attempt, leaving the operator to
// correct the answers and press the button again.
void FrmFirstRun::finish() {
    guarded(prompter_, [this] {
        const QString why = setup_.finish(answers());
        if (!why.isEmpty()) {
            prompter_.critical(why);
            return;
        }
        // Reached only after the settings are in place, so an accepted dialog means a finished
        // set-up.
        accept();
    });
}

}  // namespace wb
