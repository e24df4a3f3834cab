/*
 * Tests a whole run of the program from splash to login to main window, and the ways it can end.
 * ShellRun::start reads the folder's settings.ini and shows the splash; a key or click there leads
 * to the login, and a successful login creates the main window. The end is reported through the
 * finished signal, whose argument is the exit status. Tests drive the run through its current
 * window, and an accessor gives null while its window does not exist.
 */
#include "common/appsession.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/shellrun.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {
// The database is named without a folder; each test writes this text as settings.ini into the
// directory of its TestDb and starts the run there.
const char* kIni = "[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\nDBName=weighbridge.db\n"
                   "[credit]\nfirm=دار البرمجيات\nphones=0100\n";
}

class TestShellRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void splashLoginMainExit();
    void endings_data();
    void endings();
    void startupFailureEndsWithStatusOne();
};

void TestShellRun::splashLoginMainExit() {
    TestDb t;
    t.writeSettingsIni(QString::fromUtf8(kIni));
    AppSession s;
    ScriptedPrompter p;
    int registered = 0;
    // Stands in for the function that attaches the screens and counts its calls; it must run once,
    // for the one main window.
    ShellRun run(s, p, [&](FrmMain&, const ScreenContext&) { ++registered; });
    QSignalSpy finished(&run, &ShellRun::finished);
    QVERIFY(run.start(t.dir()));
    QVERIFY(run.splash()->isVisible());
    QVERIFY(!run.login());

    QTest::keyClick(run.splash(), Qt::Key_Escape);  // any key
    QVERIFY(run.login() && run.login()->isVisible());
    QVERIFY(!run.splash()->isVisible());
    // The settings are already in the session while the login is still waiting.
    QCOMPARE(s.ComName, QStringLiteral("شركة الاختبار"));
    QCOMPARE(s.ScaleSettings, QStringLiteral("9600,n,8,1"));

    run.login()->findChild<QComboBox*>(QStringLiteral("CmbUser"))->setEditText(QStringLiteral("ADMIN"));
    run.login()->findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(QStringLiteral("secret"));
    run.login()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QVERIFY(run.mainWindow());
    QVERIFY(run.mainWindow()->isVisible());
    QCOMPARE(run.mainWindow()->windowTitle(), QStringLiteral("شركة الاختبار"));
    QCOMPARE(registered, 1);
    QCOMPARE(s.CurUserName, QStringLiteral("admin"));
    // Moving from window to window must not count as the end of the run.
    QCOMPARE(finished.count(), 0);

    run.mainWindow()->entry(QStringLiteral("Exit"))->trigger();
    QCOMPARE(finished.count(), 1);
    // The first argument of the first emission is the status, 0 for a normal exit.
    QCOMPARE(finished.first().first().toInt(), 0);
    WB_VERIFY_PROMPTS(p);
}

void TestShellRun::endings_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close label on the splash") << "close";
    QTest::newRow("cancel on the login") << "cancel";
}

// Leaving before the main window exists is a normal end as well: one signal, status 0, no message
// and no further window.
void TestShellRun::endings() {
    QFETCH(QString, how);
    TestDb t;
    t.writeSettingsIni(QString::fromUtf8(kIni));
    AppSession s;
    ScriptedPrompter p;
    // The function that attaches screens may be left out.
    ShellRun run(s, p);
    QSignalSpy finished(&run, &ShellRun::finished);
    QVERIFY(run.start(t.dir()));
    if (how == u"close") {
        QTest::mouseClick(run.splash()->findChild<QLabel*>(QStringLiteral("lblClose")), Qt::LeftButton);
        QVERIFY(!run.login());
    } else {
        QTest::mouseClick(run.splash(), Qt::LeftButton);
        run.login()->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QVERIFY(!run.mainWindow());
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
    WB_VERIFY_PROMPTS(p);
}

void TestShellRun::startupFailureEndsWithStatusOne() {
    TestDb t;  // no settings.ini beside it
    AppSession s;
    ScriptedPrompter p;
    p.expectContaining(QStringLiteral("settings.ini"));
    ShellRun run(s, p);
    // start() reports the failure by its return value, after one message naming the file, and no
    // splash is left behind.
    QVERIFY(!run.start(t.dir()));
    QVERIFY(!run.splash());
    WB_VERIFY_PROMPTS(p);
}

QTEST_MAIN(TestShellRun)
#include "test_shellrun.moc"
