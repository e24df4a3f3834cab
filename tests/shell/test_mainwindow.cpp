/*
 * Tests the main window: which menu entries a permission level may use, the printer choice, the
 * start screen's tiles, MDI child windows and the identity page. FrmMain takes the database, the
 * session and the prompter, and load() puts the session's values into the window. Screens are
 * attached by name with setOpener, and open(name) runs the opener after checking the level, so
 * most tests attach small lambdas that record the call in place of real screens. Messages are
 * queued on the ScriptedPrompter before the step that raises them.
 */
#include "common/appsession.h"
#include "common/failure.h"
#include "data/database.h"
#include "screens.h"
#include "shell/clsglobal.h"
#include "shell/frmidentity.h"
#include "shell/identity.h"
#include "shell/screencontext.h"
#include "shell/frmmain.h"
#include "shell/frmstart.h"
#include "shell/picturebutton.h"
#include "shell/printerchoice.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QClipboard>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void gating_data();
    void gating();
    void printerChoiceKeptAcrossRuns();
    void startScreen();
    void mainWindowReMaximizes();
    void childWindowOpensOnce();
    void failingOpenerShownOnce();
    void selectText();
    void identityPageForEveryLevel();
};

void TestMainWindow::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

// The printer choice is kept in this store, so without clearing it a test that switches the
// printer would change the PrinterKind another test starts with.
void TestMainWindow::init() {
    QSettings(QStringLiteral("Weighbridge"), QStringLiteral("Weighbridge")).clear();
}

// Each row gives a level and the entries it may not use; every other name listed in gating() must
// be enabled.
void TestMainWindow::gating_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("disabled");
    QTest::newRow("1 user") << "1"
                            << QStringList{"Setting", "PSetting", "MPrinterSetting", "MUsers", "MAuditLog", "MVerifyRecord", "MBackup"};
    // Level 2 differs from level 1 in a single entry: it may open MUsers.
    QTest::newRow("2 manager") << "2"
                               << QStringList{"Setting", "PSetting", "MPrinterSetting", "MAuditLog", "MVerifyRecord", "MBackup"};
    QTest::newRow("3 maintenance") << "3" << QStringList{};
    // A level the program does not know gets the same restrictions as level 1, so a damaged value
    // cannot grant more.
    QTest::newRow("unknown level gets the least")
        << "7" << QStringList{"Setting", "PSetting", "MPrinterSetting", "MUsers", "MAuditLog", "MVerifyRecord", "MBackup"};
}

// Checks the level at two places: the entry's enabled state, and open(), which can be called
// without going through the menu.
void TestMainWindow::gating() {
    QFETCH(QString, level);
    QFETCH(QStringList, disabled);
    TestDb t;
    AppSession s;
    s.CurUserPerm = level;
    s.ComName = QStringLiteral("شركة الاختبار");
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    w.load();
    QCOMPARE(w.windowTitle(), QStringLiteral("شركة الاختبار"));
    const QStringList all{"Setting", "PSetting", "MUsers", "MAuditLog", "MVerifyRecord", "MIdentity", "MBackup",
                          "MPrinterSetting", "MLizerPrinter", "MDotMatrixPrinter", "Mabout", "Exit",
                          "Mcustomers", "MDrivers", "MCity", "Mcargo", "MContainer"};
    for (const QString& name : all) {
        QAction* a = w.entry(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->objectName(), name);
        QVERIFY2(a->isEnabled() == !disabled.contains(name), qPrintable(name));
    }
    // Reached another way than its menu entry, a screen above the level still does not open.
    QStringList opened;
    // The name is captured by value because the opener runs in a later loop, when this loop's
    // variable no longer exists; the list is captured by reference to collect the calls.
    for (const QString& name : all) w.setOpener(name, [&opened, name](FrmMain&) { opened << name; });
    // One refusal for each disabled entry: 7 for level 1, 6 for level 2 and none for level 3.
    for (qsizetype i = 0; i < disabled.size(); ++i) p.expect(QStringLiteral("ليست لديك صلاحية لهذا الامر"));
    for (const QString& name : all) w.open(name);
    WB_VERIFY_PROMPTS(p);
    // An opener must have run exactly for the names that are not disabled, so a refusal that
    // showed its message but opened the screen anyway would fail here.
    for (const QString& name : all) QVERIFY2(opened.contains(name) == !disabled.contains(name), qPrintable(name));
    QCOMPARE(w.entry(QStringLiteral("Setting"))->text(), QStringLiteral("اعدادات الميزان"));
    QCOMPARE(w.entry(QStringLiteral("MPrinterSetting"))->text(), QStringLiteral("إعدادت الطابعة"));
    QCOMPARE(w.entry(QStringLiteral("MCity"))->text(), QStringLiteral("اسماء المدن"));
    QCOMPARE(w.entry(QStringLiteral("MVerifyRecord"))->text(), QStringLiteral("فحص سجل الوزن"));
    QCOMPARE(w.entry(QStringLiteral("MIdentity"))->text(), QStringLiteral("هوية البرنامج"));
    // The test set only the level and the company name, so these two values were put into the
    // session by the window.
    QCOMPARE(s.ReportDateColumn, QStringLiteral("WNow"));
    QCOMPARE(s.PeriodPickerFormat, QStringLiteral("t ss:mm:hh yyyy-MM-dd"));
}

void TestMainWindow::printerChoiceKeptAcrossRuns() {
    TestDb t;
    ScriptedPrompter p;
    {
        // The scope ends the first window and session, so the second run can know the choice only
        // from the settings store.
        AppSession s;
        s.CurUserPerm = QStringLiteral("3");
        FrmMain w(t.db(), s, p);
        w.load();
        // With the store cleared, the laser printer is the default.
        QCOMPARE(s.PrinterKind, QStringLiteral("Lzr"));
        // The kind is the prefix of the report file's name, so choosing a printer also chooses the
        // report: Lzr and first.rpt give Lzrfirst.rpt.
        QCOMPARE(s.PrinterKind + QStringLiteral("first.rpt"), QStringLiteral("Lzrfirst.rpt"));
        QVERIFY(w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
        QVERIFY(!w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
        // Triggering one entry must move the tick, never leave both set, and change the session at
        // once.
        w.entry(QStringLiteral("MDotMatrixPrinter"))->trigger();
        QCOMPARE(s.PrinterKind, QStringLiteral("Mtx"));
        QVERIFY(!w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
        QVERIFY(w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
    }
    // A fresh store reads the choice back, and the next run starts with it.
    QCOMPARE(QSettings(QStringLiteral("Weighbridge"), QStringLiteral("Weighbridge")).value(QStringLiteral("a/a")).toString(),
             QStringLiteral("Mtx"));
    {
        AppSession s;
        s.CurUserPerm = QStringLiteral("1");
        FrmMain w(t.db(), s, p);
        w.load();
        QCOMPARE(s.PrinterKind, QStringLiteral("Mtx"));
        QCOMPARE(s.PrinterKind + QStringLiteral("first.rpt"), QStringLiteral("Mtxfirst.rpt"));
        QVERIFY(w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
        QVERIFY(!w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
        // Level 1 may switch the printer too: only MPrinterSetting is closed to it, not the two
        // printer entries.
        w.entry(QStringLiteral("MLizerPrinter"))->trigger();
    }
    QCOMPARE(readPrinterChoice(), QStringLiteral("Lzr"));
    // Any other stored value leaves the ticks as designed.
    storePrinterChoice(QStringLiteral("Ink"));
    AppSession s;
    FrmMain w(t.db(), s, p);
    w.load();
    // Ink matches neither entry, and the laser tick stays rather than both being cleared.
    QVERIFY(w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
    QVERIFY(!w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
    WB_VERIFY_PROMPTS(p);
}

// Goes through the start screen as a user would: texts, placing, pressed and highlighted tiles,
// and the two ways to leave.
void TestMainWindow::startScreen() {
    TestDb t;
    AppSession s;
    s.CurUserPerm = QStringLiteral("1");
    s.CreditLine = QStringLiteral("دار البرمجيات 0100");
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    QStringList opened;
    for (const char* n : {"Image1", "Image2", "Image4", "Image6"})
        w.setOpener(QString::fromLatin1(n), [&opened, n](FrmMain&) { opened << QString::fromLatin1(n); });
    w.load();
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    FrmStart* start = w.startScreen();
    QVERIFY(start);
    // The number is enclosed in U+2066 and U+2069, a left-to-right isolate, so that its digits and
    // the Arabic text around it do not disturb each other's order.
    QCOMPARE(start->findChild<QLabel*>(QStringLiteral("lblcom"))->text(),
             QStringLiteral("دار البرمجيات \u2066" "0100\u2069"));
    // Image7 has a caption but no opener above, because it asks for the exit instead of opening a
    // screen.
    const std::pair<const char*, const char*> tiles[] = {{"Image1", "وزنة اولى"},
                                                         {"Image2", "وزنة ثانية"},
                                                         {"Image4", "مراجعة بيانات"},
                                                         {"Image6", "تقارير"},
                                                         {"Image7", "خروج"}};
    for (const auto& [name, caption] : tiles) {
        QVERIFY(start->findChild<PictureButton*>(QString::fromLatin1(name)));
        QCOMPARE(start->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Caption"))->text(),
                 QString::fromUtf8(caption));
    }
    // The large first-weighing tile stands to the right of the second.
    auto* i1 = start->findChild<PictureButton*>(QStringLiteral("Image1"));
    auto* i2 = start->findChild<PictureButton*>(QStringLiteral("Image2"));
    // x() alone is relative to each tile's own parent, so both positions are first mapped to the
    // start screen.
    QVERIFY(i1->mapTo(start, QPoint()).x() > i2->mapTo(start, QPoint()).x());

    // The frame stays centred.
    for (int width : {700, 1300}) {
        start->resize(width, 700);
        // Lets the pending layout and resize events run before the position is read.
        QCoreApplication::processEvents();
        // Both halves are integer divisions: at width 1300 the left edge must be 650 minus half
        // the frame's width.
        QCOMPARE(start->tileFrame()->x(), width / 2 - start->tileFrame()->width() / 2);
    }

    // Pressed border while the button is down, none after.
    QTest::mousePress(i1, Qt::LeftButton);
    QCOMPARE(i1->frameShape(), QFrame::Panel);
    QCOMPARE(i1->frameShadow(), QFrame::Sunken);
    QTest::mouseRelease(i1, Qt::LeftButton);
    QCOMPARE(i1->frameShape(), QFrame::NoFrame);
    // Press and release together count as one click, so the screen was opened once.
    QCOMPARE(opened, QStringList{QStringLiteral("Image1")});
    QTest::mouseClick(start->findChild<PictureButton*>(QStringLiteral("Image6")), Qt::LeftButton);
    QCOMPARE(opened.last(), QStringLiteral("Image6"));

    // Exit tile: highlighted picture under the mouse, normal elsewhere.
    auto* exitTile = start->findChild<PictureButton*>(QStringLiteral("Image7"));
    // Sends the move straight to the widget, so the result does not depend on where the real
    // pointer is. The point is in the target's own coordinates.
    auto moveOver = [](QWidget* target, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    moveOver(exitTile, QPoint(10, 10));
    QVERIFY(exitTile->showsHover());
    moveOver(start->tileFrame(), QPoint(2, 2));
    QVERIFY(!exitTile->showsHover());
    // Highlights the tile again first; otherwise the move over the start screen would find nothing
    // to clear and the check would prove nothing.
    moveOver(exitTile, QPoint(10, 10));
    moveOver(start, QPoint(5, 5));
    QVERIFY(!exitTile->showsHover());

    QSignalSpy exitSpy(&w, &FrmMain::exitRequested);
    QTest::mouseClick(exitTile, Qt::LeftButton);
    QCOMPARE(exitSpy.count(), 1);
    w.entry(QStringLiteral("Exit"))->trigger();
    // Tile and menu entry raise the same signal, so whoever ends the run has to listen to one
    // place only.
    QCOMPARE(exitSpy.count(), 2);
    WB_VERIFY_PROMPTS(p);
}

void TestMainWindow::mainWindowReMaximizes() {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    w.load();
    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.showNormal();
    // The window answers showNormal() by maximizing itself again, possibly only after further
    // events, so the check is repeated until it holds or times out. The state is a set of flags,
    // hence the bit test.
    QTRY_VERIFY(w.windowState() & Qt::WindowMaximized);
}

void TestMainWindow::selectText() {
    QWidget host;
    auto* box = new QLineEdit(QStringLiteral("12500"), &host);
    host.show();
    // A widget can take the keyboard focus only in a window that is shown, so this has to come
    // before SelectText.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    ClsGlobal::SelectText(box);
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), QStringLiteral("12500"));
}

void TestMainWindow::childWindowOpensOnce() {
    TestDb t;
    AppSession s;
    s.CurUserPerm = QStringLiteral("3");
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    int built = 0;
    // openChild gets a name and a function that builds the widget, and built counts how often that
    // function really runs.
    w.setOpener(QStringLiteral("Image4"), [&built](FrmMain& m) {
        m.openChild(QStringLiteral("FrmFind"), [&built] {
            ++built;
            return new QWidget;
        });
    });
    w.load();
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The area may already hold windows after load, so the later check counts from here.
    const int before = w.mdiArea()->subWindowList().size();
    w.open(QStringLiteral("Image4"));
    // This is FrmMain's own lookup by the name given to openChild, not the QObject template.
    QWidget* first = w.findChild(QStringLiteral("FrmFind"));
    QVERIFY(first);
    // Opening it again brings the open one to the front instead of a copy.
    w.mdiArea()->setActiveSubWindow(w.mdiArea()->subWindowList().first());
    w.open(QStringLiteral("Image4"));
    QCOMPARE(built, 1);
    QCOMPARE(w.mdiArea()->subWindowList().size(), before + 1);
    QCOMPARE(w.mdiArea()->activeSubWindow()->widget(), first);
    // Once closed, the next open builds a fresh one.
    w.mdiArea()->activeSubWindow()->close();
    // The closed window may vanish only once events are handled, so the test waits before opening
    // it again; otherwise open could still find the old one.
    QTRY_VERIFY(!w.findChild(QStringLiteral("FrmFind")));
    w.open(QStringLiteral("Image4"));
    QCOMPARE(built, 2);
    WB_VERIFY_PROMPTS(p);
}

// open() has to catch what an opener throws and show it once as a critical message. Let through,
// the exception would end up in Qt's event handling.
void TestMainWindow::failingOpenerShownOnce() {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    w.setOpener(QStringLiteral("Image6"), [](FrmMain&) { throw DbError(QStringLiteral("الجدول غير موجود")); });
    w.load();
    p.expect(QStringLiteral("الجدول غير موجود"));
    w.open(QStringLiteral("Image6"));
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(p.shown().size(), 1);
    QCOMPARE(p.shown().first().icon, Prompter::Icon::Critical);
    // The window is still usable.
    w.entry(QStringLiteral("MDotMatrixPrinter"))->trigger();
    QCOMPARE(s.PrinterKind, QStringLiteral("Mtx"));
}

void TestMainWindow::identityPageForEveryLevel() {
    // The least level opens it from the File menu as the application wires it.
    TestDb t;
    AppSession s;
    s.CurUserPerm = QStringLiteral("1");
    s.AppDir = t.dir();
    s.ConStr = t.conStr();
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    // Attaches the real screens, in place of the recording lambdas used in the other tests.
    registerScreens(w, ScreenContext{t.db(), s, p});
    w.load();
    QVERIFY(w.entry(QStringLiteral("MIdentity"))->isEnabled());
    QStringList shown;
    QString accessible, copied;
    // Has to be queued before the trigger below: that call stays in the modal page's event loop
    // until the page closes, and the timer fires inside this loop.
    QTimer::singleShot(0, [&] {
        auto* page = qobject_cast<FrmIdentity*>(QApplication::activeModalWidget());
        QVERIFY(page);
        QCOMPARE(page->windowTitle(), QStringLiteral("هوية البرنامج"));
        QCOMPARE(page->layoutDirection(), Qt::RightToLeft);
        for (int i = 0; i < page->lstIdentity->count(); ++i) shown << page->lstIdentity->item(i)->text();
        accessible = page->lstIdentity->accessibleName();
        QTest::mouseClick(page->cmdCopy, Qt::LeftButton);
        copied = QApplication::clipboard()->text();
        // Ends the modal loop, so trigger() returns. Everything needed was copied out before,
        // since the page may be gone afterwards.
        QTest::mouseClick(page->cmdClose, Qt::LeftButton);
    });
    w.entry(QStringLiteral("MIdentity"))->trigger();
    WB_VERIFY_PROMPTS(p);
    // Collects the identity again from the same folder, connection string and database, so the
    // page is compared with the source of its lines and not with fixed texts.
    const ProgramIdentity id = ProgramIdentity::collect(s.AppDir, s.ConStr, &t.db());
    QVERIFY(id.complete());
    QCOMPARE(shown, id.lines());
    QVERIFY(!accessible.isEmpty());
    QCOMPARE(copied, shown.join(u'\n'));
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
