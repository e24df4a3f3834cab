/*
 * Builds the main window's menus, hosts the child windows in an MDI area and decides which
 * commands the logged-in operator may run. Menu entries and start tiles mostly meet in open(),
 * which looks a name up in openers_, checks the level and runs the opener under guarded(). The
 * constructor fills entries_ through buildMenus(). load() comes later, once the session holds the
 * operator, and looks those actions up by name to disable or check them. The exit paths share
 * exiting_, so exitRequested() goes out once.
 */
#include "shell/frmmain.h"

#include "common/appsession.h"
#include "common/bidi.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "shell/accounts.h"
#include "shell/frmstart.h"
#include "shell/printerchoice.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace wb {

FrmMain::FrmMain(Database& db, AppSession& session, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), db_(db), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("FrmMain"));
    setLayoutDirection(Qt::RightToLeft);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIArea"));
    setCentralWidget(mdi_);
    buildMenus();
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(bar);
}

// The name becomes both the object name and the key in entries_, so entry() and disabledEntries()
// must use exactly this spelling. A second entry with the same name would replace the first one in
// the hash, and the earlier action could then no longer be disabled by level.
QAction* FrmMain::addEntry(QMenu* menu, const char* name, const QString& caption) {
    // Separators stand between the entries of each menu.
    if (!menu->actions().isEmpty()) menu->addSeparator();
    QAction* a = menu->addAction(caption);
    const QString n = QString::fromLatin1(name);
    a->setObjectName(n);
    entries_.insert(n, a);
    return a;
}

void FrmMain::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ملف"));
    file->setObjectName(QStringLiteral("File"));
    // The handlers pass only a name, and the opener is looked up at the moment of the click.
    // Openers may therefore be registered or replaced with setOpener() after the menus are built.
    connect(addEntry(file, "Setting", QStringLiteral("اعدادات الميزان")), &QAction::triggered, this,
            [this] { open(QStringLiteral("Setting")); });
    connect(addEntry(file, "MDevices", QStringLiteral("الأجهزة")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MDevices")); });
    connect(addEntry(file, "PSetting", QStringLiteral("اعدادات البرنامج")), &QAction::triggered, this, [this] {
        open(QStringLiteral("PSetting"));
        // The company names may have changed: tickets and reports use them at once.
        guarded(prompter_, [this] { Accounts(db_, session_, prompter_).reloadCompanyNames(); });
    });
    connect(addEntry(file, "MUsers", QStringLiteral("بيانات المستخدمين")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MUsers")); });
    connect(addEntry(file, "MAuditLog", QStringLiteral("سجل العمليات")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MAuditLog")); });
    connect(addEntry(file, "MVerifyRecord", QStringLiteral("فحص سجل الوزن")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MVerifyRecord")); });
    connect(addEntry(file, "MDashboard", QStringLiteral("لوحة المتابعة")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MDashboard")); });
    connect(addEntry(file, "MReview", QStringLiteral("مراجعة المشرف")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MReview")); });
    connect(addEntry(file, "MRules", QStringLiteral("قواعد المراجعة")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MRules")); });
    // Every level: what an inspector reads off any station.
    connect(addEntry(file, "MIdentity", QStringLiteral("هوية البرنامج")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MIdentity")); });
    connect(addEntry(file, "MBackup", QStringLiteral("نسخة احتياطية")), &QAction::triggered, this,
            [this] { open(QStringLiteral("MBackup")); });

    // A submenu does not pass through addEntry(), so its separator, object name and place in
    // entries_ are set by hand. Without the insert, entry("MPrinterSetting") would return null and
    // load() would dereference it for every level but 3.
    file->addSeparator();
    QMenu* printers = file->addMenu(QStringLiteral("إعدادت الطابعة"));
    printers->setObjectName(QStringLiteral("MPrinterSetting"));
    printers->menuAction()->setObjectName(QStringLiteral("MPrinterSetting"));
    entries_.insert(QStringLiteral("MPrinterSetting"), printers->menuAction());
    QAction* lzr = addEntry(printers, "MLizerPrinter", QStringLiteral("Lizer Printer"));
    QAction* mtx = addEntry(printers, "MDotMatrixPrinter", QStringLiteral("Dot Matrix Printer"));
    lzr->setCheckable(true);
    mtx->setCheckable(true);
    // This mark stands until load() reads the stored choice, and stays if that choice is neither
    // "Lzr" nor "Mtx".
    lzr->setChecked(true);  // as designed
    // triggered comes from a user's click and not from setChecked(), so choosePrinter() can set
    // both marks without calling itself again.
    connect(lzr, &QAction::triggered, this, [this] { choosePrinter(QStringLiteral("Lzr")); });
    connect(mtx, &QAction::triggered, this, [this] { choosePrinter(QStringLiteral("Mtx")); });

    connect(addEntry(file, "Mabout", QStringLiteral("عن البرنامج")), &QAction::triggered, this, &FrmMain::showAbout);
    connect(addEntry(file, "Exit", QStringLiteral("خروج")), &QAction::triggered, this, [this] {
        // Set before the signal, so that a receiver which closes this window does not make
        // closeEvent() emit exitRequested() a second time.
        exiting_ = true;
        emit exitRequested();
    });

    QMenu* data = menuBar()->addMenu(QStringLiteral("بيانات"));
    data->setObjectName(QStringLiteral("Data"));
    const std::pair<const char*, const char*> lists[] = {
        {"Mcustomers", "العملاء"}, {"MDrivers", "السائقين"}, {"MCity", "اسماء المدن"},
        {"Mcargo", "الشحنات"},     {"MContainer", "الحاويات"}};
    for (const auto& [name, caption] : lists) {
        // The lambda runs long after the loop has ended, so it keeps its own QString copy of the
        // name.
        const QString n = QString::fromLatin1(name);
        connect(addEntry(data, name, QString::fromUtf8(caption)), &QAction::triggered, this, [this, n] { open(n); });
    }
}

// Gives null for a name that was never registered. The callers in load() and choosePrinter() use
// the result unchecked, so their names must match the ones given in buildMenus().
QAction* FrmMain::entry(const QString& name) const { return entries_.value(name, nullptr); }

// The names serve twice: load() greys out these entries and open() refuses them. Each one must
// therefore be a key in entries_. A new restricted command has to be added to both lists, while
// one left out, like "MIdentity" or the data lists, is open to every level.
QStringList FrmMain::disabledEntries(int level) {
    switch (level) {
    case 3: return {};
    case 2:
        // Differs from the default list by one name: level 2 keeps "MUsers", so ten entries are
        // disabled here and eleven below.
        return {QStringLiteral("Setting"), QStringLiteral("MDevices"), QStringLiteral("PSetting"),
                QStringLiteral("MPrinterSetting"), QStringLiteral("MAuditLog"), QStringLiteral("MVerifyRecord"),
                QStringLiteral("MDashboard"), QStringLiteral("MReview"),
                QStringLiteral("MRules"), QStringLiteral("MBackup")};
    // Levels such as 0, 4 or -1 land here as well, so an unexpected value takes rights away
    // instead of granting them.
    default:  // level 1, and any level the system does not know, gets the least
        return {QStringLiteral("Setting"), QStringLiteral("MDevices"), QStringLiteral("PSetting"),
                QStringLiteral("MPrinterSetting"), QStringLiteral("MUsers"), QStringLiteral("MAuditLog"),
                QStringLiteral("MVerifyRecord"), QStringLiteral("MDashboard"), QStringLiteral("MReview"),
                QStringLiteral("MRules"), QStringLiteral("MBackup")};
    }
}

// Needs a filled session, since the level, company name and user name are read here once. Meant
// for a single call: each run adds another start window and another user label.
void FrmMain::load() {
    applySkin(this);
    // The child windows' title bars (merged into the menu bar when maximized)
    // would otherwise show the toolkit's logo.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/icons/first.svg")));

    start_ = new FrmStart(session_);
    // The MDI area wraps the start screen in a sub-window that takes ownership of it; start_ and
    // startWindow_ are plain pointers for later access. The frameless hint leaves the start screen
    // without a title bar.
    startWindow_ = mdi_->addSubWindow(start_, Qt::SubWindow | Qt::FramelessWindowHint);
    startWindow_->setObjectName(QStringLiteral("FrmStartWindow"));
    startWindow_->showMaximized();
    // "Image7" is the exit tile. The other tiles go through open(), so they follow the same opener
    // lookup and level check as the menu entries.
    connect(start_, &FrmStart::tileClicked, this, [this](const QString& tile) {
        if (tile == u"Image7") {
            exiting_ = true;
            emit exitRequested();
        } else {
            open(tile);
        }
    });

    for (const QString& name : disabledEntries(session_.permLevel())) entry(name)->setEnabled(false);

    setWindowTitle(session_.ComName);

    // Any other stored value falls through both branches: it stays in the session as read, and the
    // check marks keep their state from buildMenus().
    session_.PrinterKind = readPrinterChoice();
    if (session_.PrinterKind == u"Lzr") {
        entry(QStringLiteral("MLizerPrinter"))->setChecked(true);
        entry(QStringLiteral("MDotMatrixPrinter"))->setChecked(false);
    } else if (session_.PrinterKind == u"Mtx") {
        entry(QStringLiteral("MLizerPrinter"))->setChecked(false);
        entry(QStringLiteral("MDotMatrixPrinter"))->setChecked(true);
    }

    session_.PeriodPickerFormat = QStringLiteral("t ss:mm:hh yyyy-MM-dd");
    session_.ReportDateColumn = QStringLiteral("WNow");

    auto* who = new QLabel(QStringLiteral("المستخدم: %1").arg(session_.CurUserName), this);
    who->setObjectName(QStringLiteral("lblUser"));
    // A permanent widget is not covered by temporary messages, so the user name stays visible
    // while showWork() displays its text.
    statusBar()->addPermanentWidget(who);
}

// Override cursors form a stack in Qt, so each set needs exactly one restore. working_ keeps them
// paired: the calls "A", "B", "" change the text twice but push the cursor once and pop it once,
// and a further "" pops nothing.
void FrmMain::showWork(const QString& text) {
    if (text.isEmpty()) {
        statusBar()->clearMessage();
        if (working_) QApplication::restoreOverrideCursor();
        working_ = false;
        return;
    }
    statusBar()->showMessage(text);
    if (!working_) QApplication::setOverrideCursor(Qt::BusyCursor);
    working_ = true;
}

void FrmMain::open(const QString& name) {
    const auto it = openers_.constFind(name);
    // A name without an opener, or with an empty one, ends here silently. The refusal message
    // below thus appears only for commands that could otherwise run.
    if (it == openers_.constEnd() || !*it) return;
    // The level decides here too, not only by the disabled menu entry.
    if (disabledEntries(session_.permLevel()).contains(name)) {
        prompter_.critical(QStringLiteral("ليست لديك صلاحية لهذا الامر"));
        return;
    }
    // A copy, because the opener receives this window and may call setOpener(), which could
    // replace or move the stored function while it is running.
    const Opener opener = *it;
    guarded(prompter_, [&] { opener(*this); });
}

// Matches the name of the inner widget, not that of the sub-window around it. Returns null when no
// such child is open.
QWidget* FrmMain::findChild(const QString& objectName) const {
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == objectName) return sub->widget();
    return nullptr;
}

// The object name is the identity of a child: two calls with the same name share one window, and
// create() runs only when none is open. The name is assigned after creation and overrides any the
// widget gave itself, otherwise the next call might not find it.
QWidget* FrmMain::openChild(const QString& objectName, const std::function<QWidget*()>& create) {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (!sub->widget() || sub->widget()->objectName() != objectName) continue;
        if (sub->isMinimized()) sub->showNormal();
        mdi_->setActiveSubWindow(sub);
        sub->raise();
        return sub->widget();
    }
    QWidget* w = create();
    // create() may decline by returning null; nothing is added and the caller gets null too.
    if (!w) return nullptr;
    w->setObjectName(objectName);
    // Closing a child deletes it with its sub-window, so it drops out of the list and the next
    // openChild() builds a fresh one. Callers must not keep the returned pointer beyond the close.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = mdi_->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A widget asks to be maximized by setting its own window state before create() returns. The
    // state is carried over to the sub-window, which is the one actually shown.
    if (w->windowState() & Qt::WindowMaximized) {
        sub->showMaximized();
    } else {
        sub->show();
    }
    mdi_->setActiveSubWindow(sub);
    return w;
}

// Both marks are set explicitly because the two actions are not in an exclusive group. A click on
// the entry already checked first unchecks it, and this puts the mark back.
void FrmMain::choosePrinter(const QString& kind) {
    session_.PrinterKind = kind;
    entry(QStringLiteral("MLizerPrinter"))->setChecked(kind == u"Lzr");
    entry(QStringLiteral("MDotMatrixPrinter"))->setChecked(kind == u"Mtx");
    storePrinterChoice(kind);
}

void FrmMain::showAbout() {
    QDialog box(this);
    box.setObjectName(QStringLiteral("frmAbout"));
    box.setWindowTitle(QStringLiteral("عن البرنامج"));
    box.setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QVBoxLayout(&box);
    auto* title = new QLabel(QString::fromLatin1(kAppTitle), &box);
    QFont f = title->font();
    f.setPointSize(16);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the credit line would
    // be printed as it stands and not replaced.
    auto* about = new QLabel(QStringLiteral("نظام إدارة الميزان\n%1\n%2")
                                 .arg(QStringLiteral("%1.%2.%3").arg(WB_VERSION_MAJOR).arg(WB_VERSION_MINOR).arg(WB_VERSION_PATCH),
                                      isolateNumbers(session_.CreditLine)),
                             &box);
    about->setAlignment(Qt::AlignCenter);
    lay->addWidget(about);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("موافق"));
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    lay->addWidget(buttons);
    box.exec();
}

// Keeps the frame maximized: a change to the normal state is answered by maximizing again, while
// minimizing is left alone. The zero timer waits until the current state change has been handled,
// and the state is tested again because it may have moved on by then.
void FrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        QTimer::singleShot(0, this, [this] {
            if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) showMaximized();
        });
}

// When an exit entry or tile has already set exiting_, the window just closes. The event is
// accepted in either case, so closing cannot be refused here.
void FrmMain::closeEvent(QCloseEvent* e) {
    // Closing the frame ends the run like the exit entry.
    if (!exiting_) {
        exiting_ = true;
        emit exitRequested();
    }
    e->accept();
}

}  // namespace wb
