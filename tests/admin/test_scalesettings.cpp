// The scale settings dialog and its service: what is stored, what the run
// takes, what is refused, and the keys.
#include "record/counters.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include <QSqlQuery>
#include "admin/frmscales.h"
#include "admin/frmscalesetting.h"
#include "admin/masterlist.h"
#include "admin/navbar.h"
#include "admintests.h"
#include "common/appsession.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// A test database, session and scripted prompter for one dialog. The helpers read the table back
// by SQL, so a check compares what was really stored and not what the dialog shows.
struct Bench {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    // Built from the three members above, so it has to stay below them; members are initialised in
    // the order they are declared.
    ScreenContext context{t.db(), s, p};
    QStringList row() {
        // The column order is relied on by index: 0 is the unit, 3 the digit count, 4 the port, 5
        // the line settings and 6 the wait buffer. The box array in the Enter test follows the
        // same order.
        QSqlQuery q = t->query(QStringLiteral("select Unit, BeforeWeight, AfterWeight, DIGICOUNT, port, Scale_String, "
                                              "WaitBuffer from TblScaleSetting"));
        QStringList r;
        // With no row the list stays empty, and value(i) on it then gives an empty string instead
        // of failing.
        if (q.next())
            for (int i = 0; i < 7; ++i) r << q.value(i).toString();
        return r;
    }
    int rows() { return t->scalar(QStringLiteral("select count(*) from TblScaleSetting")).toInt(); }
};

// Valid input for all seven boxes. Six of the values differ from the delivered row and one equals
// it, which is why the first save below writes six entries and not seven.
ScaleSettingsText typical() {
    return {QStringLiteral("kg"), QStringLiteral("GS,"), QStringLiteral("kg"), QStringLiteral("7"),
            QStringLiteral("2"),  QStringLiteral("4800,e,7,1"), QStringLiteral("3")};
}

// Only types into the boxes. Nothing reaches the table or the session until a test saves.
void fill(FrmScaleSetting& f, const ScaleSettingsText& v) {
    f.txtUnit->setText(v.unit);
    f.TxtBeforeWeight->setText(v.before);
    f.TxtAfterWeight->setText(v.after);
    f.txtDiGiCount->setText(v.digits);
    f.txtport->setText(v.port);
    f.txtScale_String->setText(v.settings);
    f.TxtWaitBuffer->setText(v.waitBuffer);
}

}  // namespace

class TestScaleSettings : public QObject {
    Q_OBJECT
private slots:
    void loadShowsFirstRow();
    void saveStoresRowAndRun();
    void numbers_data();
    void numbers();
    void refused_data();
    void refused();
    void enterSavesFromAnyBoxEscapeWritesNothing();
    void arrowKeys_data();
    void arrowKeys();
    void emptyTableRepairedBySave();
    void countersRiseOncePerSavedDialog_data();
    void countersRiseOncePerSavedDialog();
    void scaleListRowByRow();
};

void TestScaleSettings::loadShowsFirstRow() {
    Bench b;
    // The values are set directly in the table, so the boxes can only have got them from load()
    // and not from an earlier save.
    b.t->execute(QStringLiteral("update TblScaleSetting set Unit='طن', BeforeWeight='GS,', DIGICOUNT=7, port=3, "
                                "Scale_String='2400,n,8,1', WaitBuffer=5"));
    FrmScaleSetting f(b.context);
    f.load();
    QCOMPARE(f.windowTitle(), QStringLiteral("اعدادات الميزان"));
    QCOMPARE(f.txtUnit->text(), QStringLiteral("طن"));
    QCOMPARE(f.TxtBeforeWeight->text(), QStringLiteral("GS,"));
    QCOMPARE(f.txtDiGiCount->text(), QStringLiteral("7"));
    QCOMPARE(f.txtport->text(), QStringLiteral("3"));
    QCOMPARE(f.txtScale_String->text(), QStringLiteral("2400,n,8,1"));
    QCOMPARE(f.TxtWaitBuffer->text(), QStringLiteral("5"));
    QCOMPARE(f.CmdOk->text(), QStringLiteral("حفظ"));
    QCOMPARE(f.CmdCancel->text(), QStringLiteral("خروج"));
    // The alignment also carries a vertical flag, so it is masked down to the horizontal one
    // before comparing.
    QCOMPARE(f.txtUnit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    f.show();
    wb::test::saveScreenshot(&f, "admin-scale-settings.png");
    WB_VERIFY_PROMPTS(b.p);
}

void TestScaleSettings::saveStoresRowAndRun() {
    Bench b;
    FrmScaleSetting f(b.context);
    // Emitted when a dialog closes, so a count of zero at the end shows that saving left it open.
    QSignalSpy closed(&f, &QDialog::finished);
    f.load();
    fill(f, typical());
    f.CmdOk->click();
    QCOMPARE(b.row(), (QStringList{"kg", "GS,", "kg", "7", "2", "4800,e,7,1", "3"}));
    QCOMPARE(b.s.ScaleUnit, QStringLiteral("kg"));
    QCOMPARE(b.s.ScaleBeforeText, QStringLiteral("GS,"));
    QCOMPARE(b.s.ScaleAfterText, QStringLiteral("kg"));
    // The session keeps the digit count and the port as short, and QCOMPARE needs the same type on
    // both sides.
    QCOMPARE(b.s.ScaleDigits, short(7));
    QCOMPARE(b.s.ScalePort, short(2));
    QCOMPARE(b.s.ScaleSettings, QStringLiteral("4800,e,7,1"));
    QCOMPARE(b.s.ScaleWaitBuffer, 3);
    // A second save writes again; the dialog stays open after each.
    f.txtUnit->setText(QStringLiteral("طن"));
    f.CmdOk->click();
    QCOMPARE(b.row().value(0), QStringLiteral("طن"));
    QCOMPARE(b.s.ScaleUnit, QStringLiteral("طن"));
    QCOMPARE(b.rows(), 1);
    QCOMPARE(closed.count(), 0);
    // Each changed setting is an entry of the weighing record with the old and
    // new values and the counter its save raised: the first save changed three
    // settings that decide a weight and three others.
    const auto settingEntries = [&] {
        // Reads the setting entries in the order they were written, so first() and last() below
        // mean the oldest and the newest.
        QStringList out;
        for (QSqlQuery q = b.t->query(QStringLiteral("select detail from weighlog where kind='setting' order by seq")); q.next();)
            out << q.value(0).toString();
        return out;
    };
    // Six from the first save and one from the second, which changed only the unit.
    QCOMPARE(settingEntries().size(), 7);
    // The old marker was empty, hence the two spaces before the arrow.
    QCOMPARE(settingEntries().first(), QStringLiteral("BeforeWeight:  -> GS,; calibration 1"));
    // The first save raised both counters to 1. The unit does not decide a weight, so the second
    // save moves only the configuration counter, to 2.
    QCOMPARE(settingEntries().last(), QStringLiteral("Unit: kg -> طن; configuration 2"));
    f.txtport->setText(QStringLiteral("3"));
    f.CmdOk->click();
    QCOMPARE(settingEntries().size(), 8);
    QCOMPARE(settingEntries().last(), QStringLiteral("port: 2 -> 3; configuration 3"));
    // Configuration rose with each of the three saves, but calibration only with the first, since
    // the later two changed just the unit and the port.
    QCOMPARE(record::readCounters(b.t.db()), (record::SealCounters{3, 1}));
    QVERIFY(record::verifyRecord(b.t.db()).intact());
    WB_VERIFY_PROMPTS(b.p);
}

// Input that is accepted, with the number taken from it. Digit count and port become 16-bit
// numbers, the wait buffer a 32-bit one that is also capped at 100000.
void TestScaleSettings::numbers_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("digitsTaken");
    QTest::addColumn<int>("portTaken");
    QTest::addColumn<int>("waitTaken");
    QTest::addColumn<QString>("waitShown");
    QTest::newRow("halves to even: 6.5") << "6.5" << "1" << "0" << 6 << 1 << 0 << "0";
    // A half goes to the even neighbour: 7.5 becomes 8, 2.5 becomes 2 and 3.5 becomes 4. Ordinary
    // rounding up would give 3 for the port.
    QTest::newRow("halves to even: 7.5") << "7.5" << "2.5" << "3.5" << 8 << 2 << 4 << "4";
    QTest::newRow("wait buffer capped") << "6" << "1" << "250000" << 6 << 1 << 100000 << "100000";
    // 1e6 is only three characters long but worth 1000000, so the cap has to work on the number
    // and not on the length of the text.
    QTest::newRow("cap by value, exponent") << "6" << "1" << "1e6" << 6 << 1 << 100000 << "100000";
    QTest::newRow("exactly the cap") << "6" << "1" << "100000" << 6 << 1 << 100000 << "100000";
    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number, so 3com gives 3.
    QTest::newRow("numeric prefix") << " 12 digits" << "3com" << "2 yields" << 12 << 3 << 2 << "2";
    // Digit count and port fall back to 0 when no number leads the text. The wait buffer does not:
    // the same abc is refused there, as refused_data() shows.
    QTest::newRow("no leading number is 0") << "abc" << "" << "0" << 0 << 0 << 0 << "0";
    // Both ends of the 16-bit range are still taken; one step further on either side is refused in
    // refused_data().
    QTest::newRow("16-bit edges") << "32767" << "-32768" << "-5" << 32767 << -32768 << -5 << "-5";
}

void TestScaleSettings::numbers() {
    QFETCH(QString, digits);
    QFETCH(QString, port);
    QFETCH(QString, wait);
    QFETCH(int, digitsTaken);
    QFETCH(int, portTaken);
    QFETCH(int, waitTaken);
    QFETCH(QString, waitShown);
    Bench b;
    FrmScaleSetting f(b.context);
    f.load();
    // The other four boxes keep valid values, so the outcome depends only on the three numbers
    // under test.
    ScaleSettingsText v = typical();
    v.digits = digits;
    v.port = port;
    v.waitBuffer = wait;
    fill(f, v);
    f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(int(b.s.ScaleDigits), digitsTaken);
    QCOMPARE(int(b.s.ScalePort), portTaken);
    QCOMPARE(b.s.ScaleWaitBuffer, waitTaken);
    // The box is rewritten with the number taken, so after typing 250000 the operator sees 100000.
    QCOMPARE(f.TxtWaitBuffer->text(), waitShown);
    const QStringList row = b.row();
    QCOMPARE(row.value(3), QString::number(digitsTaken));
    QCOMPARE(row.value(4), QString::number(portTaken));
    QCOMPARE(row.value(6), QString::number(waitTaken));
}

// Each row has one bad box and two good ones, and the message names the field at fault. A digit
// count may not be negative, while a port may be, down to -32768.
void TestScaleSettings::refused_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("message");
    QTest::newRow("negative digit count") << "-1" << "1" << "0" << "عدد ارقام الوزن";
    QTest::newRow("digit count beyond 16 bits") << "32768" << "1" << "0" << "عدد ارقام الوزن";
    // The largest double is about 1.8e308, so this text has no finite value and must not turn into
    // some arbitrary digit count.
    QTest::newRow("digit count beyond a double") << "1e400" << "1" << "0" << "عدد ارقام الوزن";
    QTest::newRow("port beyond 16 bits") << "6" << "70000" << "0" << "رقم المنفذ";
    QTest::newRow("port below 16 bits") << "6" << "-32769" << "0" << "رقم المنفذ";
    QTest::newRow("wait buffer not a number") << "6" << "1" << "abc" << "انتظار البيانات";
    QTest::newRow("wait buffer empty") << "6" << "1" << "" << "انتظار البيانات";
    // The lowest 32-bit number is -2147483648. Too large a wait buffer is cut to the cap, but one
    // too far below zero is refused.
    QTest::newRow("wait buffer below 32 bits") << "6" << "1" << "-3000000000" << "انتظار البيانات";
}

void TestScaleSettings::refused() {
    QFETCH(QString, digits);
    QFETCH(QString, port);
    QFETCH(QString, wait);
    QFETCH(QString, message);
    Bench b;
    const QStringList before = b.row();
    // 42 occurs neither in the stored row nor in the input, so a session touched by load() or by
    // the refused save would show it.
    b.s.ScaleDigits = 42;
    FrmScaleSetting f(b.context);
    f.load();
    ScaleSettingsText v = typical();
    v.digits = digits;
    v.port = port;
    v.waitBuffer = wait;
    fill(f, v);
    // The answer has to be scripted before the click, because the message is raised while the
    // click is being handled.
    b.p.expectContaining(message);
    f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    // All seven columns are compared, so a save that stored the good boxes before meeting the bad
    // one would fail here.
    QCOMPARE(b.row(), before);
    QCOMPARE(b.s.ScaleDigits, short(42));
    QCOMPARE(f.txtDiGiCount->text(), digits);  // the input stays for correction
}

void TestScaleSettings::enterSavesFromAnyBoxEscapeWritesNothing() {
    Bench b;
    FrmScaleSetting f(b.context);
    QSignalSpy closed(&f, &QDialog::finished);
    f.load();
    f.show();
    // In the column order of row(), so that n names both the box and its column.
    QLineEdit* boxes[] = {f.txtUnit,  f.TxtBeforeWeight, f.TxtAfterWeight, f.txtDiGiCount,
                          f.txtport,  f.txtScale_String, f.TxtWaitBuffer};
    int n = 0;
    for (QLineEdit* box : boxes) {
        // Refilled on each pass, so only the box under test differs from the typical values.
        fill(f, typical());
        // The line settings need a valid text: their n is 5, and 5 % 2 + 1 is 2, giving
        // 1200,n,8,2. The other boxes take 10 + n, so the port, n = 4, is saved as 14.
        box->setText(box == f.txtScale_String ? QStringLiteral("1200,n,8,%1").arg(n % 2 + 1) : QString::number(10 + n));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(b.row().value(n), box->text());
        ++n;
    }
    // Enter on the exit button must not press it, so the dialog is still open afterwards.
    QTest::keyClick(f.CmdCancel, Qt::Key_Enter);  // anywhere in the dialog
    QCOMPARE(closed.count(), 0);

    const QStringList stored = b.row();
    const short digits = b.s.ScaleDigits;
    // The last pass stored 7, so a 9 in the table or the session would mean that Escape had saved.
    f.txtDiGiCount->setText(QStringLiteral("9"));
    QTest::keyClick(f.txtDiGiCount, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(f.result(), int(QDialog::Rejected));
    QCOMPARE(b.row(), stored);
    QCOMPARE(b.s.ScaleDigits, digits);
    WB_VERIFY_PROMPTS(b.p);
}

// The arrows follow one chain: unit, digit count, port, line settings. It does not wrap at either
// end, and the before-text box is not part of it. The names are object names, looked up with
// findChild.
void TestScaleSettings::arrowKeys_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");  // empty: the focus stays
    QTest::newRow("unit up") << "txtUnit" << int(Qt::Key_Up) << "";
    QTest::newRow("unit down") << "txtUnit" << int(Qt::Key_Down) << "txtDiGiCount";
    QTest::newRow("digits up") << "txtDiGiCount" << int(Qt::Key_Up) << "txtUnit";
    QTest::newRow("digits down") << "txtDiGiCount" << int(Qt::Key_Down) << "txtport";
    QTest::newRow("port up") << "txtport" << int(Qt::Key_Up) << "txtDiGiCount";
    QTest::newRow("port down") << "txtport" << int(Qt::Key_Down) << "txtScale_String";
    QTest::newRow("settings up") << "txtScale_String" << int(Qt::Key_Up) << "txtport";
    QTest::newRow("settings down") << "txtScale_String" << int(Qt::Key_Down) << "";
    QTest::newRow("before-text has no arrows") << "TxtBeforeWeight" << int(Qt::Key_Down) << "";
}

void TestScaleSettings::arrowKeys() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Bench b;
    FrmScaleSetting f(b.context);
    f.load();
    f.show();
    // A window that is not yet shown cannot hold the keyboard focus, so the test waits for it
    // before setting any.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto* start = f.findChild<QLineEdit*>(from);
    QVERIFY(start);
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key(key));
    // An empty target means that the starting box must keep the focus.
    auto* expected = to.isEmpty() ? start : f.findChild<QLineEdit*>(to);
    QVERIFY(expected);
    QTRY_VERIFY(expected->hasFocus());
    // Arriving by arrow key selects the whole text, so typing replaces it. This is not checked
    // when the focus stays.
    if (!to.isEmpty()) QCOMPARE(expected->selectedText(), expected->text());
    WB_VERIFY_PROMPTS(b.p);
}

// With the only row gone, load() shows empty boxes and the save has to insert a row, since an
// update would find none to change.
void TestScaleSettings::emptyTableRepairedBySave() {
    Bench b;
    b.t->execute(QStringLiteral("delete from TblScaleSetting"));
    FrmScaleSetting f(b.context);
    f.load();
    QCOMPARE(f.txtUnit->text(), QString());
    fill(f, typical());
    f.CmdOk->click();
    QCOMPARE(b.rows(), 1);
    QCOMPARE(b.row().value(5), QStringLiteral("4800,e,7,1"));
    WB_VERIFY_PROMPTS(b.p);
}

// Markers and digit count decide a weight and raise calibration; the port raises configuration. A
// counter rises once per save and not once per setting: kg and 7 changed together both carry
// calibration 1. A save without changes, or leaving by the exit button, writes no entry.
void TestScaleSettings::countersRiseOncePerSavedDialog_data() {
    QTest::addColumn<QStringList>("edits");  // box=text
    QTest::addColumn<bool>("save");         // else the dialog is left with its exit button
    QTest::addColumn<qint64>("configuration");
    QTest::addColumn<qint64>("calibration");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("a marker") << QStringList{"TxtBeforeWeight=ST,"} << true << qint64(0) << qint64(1)
                              << QStringList{"BeforeWeight:  -> ST,; calibration 1"};
    QTest::newRow("the port") << QStringList{"txtport=4"} << true << qint64(1) << qint64(0)
                              << QStringList{"port: 1 -> 4; configuration 1"};
    QTest::newRow("a marker and the port") << QStringList{"TxtBeforeWeight=ST,", "txtport=4"} << true << qint64(1) << qint64(1)
                                           << QStringList{"BeforeWeight:  -> ST,; calibration 1", "port: 1 -> 4; configuration 1"};
    QTest::newRow("two that change a weight") << QStringList{"TxtAfterWeight=kg", "txtDiGiCount=7"} << true << qint64(0) << qint64(1)
                                              << QStringList{"AfterWeight:  -> kg; calibration 1", "DIGICOUNT: 6 -> 7; calibration 1"};
    QTest::newRow("nothing changed") << QStringList{} << true << qint64(0) << qint64(0) << QStringList{};
    QTest::newRow("cancelled") << QStringList{"TxtBeforeWeight=ST,", "txtport=4"} << false << qint64(0) << qint64(0)
                               << QStringList{};
}

void TestScaleSettings::countersRiseOncePerSavedDialog() {
    QFETCH(QStringList, edits);
    QFETCH(bool, save);
    QFETCH(qint64, configuration);
    QFETCH(qint64, calibration);
    QFETCH(QStringList, entries);
    Bench b;
    b.s.AppDir = b.t.dir();
    // Starting the log may write entries of its own. The highest number is taken after it, so the
    // comparison below covers only what the dialog wrote.
    record::startWeighLog(b.t.db(), b.s);
    const qint64 seq = b.t->scalar(QStringLiteral("select coalesce(max(seq), 0) from weighlog")).toLongLong();
    FrmScaleSetting f(b.context);
    f.load();
    for (const QString& e : edits) {
        // Splits at the first equals sign: TxtBeforeWeight=ST, gives the box name and the text
        // with its comma.
        auto* box = f.findChild<QLineEdit*>(e.section(u'=', 0, 0));
        QVERIFY(box);
        box->setText(e.section(u'=', 1));
    }
    (save ? f.CmdOk : f.CmdCancel)->click();
    // Checked against the expected counts directly, so this relies on a fresh database with both
    // counters at 0.
    QCOMPARE(record::readCounters(b.t.db()), (record::SealCounters{configuration, calibration}));
    QStringList written;
    // An entry of another kind is listed by its kind instead of its detail, so an unexpected one
    // also breaks the comparison.
    for (QSqlQuery q = b.t->query(QStringLiteral("select kind, detail from weighlog where seq > ? order by seq"), {seq}); q.next();)
        written << (q.value(0).toString() == record::kind::Setting ? q.value(1).toString() : q.value(0).toString());
    QCOMPARE(written, entries);
    QVERIFY(record::verifyRecord(b.t.db()).intact());
    WB_VERIFY_PROMPTS(b.p);
}

void TestScaleSettings::scaleListRowByRow() {
    Bench b;
    b.t->execute(QStringLiteral("insert into Scales (SCAL_DESCRIPTION, PORT_NO, Unit, Digi_LEN, Comm_String) "
                                "values ('الميزان الكبير', 1, 'kg', 6, '9600,n,8,1')"));
    FrmScales f(b.context);
    f.load();
    QCOMPARE(f.windowTitle(), QStringLiteral("اعدادات الميزان"));
    QCOMPARE(f.txtSCAL_DESCRIPTION->text(), QStringLiteral("الميزان الكبير"));
    QCOMPARE(f.txtComm_String->text(), QStringLiteral("9600,n,8,1"));
    // A new row, written when the operator moves on.
    f.Adodc1->Add->click();
    // Adding clears the boxes for the new row.
    QCOMPARE(f.txtSCAL_DESCRIPTION->text(), QString());
    f.txtSCAL_DESCRIPTION->setText(QStringLiteral("الميزان الصغير"));
    f.txtPORT_NO->setText(QStringLiteral("2"));
    // Moving away is what writes the row; no save button is pressed. The new row is then looked up
    // by its name in the table.
    f.Adodc1->First->click();
    QCOMPARE(f.txtSCAL_DESCRIPTION->text(), QStringLiteral("الميزان الكبير"));
    QCOMPARE(b.t->scalar(QStringLiteral("select PORT_NO from Scales where SCAL_DESCRIPTION='الميزان الصغير'")).toInt(), 2);
    // An edit of the shown row.
    f.txtUnit->setText(QStringLiteral("طن"));
    // The move to the last row stores the unit of the row being left, not of the one arrived at.
    f.Adodc1->Last->click();
    QCOMPARE(b.t->scalar(QStringLiteral("select Unit from Scales where SCAL_DESCRIPTION='الميزان الكبير'")).toString(),
             QStringLiteral("طن"));
    f.show();
    wb::test::saveScreenshot(&f, "admin-scales.png");
    // The last row, the small scale just added, is the one shown, so one of the two rows remains.
    f.Adodc1->Remove->click();
    QCOMPARE(b.t->scalar(QStringLiteral("select count(*) from Scales")).toInt(), 1);
    WB_VERIFY_PROMPTS(b.p);
}

WB_ADMIN_SUITE(TestScaleSettings)
#include "test_scalesettings.moc"
