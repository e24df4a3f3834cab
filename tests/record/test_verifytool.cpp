// The checker program weighbridge-verify, run as a person runs it, over
// databases made by the real weighing services and changed with the sqlite3
// program; the check of a paper ticket's code; and the window that runs the
// same check in the background.
#include "admin/frmverifyrecord.h"
#include "data/database.h"
#include "record/stationkey.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"
#include "weighing/weighingsite.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace wb;

namespace {

// Builds a small database through the real weighing services, damages it or a ticket's code, runs
// the checker as a separate process, and compares its exit code and lines with fixed expectations
// and, for the chain, with record::verifyRecord called in the test. Each test makes its own Site,
// so no test depends on what another left in the file. Data rows hold placeholders, because ticket
// and entry numbers exist only once a Site does; Site::fill puts them in. The window tests use the
// same Site but drive FrmVerifyRecord and wait for checkEnded, since its check runs in the
// background.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0, 0));
// Ends with a semicolon and a space so that a statement can be put straight after it. chain() also
// removes exactly this text from a row's SQL, to try the same statement with the triggers still in
// place.
const QString kNoTriggers = QStringLiteral("drop trigger weighlog_no_update; drop trigger weighlog_no_delete; ");

// A level-3 station with two tickets: ticket `done` completed, ticket
// `pending` waiting for its second weighing.
struct Site : wb::test::WeighingSite {
    int done = 0, pending = 0;
    QString firstCode;  // the code printed on the first weighing's ticket of `done`

    // The order of these steps matters. firstCode is read while the ticket is still in Tempweight,
    // before weighOut completes it, and the pending car is weighed last, so that its entry follows
    // the completion's; fill() counts on that when it works out %S.
    Site() : WeighingSite(QStringLiteral("3"), kNow) {
        // The window's check connects through this string: windowStopsAndFails points it at a file
        // that does not exist and the check fails.
        s.ConStr = t.conStr();
        done = weighIn(QStringLiteral("11"), QStringLiteral("8000"));
        firstCode = record::stampOf(t.db(), QStringLiteral("Tempweight"), done)->code;
        weighOut(QStringLiteral("11"), QStringLiteral("20000"));
        pending = weighIn(QStringLiteral("22"), QStringLiteral("9000"));
    }
    // The captured weights equal the entered ones, as when a weight comes from the scale and is
    // not typed. A refusal ends the whole run with qFatal, because QVERIFY returns without a value
    // and cannot be used in a function that returns one.
    int weighIn(const QString& car, const QString& weight) {
        FirstWeighing first(t.db(), s, p);
        FirstWeighingEntry e;
        e.carNo = car;
        e.carW1 = e.carCaptured = weight;
        e.makW1 = e.makCaptured = QStringLiteral("0");
        e.truckWeighed = true;
        e.carDate = e.makDate = kNow.date();
        e.carTime = e.makTime = kNow.time();
        if (!first.SaveFirstWeighing(e)) qFatal("first weighing refused");
        return first.lastTicketNumber();
    }
    // The pending ticket is looked up by car number and its ID carried into the entry, so weighIn
    // must have run for this car first. The net then follows from both weighings: 20000 - 8000 =
    // 12000 for car 11.
    void weighOut(const QString& car, const QString& weight) {
        Completion second(t.db(), s, p, clock);
        const auto ticket = second.load(car);
        if (!ticket) qFatal("no pending ticket");
        SecondWeighingEntry e;
        e.ticketId = ticket->id;
        e.carNo = car;
        e.carW2 = e.carCaptured = weight;
        e.makW2 = e.makCaptured = QStringLiteral("0");
        e.carDate2 = e.makDate2 = kNow.date();
        e.carTime2 = e.makTime2 = kNow.time();
        if (!second.save(e, true, nullptr)) qFatal("completion refused");
    }
    qint64 lastSeq() { return t->scalar(QStringLiteral("select max(seq) from weighlog")).toLongLong(); }
    QString doneCode() { return record::stampOf(t.db(), QStringLiteral("weight"), done)->code; }
    // %D, %P: the two tickets; %L: the last entry; %S: the completion's entry.
    QString fill(QString s) {
        // Numbers are read at the moment of the call, so text filled after an entry was deleted or
        // added could name other entries. With a last entry of 4, %L becomes 4 and %S becomes 3,
        // since only the pending ticket's entry comes after the completion.
        return s.replace(QStringLiteral("%D"), QString::number(done))
            .replace(QStringLiteral("%P"), QString::number(pending))
            .replace(QStringLiteral("%L"), QString::number(lastSeq()))
            .replace(QStringLiteral("%S"), QString::number(lastSeq() - 1));
    }
};

// Statements run by the sqlite3 program, as anyone with the file can; its error text, "" when it worked.
QString sqlite3(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    // Also taken when the sqlite3 program cannot be started, since waitForFinished then returns
    // false too. The text is not empty, so callers see a failure.
    if (!p.waitForFinished(60000)) return QStringLiteral("sqlite3 did not finish");
    // The added space keeps the result non-empty when the program fails without writing an error,
    // so "" means success alone.
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError()) + u' ';
}

// A run that times out or crashes keeps the code -1, which none of the tests expect, so it cannot
// pass for a result of 0, 1 or 2.
struct Run {
    int code = -1;
    QStringList out;
    QString err;
};
Run verifyTool(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(WB_VERIFY_TOOL), args);
    // A default argument is a null QByteArray and writes nothing. The channel is closed in both
    // cases, so a tool that reads standard input gets its end instead of waiting until the
    // timeout.
    if (!input.isNull()) p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    // Empty parts are dropped because the final newline would otherwise add an empty string, and
    // chain() takes the last element as the summary.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The forged last entry: a new weight, its hash made again by the documented encoding, without the key.
QString forgeLastEntry(Site& x) {
    // The whole entry is read because the hash is computed from an Entry, not from the changed
    // column alone. The last entry is used because no later one holds its hash as the previous
    // hash; forging an earlier one would also break that link.
    QSqlQuery q = x.t->query(QStringLiteral("select %1 from weighlog where seq=?").arg(record::entryColumns()), {x.lastSeq()});
    if (!q.next()) return {};
    record::Entry e = record::Entry::fromRecord(q.record());
    e.carW = QStringLiteral("5000");
    // The weight and the hash are written together and the signature is left as it was. The hash
    // then fits the forged contents, and it is the signature that gives the forgery away.
    return kNoTriggers + QStringLiteral("update weighlog set car_w='%1', hash='%2' where seq=%3")
                             .arg(e.carW, e.computedHash())
                             .arg(e.seq);
}

// Many rows, for a check long enough to report progress and to be stopped.
void addManyTickets(wb::test::TestDb& t, int n) {
    // One transaction holds all the rows, so SQLite does not commit each one separately. The IDs
    // start at 1000, leaving the low numbers to the tickets of Site; with n = 2500 they run from
    // 1000 to 3499.
    t->transaction([&] {
        for (int i = 0; i < n; ++i)
            t.addWeighing(QStringLiteral("weight"), 1000 + i,
                          {{"Car_No", QStringLiteral("M%1").arg(i)}, {"Car_W1", 10000}, {"Car_W2", 30000 + i}});
    });
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot before the suffix, which then runs once for each row.
class TestVerifyTool : public QObject {
    Q_OBJECT
private slots:
    void usage_data();
    void usage();
    void chain_data();
    void chain();
    void progressOnATerminal();
    void ticket_data();
    void ticket();
    void windowShowsResult();
    void windowStopsAndFails();
    void windowControlsNamed();
};

// All these rows must end with exit code 2, which keeps a wrong call apart from a record that
// fails its check, code 1.
void TestVerifyTool::usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << QStringList{} << QStringLiteral("usage: weighbridge-verify");
    QTest::newRow("two databases") << QStringList{"a.db", "b.db"} << QStringLiteral("usage: weighbridge-verify");
    QTest::newRow("unknown option") << QStringList{"--fast", "a.db"} << QStringLiteral("Unknown option 'fast'");
    // This DB stays as it is, because usage() replaces only "DB/" with the slash. The complaint
    // about the options must therefore come without a real database being named.
    QTest::newRow("key without ticket") << QStringList{"--public-key", QString(64, u'a'), "DB"}
                                        << QStringLiteral("usage: weighbridge-verify");
    QTest::newRow("short key") << QStringList{"--ticket", "x", "--public-key", "abcd"}
                               << QStringLiteral("--public-key must be 64 hexadecimal digits");
    QTest::newRow("no such file") << QStringList{"DB/none.db"} << QStringLiteral("cannot open the database");
    // usage() writes this file first, so the open fails because of what the file holds and not
    // because it is absent, unlike the row above.
    QTest::newRow("not a database") << QStringList{"DB/settings.ini"} << QStringLiteral("cannot open the database");
    QTest::newRow("token without file") << QStringList{"Driver=QPSQL;Host=127.0.0.1;Database=x;User=u;Password=DBPassword"}
                                        << QStringLiteral("DBPassword");
}

void TestVerifyTool::usage() {
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    Site x;
    x.t.writeSettingsIni(QStringLiteral("[provider]\n"));
    for (QString& a : args) a.replace(QStringLiteral("DB/"), x.t.dir() + u'/');
    const Run r = verifyTool(args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // Errors belong on standard error alone, so a caller reading the output never takes one for a
    // finding.
    QVERIFY(r.out.isEmpty());
}

void TestVerifyTool::chain_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("finding");
    QTest::newRow("intact") << QString() << 0 << QString();
    QTest::newRow("completed ticket changed") << QStringLiteral("update weight set Car_W2=20001 where ID=%D") << 1
                                              << QStringLiteral("weight %D: differs from entry %S");
    QTest::newRow("pending ticket changed") << QStringLiteral("update Tempweight set Car_No='23' where ID=%P") << 1
                                            << QStringLiteral("Tempweight %P: differs from entry %L");
    QTest::newRow("entry changed") << kNoTriggers + QStringLiteral("update weighlog set car_w='20001' where seq=%S") << 1
                                   << QStringLiteral("entry %S: changed after it was written (its hash does not match)");
    // The completion's entry has a later one after it, so the gap in the sequence numbers shows
    // that it is gone.
    QTest::newRow("entry deleted") << kNoTriggers + QStringLiteral("delete from weighlog where seq=%S") << 1
                                   << QStringLiteral("entry %S: missing (deleted)");
    // A marker, not SQL: the statement needs the hash of an entry that does not exist until
    // chain() has built its Site.
    QTest::newRow("entry forged") << QStringLiteral("forge") << 1
                                  << QStringLiteral("entry %L: bad signature (not signed by its station's key)");
}

void TestVerifyTool::chain() {
    QFETCH(QString, sql);
    QFETCH(int, code);
    QFETCH(QString, finding);
    Site x;
    const QString expected = x.fill(finding);  // numbers taken before an entry is deleted
    // Entry changes are first tried with the DROP statements taken out, and must fail. A refused
    // statement changes nothing, so the file is still whole for the real attempt below. The forged
    // row is not tried here, as its text is still only the marker.
    if (sql.contains(u"weighlog"))
        QVERIFY(!sqlite3(x.t.file(), x.fill(sql).remove(kNoTriggers)).isEmpty());  // refused while the triggers stand
    if (sql == u"forge") sql = forgeLastEntry(x);
    if (!sql.isEmpty()) QCOMPARE(sqlite3(x.t.file(), x.fill(sql)), QString());

    const Run r = verifyTool({x.t.file()});
    QCOMPARE(r.code, code);
    QVERIFY2(!r.out.isEmpty(), qPrintable(r.err));
    // Not a terminal: no progress.
    QCOMPARE(r.err, QString());
    const QString summary = r.out.last();
    if (code == 0) {
        QCOMPARE(r.out.size(), 1);
        QVERIFY2(summary.startsWith(QStringLiteral("intact: ")), qPrintable(summary));
    } else {
        // The expected finding is compared whole and must come first; further findings may follow
        // it when one change has several effects.
        QVERIFY2(r.out.first() == expected, qPrintable(r.out.join(u'\n')));
        QVERIFY2(summary.startsWith(QStringLiteral("NOT intact: ")), qPrintable(summary));
    }
    // The same lines as the check in the program.
    const record::VerifyResult direct = record::verifyRecord(x.t.db());
    QCOMPARE(summary, direct.summary());
    // One line for each finding and then the summary: an intact record gives 1 line, one finding
    // gives 2.
    QCOMPARE(qsizetype(r.out.size()), qsizetype(direct.findings.size() + 1));
}

void TestVerifyTool::progressOnATerminal() {
    Site x;
    addManyTickets(x.t, 2500);
    int master = -1, slave = -1;
    // A pseudo-terminal stands in for a person's terminal. Only standard error is joined to it, so
    // progress can be read from the master side while the result still arrives through the
    // QProcess pipe.
    QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    QProcess p;
    // Runs in the child before the tool is started, so the tool finds the terminal already in
    // place as its standard error.
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(WB_VERIFY_TOOL), {x.t.file()});
    QVERIFY(p.waitForFinished(120000));
    ::close(slave);
    QByteArray shown;
    char buf[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // Non-blocking mode makes read return -1 once nothing is left, which ends the loop instead of
    // leaving the test waiting for more.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, n);
    ::close(master);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(shown.contains("\rchecking the weighing record: ") && shown.contains("%"), shown.constData());
    // The line is rubbed out before the result.
    QVERIFY(shown.endsWith('\r'));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QStringLiteral("intact: ")));
}

void TestVerifyTool::ticket_data() {
    QTest::addColumn<QString>("which");    // done: the completed ticket's code; first: its first weighing's
    QTest::addColumn<QString>("change");   // what is done to the code before it is checked
    QTest::addColumn<QStringList>("args");  // CODE, DB, KEY stand for the code, the file, the station's key
    QTest::addColumn<QString>("sql");      // run on the file before the check
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");  // lines the output holds
    const QString valid = QStringLiteral("signature valid");
    const QString same = QStringLiteral("entry %S in the database: the same");
    const QString matches = QStringLiteral("ticket %D in the database: matches its newest entry");
    // The net is the completed weight less the first, 20000 - 8000 = 12000. The code is checked
    // three ways here: its signature, its entry in the record and the ticket's present row.
    QTest::newRow("with the database")
        << "done" << "" << QStringList{"--ticket", "CODE", "DB"} << "" << 0
        << QStringList{"ticket:          %D", "car weight:      20000", "net:             12000", valid, same, matches,
                       "ticket: all checks passed"};
    QTest::newRow("with the key only") << "done" << "" << QStringList{"--ticket", "CODE", "--public-key", "KEY"} << "" << 0
                                       << QStringList{valid};
    QTest::newRow("from standard input") << "done" << "" << QStringList{"--ticket", "-", "DB"} << "" << 0
                                         << QStringList{valid, same, matches};
    // An older code of a ticket that has since moved on is still genuine. The tool names the later
    // entry but ends with 0, as the signature is valid and the row matches its newest entry.
    QTest::newRow("the first weighing's ticket")
        << "first" << "" << QStringList{"--ticket", "CODE", "DB"} << "" << 0
        << QStringList{"car weight:      8000", valid, "ticket %D: entry %S (done) came after this one", matches};
    // The altered weight still decodes and is shown as 20009, so the exit code and the signature
    // line, not the printed fields, tell that it was changed.
    QTest::newRow("one character altered") << "done" << "20000" << QStringList{"--ticket", "CODE", "DB"} << "" << 1
                                           << QStringList{"car weight:      20009", "signature NOT valid",
                                                          "entry %S in the database: NOT the same"};
    QTest::newRow("altered, with the key only") << "done" << "20000" << QStringList{"--ticket", "CODE", "--public-key", "KEY"}
                                                << "" << 1 << QStringList{"signature NOT valid", "ticket: NOT all checks passed"};
    QTest::newRow("not a code") << "done" << "WBLOG1" << QStringList{"--ticket", "CODE", "DB"} << "" << 1
                                << QStringList{"not the code of a weighing record entry"};
    // A signature that could not be checked counts as a failed check, so the exit code is 1
    // although nothing in the code is wrong.
    QTest::newRow("no key") << "done" << "" << QStringList{"--ticket", "CODE"} << "" << 1
                            << QStringList{"signature not checked: no public key for key 1"};
    QTest::newRow("another key") << "done" << "" << QStringList{"--ticket", "CODE", "--public-key", QString(64, u'0'), "DB"}
                                 << "" << 1
                                 << QStringList{"key 1: the database registers another key than the one given",
                                                "signature NOT valid"};
    // The code and its entry still agree; only the row in weight has moved from 20000 to 20001, so
    // the third check alone fails.
    QTest::newRow("row changed since") << "done" << "" << QStringList{"--ticket", "CODE", "DB"}
                                       << "update weight set Car_W2=20001 where ID=%D" << 1
                                       << QStringList{valid, same, "ticket %D in the database: weight: the row differs"};
}

void TestVerifyTool::ticket() {
    QFETCH(QString, which);
    QFETCH(QString, change);
    QFETCH(QStringList, args);
    QFETCH(QString, sql);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    Site x;
    QString ticketCode = which == u"first" ? x.firstCode : x.doneCode();
    // The untouched code must decode, so that a later failure can only come from the change made
    // below.
    QVERIFY(record::Entry::fromCode(ticketCode.toUtf8()));
    // One character: the last digit of the weight, or the code's first letter.
    if (!change.isEmpty()) {
        const qsizetype at = ticketCode.indexOf(change);
        QVERIFY(at > 0 || change == u"WBLOG1");
        // Overwrites the last character of the match: 20000 becomes 20009 and WBLOG1 becomes
        // WBLOG2. The length stays the same, so the other fields keep their places.
        ticketCode[at + change.size() - 1] = change == u"WBLOG1" ? u'2' : u'9';
    }
    if (!sql.isEmpty()) QCOMPARE(sqlite3(x.t.file(), x.fill(sql)), QString());
    QByteArray input;
    for (QString& a : args) {
        // The dash stays in the arguments, since it is what tells the tool to read the code from
        // standard input.
        if (a == u"-") input = ticketCode.toUtf8() + '\n';
        if (a == u"CODE") a = ticketCode;
        if (a == u"DB") a = x.t.file();
        if (a == u"KEY") a = record::StationKey::of(x.s.AppDir).publicHex();
    }
    const Run r = verifyTool(args, input);
    QVERIFY2(r.code == code, qPrintable(r.out.join(u'\n') + r.err));
    for (const QString& line : lines) {
        const QString want = x.fill(line);
        // Prefixes are enough because some lines go on after the expected text, and the order of
        // the lines is left open.
        const bool found = std::any_of(r.out.begin(), r.out.end(), [&](const QString& l) { return l.startsWith(want); });
        QVERIFY2(found, qPrintable(want + QStringLiteral(" not in:\n") + r.out.join(u'\n')));
    }
}

void TestVerifyTool::windowShowsResult() {
    Site x;
    FrmVerifyRecord w(x.ctx);
    w.show();
    // The spy must exist before load() starts the check, or a check that ends early could be
    // missed.
    QSignalSpy ended(&w, &FrmVerifyRecord::checkEnded);
    w.load();
    QVERIFY(w.running());
    QVERIFY(!w.cmdStart->isEnabled());
    QVERIFY(ended.wait(60000));
    QVERIFY(!w.running());
    QCOMPARE(w.lblSummary->text(), record::verifyRecord(x.t.db()).arabicSummary());
    QVERIFY(w.lblSummary->text().startsWith(QStringLiteral("سجل الوزن سليم\n")));
    QCOMPARE(w.lstFindings->count(), 0);
    QCOMPARE(w.prgCheck->value(), 100);
    QVERIFY(w.cmdStart->isEnabled());
    QVERIFY(!w.cmdCancel->isEnabled());

    // A ticket changed behind the program, checked again from the button.
    QCOMPARE(sqlite3(x.t.file(), x.fill(QStringLiteral("update weight set Car_W2=20001 where ID=%D"))), QString());
    w.cmdStart->click();
    // wait() needs a new signal, so the one recorded for the first check does not satisfy it.
    QVERIFY(ended.wait(60000));
    const record::VerifyResult r = record::verifyRecord(x.t.db());
    QCOMPARE(r.findings.size(), 1);
    QCOMPARE(w.lblSummary->text(), r.arabicSummary());
    QVERIFY(w.lblSummary->text().startsWith(QStringLiteral("سجل الوزن غير سليم: 1 ملاحظة")));
    QCOMPARE(w.lstFindings->count(), 1);
    QCOMPARE(w.lstFindings->item(0)->text(), r.findings.first().arabicLine());
    QCOMPARE(w.lstFindings->item(0)->text(), QStringLiteral("التذكرة رقم %1 لا تطابق القيد رقم %2").arg(x.done).arg(x.lastSeq() - 1));
    WB_VERIFY_PROMPTS(x.p);
}

void TestVerifyTool::windowStopsAndFails() {
    Site x;
    addManyTickets(x.t, 2500);
    {
        FrmVerifyRecord w(x.ctx);
        QSignalSpy ended(&w, &FrmVerifyRecord::checkEnded);
        w.load();
        // Pressed straight after load(), while the 2500 extra tickets still keep the check busy. A
        // cancelled check also emits checkEnded and leaves no findings in the list.
        w.cmdCancel->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(w.lblSummary->text(), FrmVerifyRecord::cancelledText());
        QCOMPARE(w.lstFindings->count(), 0);
        QVERIFY(w.cmdStart->isEnabled());
        // Closed while it runs: the check stops with the window.
        w.cmdStart->click();
        QVERIFY(w.running());
        // There is no wait between the click and the next line: closing must not return while the
        // check is still running.
        w.cmdClose->click();
        QVERIFY(!w.running());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }
    // A database it cannot open: one message, and the window can try again.
    x.s.ConStr = QStringLiteral("Driver=QSQLITE;Database=gone.db");
    FrmVerifyRecord w(x.ctx);
    QSignalSpy ended(&w, &FrmVerifyRecord::checkEnded);
    // The expected message is set before load(), because the prompt comes up while the test waits
    // for checkEnded, which is emitted after a failed check too.
    x.p.expectContaining(QStringLiteral("تعذر فحص سجل الوزن:\nملف قاعدة البيانات غير موجود"));
    w.load();
    QVERIFY(ended.wait(60000));
    WB_VERIFY_PROMPTS(x.p);
    QCOMPARE(w.lblSummary->text(), QStringLiteral("لم يكتمل الفحص"));
    QVERIFY(w.cmdStart->isEnabled());
}

void TestVerifyTool::windowControlsNamed() {
    Site x;
    FrmVerifyRecord w(x.ctx);
    QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(w.windowTitle(), QStringLiteral("فحص سجل الوزن"));
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    for (QWidget* c : std::initializer_list<QWidget*>{w.prgCheck, w.lblSummary, w.lstFindings}) {
        QVERIFY(!c->objectName().isEmpty());
        // These controls have no caption that a screen reader could use as a name; Qt takes the
        // name from the label whose buddy is the control. A label that merely stands beside it
        // would not do.
        const auto tied = std::find_if(labels.begin(), labels.end(), [c](QLabel* l) { return l->buddy() == c; });
        QVERIFY2(tied != labels.end(), qPrintable(c->objectName()));
        QCOMPARE(QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name), (*tied)->text());
    }
    for (QPushButton* b : {w.cmdStart, w.cmdCancel, w.cmdClose}) {
        QVERIFY(!b->objectName().isEmpty());
        // Qt leaves the mnemonic ampersand out of a button's accessible name, so this equality
        // also requires captions without one.
        QCOMPARE(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), b->text());
    }
}

QTEST_MAIN(TestVerifyTool)
#include "test_verifytool.moc"
