// The scale settings' live test on a real pseudo-terminal: the typed
// settings read by the weighing screens' reading cycle, sharing the line a
// weighing screen holds.
#include "admin/frmscalesetting.h"
#include "admintests.h"
#include "common/appsession.h"
#include "scale/mycomm.h"
#include "scale/serialline.h"
#include "shell/screencontext.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace wb;
using wb::test::Pty;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// A scale on port 7 of the port map, and the dialog reading it.
struct Bench {
    // Members are built in this order: the context takes the database, session and prompter, and
    // the dialog takes the context, so neither may move above what it uses. Destruction runs
    // backwards, so the dialog goes first.
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    ScreenContext context{t.db(), s, p};
    Pty pty;
    QString ini;
    FrmScaleSetting f{context};
    Bench() {
        ini = QDir(t.dir()).filePath(QStringLiteral("settings.ini"));
        // Port 7 points at the pseudo-terminal's path, so what a test writes through pty reaches
        // the reader of port 7.
        t.writeSettingsIni(QStringLiteral("[ports]\n7=%1\n").arg(pty.path));
        // Loading fills the boxes from the stored row, so it has to come before the typed values
        // below, which it would overwrite.
        f.load();
        f.tester().setPortMapFile(ini);
        f.txtport->setText(QStringLiteral("7"));
        f.txtScale_String->setText(QStringLiteral("9600,n,8,1"));
        f.txtUnit->setText(QStringLiteral("kg"));
    }
};

}  // namespace

class TestScaleLine : public QObject {
    Q_OBJECT
private slots:
    void markers_data();
    void markers();
    void sharesTheWeighingScreensLine();
    void refusals_data();
    void refusals();
};

// Each row is tried on the same line, ST,GS,+012500kg. The seven characters after the before-text
// are +012500 and the six in front of kg are 012500, both 12500. The last row's marker is not in
// the line, so no weight is found.
void TestScaleLine::markers_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("weight");  // empty: none found
    QTest::newRow("before-text") << "GS," << "" << "7" << "\"+012500\" = 12500 kg";
    QTest::newRow("after-text") << "" << "kg" << "6" << "\"012500\" = 12500 kg";
    // XX does not occur in the line, so a weight in this row shows that the before-text alone was
    // used.
    QTest::newRow("both: before wins") << "GS," << "XX" << "7" << "\"+012500\" = 12500 kg";
    QTest::newRow("wrong marker") << "NT," << "" << "7" << "";
}

void TestScaleLine::markers() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, digits);
    QFETCH(QString, weight);
    Bench b;
    QVERIFY(!b.pty.path.isEmpty());
    b.f.TxtBeforeWeight->setText(before);
    b.f.TxtAfterWeight->setText(after);
    b.f.txtDiGiCount->setText(digits);
    // One button both starts and stops the test, and its text tells which of the two the next
    // click does.
    b.f.CmdTest->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(b.f.tester().running());
    QCOMPARE(b.f.CmdTest->text(), QStringLiteral("ايقاف الاختبار"));
    QVERIFY(b.pty.write("ST,GS,+012500kg\r\n"));
    // Control characters made visible.
    QTRY_VERIFY(b.f.lblReceived->text().contains(QStringLiteral("ST,GS,+012500kg\\r\\n")));
    // The bytes arrive through the event loop, so the label is polled until it changes instead of
    // being compared once.
    if (weight.isEmpty())
        QTRY_COMPARE(b.f.lblWeight->text(), QStringLiteral("لم يوجد وزن بهذه العلامات"));
    else
        QTRY_VERIFY2(b.f.lblWeight->text().contains(weight), qPrintable(b.f.lblWeight->text()));
    if (QTest::currentDataTag() == QByteArray("before-text")) {
        b.f.show();
        wb::test::saveScreenshot(&b.f, "admin-scale-test.png");
    }
    b.f.CmdTest->click();
    QVERIFY(!b.f.tester().running());
    QCOMPARE(b.f.CmdTest->text(), QStringLiteral("اختبار"));
}

void TestScaleLine::sharesTheWeighingScreensLine() {
    Bench b;
    // A weighing screen's scale link holds the port.
    scale::MyComm screen;
    screen.setPrompter(&b.p);
    screen.setPortMapFile(b.ini);
    screen.setCommPort(7);
    screen.setSettings(QStringLiteral("9600,n,8,1"));
    screen.setOpenPort(true);
    QVERIFY(screen.line()->isOpen());
    b.f.TxtBeforeWeight->setText(QStringLiteral("GS,"));
    b.f.txtDiGiCount->setText(QStringLiteral("7"));
    b.f.CmdTest->click();
    WB_VERIFY_PROMPTS(b.p);
    // The screen and the tester count as two readers of one open port; a port opened separately
    // for the test would leave each with one.
    QCOMPARE(b.f.tester().line().readers(), 2);
    QCOMPARE(b.f.tester().line().port(), screen.line()->port());
    QVERIFY(b.pty.write("ST,GS,+004200kg\r\n"));
    QTRY_VERIFY(b.f.lblWeight->text().contains(QStringLiteral("= 4200 kg")));
    // The screen reads on while the test runs and after it ends.
    b.f.reject();
    // Closing the dialog gives up only its own share: the reader count falls from 2 to 1 and the
    // screen's line stays open.
    QVERIFY(!b.f.tester().running());
    QVERIFY(screen.line()->isOpen());
    QCOMPARE(screen.line()->readers(), 1);
    screen.setOpenPort(false);

    // Other line settings than the screen's: refused, the screen undisturbed.
    screen.setOpenPort(true);
    // The screen opened the port at 9600 and one port cannot run at two speeds, so the test has to
    // be refused and the reader count has to stay at 1.
    b.f.txtScale_String->setText(QStringLiteral("4800,n,8,1"));
    b.p.expectContaining(QStringLiteral("تعذر فتح المنفذ للاختبار"));
    b.f.CmdTest->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(!b.f.tester().running());
    QCOMPARE(screen.line()->readers(), 1);
    screen.setOpenPort(false);
}

// The message depends on how far the start gets. A valid port that cannot be opened gives the
// opening message, port 0 and the parity letter x give the set-up message, and 70000, above the
// 16-bit limit of 32767, is refused as a port number.
void TestScaleLine::refusals_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such device") << "9" << "9600,n,8,1" << "تعذر فتح المنفذ للاختبار";
    QTest::newRow("port 0") << "0" << "9600,n,8,1" << "تعذر ضبط المنفذ للاختبار";
    QTest::newRow("bad line settings") << "7" << "9600,x,8,1" << "تعذر ضبط المنفذ للاختبار";
    QTest::newRow("port beyond 16 bits") << "70000" << "9600,n,8,1" << "رقم المنفذ";
}

void TestScaleLine::refusals() {
    QFETCH(QString, port);
    QFETCH(QString, settings);
    QFETCH(QString, message);
    Bench b;
    // Port 9 maps to a name under the test directory with no device behind it. Port 7 stays
    // usable, so its row can fail on the line settings alone.
    b.t.writeSettingsIni(QStringLiteral("[ports]\n7=%1\n9=%2\n").arg(b.pty.path, b.t.dir() + QStringLiteral("/none")));
    b.f.txtport->setText(port);
    b.f.txtScale_String->setText(settings);
    b.p.expectContaining(message);
    b.f.CmdTest->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(!b.f.tester().running());
    QCOMPARE(b.f.CmdTest->text(), QStringLiteral("اختبار"));
}

WB_ADMIN_SUITE(TestScaleLine)
#include "test_scaleline.moc"
