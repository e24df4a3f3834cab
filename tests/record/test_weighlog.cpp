// The weighing record under the real services: each step writes its entry
// once, in the step's own transaction; an entry that cannot be written undoes
// the step; a change made behind the program is found by the checker and
// refused before a reprint, a void or a reuse; copies keep the chain.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/backup.h"
#include "data/database.h"
#include "record/stationkey.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include "reports/pdftext.h"
#include "reports/ticketprint.h"
#include "review/ticketreview.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"
#include "weighing/second/pendingvehicles.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Drives the real services on one database and compares the entries each step adds, then alters
// rows or entries directly and checks what verifyRecord and the services make of it. Site gives
// all four services the same database, session and prompter, so a ticket made by one can be
// completed, reused or voided by the next; those members come first because the services are
// initialised from them. A test notes lastSeq before a step and reads entriesAfter it, which shows
// exactly what the step added. describe and findings turn entries and check results into strings
// that can be compared whole.
struct Site {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    Clock clock;
    FirstWeighing first{t.db(), s, p};
    Completion second{t.db(), s, p, clock};
    PendingVehicles picker{t.db(), s, p, &clock};
    TicketReview review{t.db(), s, p};

    Site() {
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = QStringLiteral("3");
        s.StationName = QStringLiteral("محطة 1");
        s.ScaleDigits = 6;
        // Questions are answered Yes, so a step is not stopped by a confirmation. A test about the
        // messages themselves uses its own prompter, as checkedBeforeUse does.
        p.allowAny(Prompter::Answer::Yes);
    }
    // With fixed set, the weight is stored in Fixedweight as a standing weight for the car and not
    // as a pending ticket. The result is that of save(), so a test can also expect a refusal.
    bool weighIn(const QString& car, const QString& carW, const QString& makW = QStringLiteral("0"), bool fixed = false,
                 bool typed = false) {
        FirstWeighingEntry e;
        e.carNo = car;
        e.custName = QStringLiteral("عميل");
        e.carW1 = carW;
        // An entered weight that differs from the captured one is recorded as typed. With typed
        // set, 9000 stands against a captured 1, and the entry's flags become 10 instead of 00.
        e.carCaptured = typed ? QStringLiteral("1") : carW;
        e.makW1 = e.makCaptured = makW;
        e.truckWeighed = true;
        e.fixedWeight = fixed;
        e.carDate = e.makDate = QDate::currentDate();
        e.carTime = e.makTime = QTime(8, 0);
        return first.save(e);
    }
    // False means either that the car has no pending ticket or that the completion was refused, so
    // a test of a refusal must first make sure that the ticket exists.
    bool weighOut(const QString& car, const QString& carW) {
        const auto pending = second.load(car);
        if (!pending) return false;
        SecondWeighingEntry e;
        e.ticketId = pending->id;
        e.carNo = car;
        e.carW2 = e.carCaptured = carW;
        e.makW2 = e.makCaptured = QStringLiteral("0");
        e.carDate2 = e.makDate2 = QDate::currentDate();
        e.carTime2 = e.makTime2 = QTime(9, 0);
        return second.save(e, true, nullptr);
    }
    // Entries strictly after seq, oldest first, so passing 0 gives the whole record. The column
    // list comes from the record module so that fromRecord finds the fields it reads.
    QList<record::Entry> entriesAfter(qint64 seq) {
        QList<record::Entry> out;
        QSqlQuery q = t->query(QStringLiteral("select %1 from weighlog where seq > ? order by seq").arg(record::entryColumns()),
                               {seq});
        while (q.next()) out << record::Entry::fromRecord(q.record());
        return out;
    }
    // An empty table gives 0 and not null, which lets the first step of a test be measured like
    // the later ones.
    qint64 lastSeq() { return t->scalar(QStringLiteral("select coalesce(max(seq), 0) from weighlog")).toLongLong(); }
    // Works only while the car is waiting: completion takes the ticket out of Tempweight, so tests
    // fetch the number before weighing out. It gives 0 when there is no such row.
    int pendingId(const QString& car) {
        return t->scalar(QStringLiteral("select ID from Tempweight where Car_No=?"), {car}).toInt();
    }
};

// "kind table ticket car carW makW net typed" of each entry, the ticket as
// "T" when it is the step's own new ticket.
QStringList describe(const QList<record::Entry>& entries, qint64 newTicket) {
    QStringList out;
    // Empty fields become "-" so that every line keeps its eight places. Passing 0 as newTicket
    // turns the "T" off, so that a fixed weight, whose ticket is 0, is still shown as 0. All the
    // values go into one arg() call, which does not look for placeholders inside a value already
    // put in.
    for (const auto& e : entries)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                   .arg(e.kind, e.table.isEmpty() ? QStringLiteral("-") : e.table,
                        e.ticket == newTicket && newTicket ? QStringLiteral("T") : QString::number(e.ticket),
                        e.carNo.isEmpty() ? QStringLiteral("-") : e.carNo, e.carW.isEmpty() ? QStringLiteral("-") : e.carW,
                        e.makW.isEmpty() ? QStringLiteral("-") : e.makW, e.net.isEmpty() ? QStringLiteral("-") : e.net,
                        QString::number(int(e.carTyped)) + QString::number(int(e.makTyped)));
    return out;
}

QStringList findings(Database& db) {
    QStringList out;
    for (const auto& f : record::verifyRecord(db).findings) out << f.line();
    return out;
}

// False covers a program that could not start, ran too long, crashed or reported an error, so a
// tampering case cannot go on with a file that was never changed.
bool sqlite3Cli(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace

class TestWeighLog : public QObject {
    Q_OBJECT
private slots:
    void everyStepWritesItsEntry();
    void anEntryThatCannotBeWrittenUndoesTheStep();
    void theRecordRefusesChange();
    void beginsOverWhatIsThere();
    void tamperingIsFound_data();
    void tamperingIsFound();
    void checkedBeforeUse();
    void aNewKeyIsAnEntry();
    void copiesKeepTheChain();
    void aPrintedTicketCarriesItsEntry();
};

void TestWeighLog::everyStepWritesItsEntry() {
    Site x;
    // Steps in order, each with the entries it must add and nothing else.
    qint64 seq = x.lastSeq();

    QVERIFY(x.weighIn(QStringLiteral("11 أ ب"), QStringLiteral("12500"), QStringLiteral("300")));
    // Kept for the rest of the test: completion, reuse and void all refer to this ticket, and the
    // number stays the same when it moves to weight.
    int t1 = x.pendingId(QStringLiteral("11 أ ب"));
    QStringList got = describe(x.entriesAfter(seq), t1);
    // The first entry of all begins the record and introduces the key.
    QCOMPARE(got.first().section(u' ', 0, 0), QStringLiteral("start"));
    got.removeFirst();
    QCOMPARE(got, QStringList{QStringLiteral("first Tempweight T 11 أ ب 12500 300 - 00")});
    // The mark moves on after every step, so an extra entry would show up in the very step that
    // wrote it.
    seq = x.lastSeq();

    QVERIFY(x.weighIn(QStringLiteral("22"), QStringLiteral("9000"), QStringLiteral("0"), false, true));
    const int t2 = x.pendingId(QStringLiteral("22"));
    QCOMPARE(describe(x.entriesAfter(seq), t2), QStringList{QStringLiteral("first Tempweight T 22 9000 0 - 10")});
    seq = x.lastSeq();

    QVERIFY(x.weighOut(QStringLiteral("11 أ ب"), QStringLiteral("30500")));
    // The net adds the two differences: 30500 - 12500 = 18000 for the car and 300 - 0 = 300 for
    // the other weight, 18300 together. The entry holds the second weights, not the first ones.
    QCOMPARE(describe(x.entriesAfter(seq), t1), QStringList{QStringLiteral("done weight T 11 أ ب 30500 0 18300 00")});
    seq = x.lastSeq();

    QVERIFY(x.weighIn(QStringLiteral("33"), QStringLiteral("7000"), QStringLiteral("0"), true));
    QCOMPARE(describe(x.entriesAfter(seq), 0), QStringList{QStringLiteral("fixed Fixedweight 0 33 7000 0 - 00")});
    seq = x.lastSeq();

    // A fixed weight replaced: the old one removed, the new one stored.
    QVERIFY(x.weighIn(QStringLiteral("33"), QStringLiteral("7100"), QStringLiteral("0"), true));
    // The order is part of the check: the entry for the old weight, 7000, comes before the one for
    // 7100, so the newest entry for the car is the weight now in force.
    QCOMPARE(describe(x.entriesAfter(seq), 0),
             (QStringList{QStringLiteral("removed Fixedweight 0 33 7000 0 - 00"), QStringLiteral("fixed Fixedweight 0 33 7100 0 - 00")}));
    seq = x.lastSeq();

    QVERIFY(x.picker.pick(QStringLiteral("33")));
    const int t3 = x.pendingId(QStringLiteral("33"));
    // Picking a fixed weight makes a pending ticket with its own number, which is why the entry is
    // filed under Tempweight and no longer under Fixedweight.
    QCOMPARE(describe(x.entriesAfter(seq), t3), QStringList{QStringLiteral("fixed-use Tempweight T 33 7100 0 - 00")});
    seq = x.lastSeq();

    QVERIFY(x.picker.remove(QStringLiteral("22")));
    // The removal entry repeats the weights of the row that goes, so the record still holds them
    // afterwards. Its flags read 11, where the first weighing's entry had 10.
    QCOMPARE(describe(x.entriesAfter(seq), t2), QStringList{QStringLiteral("removed Tempweight T 22 9000 0 - 11")});
    seq = x.lastSeq();

    QVERIFY(x.review.search(QString::number(t1)));
    // The second weight of the completed ticket, 30500, becomes the first weight of a new pending
    // one. The entry is filed under the new number, and its detail names the source ticket and
    // which weighing was taken.
    QVERIFY(x.review.reuse(ReusedWeighing::Second));
    const int t4 = x.pendingId(QStringLiteral("11 أ ب"));
    QList<record::Entry> reuse = x.entriesAfter(seq);
    QCOMPARE(describe(reuse, t4), QStringList{QStringLiteral("reuse Tempweight T 11 أ ب 30500 0 - 00")});
    QCOMPARE(reuse.first().detail, QStringLiteral("source=%1;weighing=2").arg(t1));
    seq = x.lastSeq();

    QVERIFY(x.review.search(QString::number(t1)));
    QVERIFY(x.review.voidCurrent());
    // Voiding leaves the row in weight, and its entry repeats the weights and net of the
    // completion.
    QCOMPARE(describe(x.entriesAfter(seq), t1), QStringList{QStringLiteral("void weight T 11 أ ب 30500 0 18300 00")});

    // One chain: gapless, linked, signed by this station, every row held.
    const QList<record::Entry> all = x.entriesAfter(0);
    // Sequence numbers start at 1 and rise by one, and each entry holds the hash of the one
    // before. The first has no predecessor, so its previous hash is empty.
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(all[i].seq, qint64(i + 1));
        QCOMPARE(all[i].prevHash, i == 0 ? QString() : all[i - 1].hash);
        QCOMPARE(all[i].station, QStringLiteral("محطة 1"));
        QCOMPARE(all[i].op, QStringLiteral("admin"));
    }
    const record::VerifyResult r = record::verifyRecord(x.t.db());
    QVERIFY2(r.intact(), qPrintable(findings(x.t.db()).join(u'\n')));
    QCOMPARE(r.keys, qint64(1));
    // A fixed weight is held against its newest entry by its car.
    QCOMPARE(record::rowProblem(x.t.db(), QStringLiteral("Fixedweight"), QStringLiteral("33")), QString());
    // Goes back to 7000, a weight that older entries for this car do hold. It must still be
    // reported, because only the newest entry, with 7100, counts.
    x.t->execute(QStringLiteral("update Fixedweight set Car_W1=7000 where Car_No='33'"));
    QVERIFY(!record::rowProblem(x.t.db(), QStringLiteral("Fixedweight"), QStringLiteral("33")).isEmpty());
}

void TestWeighLog::anEntryThatCannotBeWrittenUndoesTheStep() {
    Site x;
    // Weighed before the trigger is added, so the record has begun and there is a pending ticket
    // for the completion to fail on.
    QVERIFY(x.weighIn(QStringLiteral("A1"), QStringLiteral("10000")));
    const QString before = x.t.snapshot();
    // Makes each insert into weighlog fail as a full disk would, while the tables of tickets can
    // still be written. Only the shared transaction can then undo the ticket.
    x.t.addFailingTrigger(QStringLiteral("wb_full_disk"), QStringLiteral("BEFORE INSERT"), QStringLiteral("weighlog"),
                          QStringLiteral("database or disk is full"));
    // A first weighing and a completion: refused whole, nothing printed, the record unchanged.
    QVERIFY(!x.weighIn(QStringLiteral("B2"), QStringLiteral("11000")));
    QVERIFY(!x.weighOut(QStringLiteral("A1"), QStringLiteral("25000")));
    // The refused weighing must not be left behind as something to print.
    QVERIFY(!x.first.printLast());
    x.t.dropTrigger(QStringLiteral("wb_full_disk"), QStringLiteral("weighlog"));
    QCOMPARE(x.t.snapshot(), before);
    // A step that failed must also have closed its transaction, or the next step would run inside
    // it.
    QVERIFY(!x.t->engineInTransaction());
    QVERIFY(record::verifyRecord(x.t.db()).intact());
}

void TestWeighLog::theRecordRefusesChange() {
    Site x;
    // The update and delete triggers fire for a row, so the tables must hold something; on an
    // empty table the same statements would pass without being refused.
    QVERIFY(x.weighIn(QStringLiteral("A1"), QStringLiteral("10000")));
    // SQLite's INSERT OR REPLACE deletes the replaced row without its delete
    // trigger; the server has no such statement.
    const QStringList replace = {QStringLiteral("insert or replace into weighlog select * from weighlog"),
                                 QStringLiteral("insert or replace into weighkeys select * from weighkeys")};
    // Each statement must throw a DbError. QVERIFY2 returns from the lambda only, so a statement
    // that got through fails the test but the lines after the call still run.
    const auto refusesAll = [&](const QStringList& statements) {
        for (const QString& sql : statements) {
            bool refused = false;
            try {
                x.t->execute(sql);
            } catch (const DbError&) {
                refused = true;
            }
            QVERIFY2(refused, qPrintable(sql));
        }
    };
    refusesAll({QStringLiteral("update weighlog set car_w='1'"), QStringLiteral("delete from weighlog"),
                QStringLiteral("update weighkeys set public_key='00'"), QStringLiteral("delete from weighlog_base")});
    // On a server these are refused as unknown syntax; on SQLite it takes the guards, which is why
    // only that engine is tried again below with the guards removed.
    refusesAll(replace);
    QVERIFY(record::verifyRecord(x.t.db()).intact());
    if (x.t->engine() == Database::Engine::Sqlite) {
        // A file whose record began without the guards gets them at start-up.
        for (const char* t : {"weighlog", "weighkeys"})
            x.t->execute(QStringLiteral("drop trigger %1_no_replace").arg(QLatin1String(t)));
        // Puts the dropped guards back on tables that already hold entries, without disturbing
        // them: the final check still finds the record intact.
        record::ensureWeighLog(x.t.db());
        refusesAll(replace);
    }
    QVERIFY(record::verifyRecord(x.t.db()).intact());
}

void TestWeighLog::beginsOverWhatIsThere() {
    // A bare TestDb is used instead of Site, because the record's tables have to be gone before
    // the record is started.
    TestDb t;
    // A database made before the record existed, with rows an older version wrote.
    for (const char* table : {"weighlog", "weighkeys", "weighlog_base"})
        t->execute(QStringLiteral("drop table %1").arg(QLatin1String(table)));
    QVERIFY(!t->hasTable(QStringLiteral("weighlog")));
    for (int id = 1; id <= 3; ++id)
        t->execute(QStringLiteral("insert into weight (ID, Car_No, Car_W1, Car_W2, Total) values (?, ?, 1000, 3000, 2000)"),
                   {id, QStringLiteral("old %1").arg(id)});
    // Together with the three completed tickets this makes 4 rows, the number expected in the
    // progress, in weighlog_base and in the start entry's detail.
    t->execute(QStringLiteral("insert into Tempweight (ID, Car_No, Car_W1) values (4, 'old 4', 5000)"));
    AppSession s;
    s.CurUserName = QStringLiteral("admin");
    QList<std::pair<qint64, qint64>> steps;
    record::startWeighLog(t.db(), s, [&](qint64 done, qint64 total) { steps << std::pair(done, total); });
    QCOMPARE(steps.last(), (std::pair<qint64, qint64>(4, 4)));
    record::startWeighLog(t.db(), s);  // once only
    QVERIFY(t->hasTable(QStringLiteral("weighlog")));
    // Four old rows but one entry: they are taken into weighlog_base under the single start entry
    // instead of getting an entry each. A second entry here would mean that the repeated start was
    // not ignored.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weighlog")).toInt(), 1);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weighlog_base")).toInt(), 4);
    QVERIFY(t->scalar(QStringLiteral("select detail from weighlog")).toString().startsWith(QStringLiteral("rows=4;")));
    QVERIFY(record::verifyRecord(t.db()).intact());
    // An old row changed afterwards is named like any other.
    t->execute(QStringLiteral("update weight set Car_W2=3100 where ID=2"));
    // Entry 1 is the start entry, the only one that answers for old rows, so the finding names it.
    QCOMPARE(findings(t.db()), QStringList{QStringLiteral("weight 2: differs from entry 1")});
}

// The placeholders are filled by tamperingIsFound: %1 and %2 are the completed ticket and its
// entry, %3 and %4 the pending ticket and its entry, %5 the fixed weight's entry and %6 the last
// entry.
void TestWeighLog::tamperingIsFound_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("finding");
    // Made with the sqlite3 program, as a person with the file would; the
    // record's triggers are dropped first where they stand in the way.
    const QString noTriggers = QStringLiteral("drop trigger weighlog_no_update; drop trigger weighlog_no_delete; ");
    QTest::newRow("weight") << QStringLiteral("update weight set Car_W2=Car_W2+10 where Car_No='W1'")
                            << QStringLiteral("weight %1: differs from entry %2");
    QTest::newRow("Tempweight") << QStringLiteral("update Tempweight set Car_W1=Car_W1-100 where Car_No='P1'")
                                << QStringLiteral("Tempweight %3: differs from entry %4");
    // A fixed weight is named by its car number, F1, because its entries carry ticket 0 and could
    // not be told apart by number.
    QTest::newRow("Fixedweight") << QStringLiteral("update Fixedweight set Car_W1=1 where Car_No='F1'")
                                 << QStringLiteral("Fixedweight F1: differs from entry %5");
    QTest::newRow("row deleted") << QStringLiteral("delete from weight where Car_No='W1'")
                                 << QStringLiteral("weight %1: missing, though entry %2 holds it");
    QTest::newRow("row added") << QStringLiteral("insert into weight (ID, Car_No) values (900, 'forged')")
                               << QStringLiteral("weight 900: in no entry of the record");
    QTest::newRow("entry changed") << noTriggers + QStringLiteral("update weighlog set car_w='1' where seq=%2")
                                   << QStringLiteral("entry %2: changed after it was written (its hash does not match)");
    // Only a marker; the real statement needs the hash of an entry that the test has yet to write.
    QTest::newRow("entry forged") << QStringLiteral("forge the last entry")
                                  << QStringLiteral("entry %6: bad signature (not signed by its station's key)");
    QTest::newRow("entry deleted") << noTriggers + QStringLiteral("delete from weighlog where seq=%4")
                                   << QStringLiteral("entry %4: missing (deleted)");
}

void TestWeighLog::tamperingIsFound() {
    QFETCH(QString, sql);
    QFETCH(QString, finding);
    if (TestDb::onServer()) QSKIP("the sqlite3 program works on files");
    Site x;
    QVERIFY(x.weighIn(QStringLiteral("W1"), QStringLiteral("8000")));
    // Read before the completion, which takes the row out of Tempweight. The same number then
    // names the ticket in weight.
    const int w1 = x.pendingId(QStringLiteral("W1"));
    QVERIFY(x.weighOut(QStringLiteral("W1"), QStringLiteral("20000")));
    const qint64 doneSeq = x.lastSeq();
    QVERIFY(x.weighIn(QStringLiteral("P1"), QStringLiteral("9000")));
    const int p1 = x.pendingId(QStringLiteral("P1"));
    const qint64 pendingSeq = x.lastSeq();
    QVERIFY(x.weighIn(QStringLiteral("F1"), QStringLiteral("7000"), QStringLiteral("0"), true));
    const qint64 fixedSeq = x.lastSeq();
    // Gives the entries under test a successor, so that a deleted one leaves a gap. It is also the
    // entry that the forging case changes, having none after it to hold its old hash.
    QVERIFY(x.weighIn(QStringLiteral("Z9"), QStringLiteral("6000")));  // an entry after them all
    QVERIFY(record::verifyRecord(x.t.db()).intact());

    const qint64 lastSeq = x.lastSeq();
    const auto fill = [&](QString s) {
        // The order must match the placeholder numbers, the first value being %1. The values were
        // all read before the file is changed, so a deleted entry still has its number in the
        // expected text.
        const qint64 values[] = {w1, doneSeq, p1, pendingSeq, fixedSeq, lastSeq};
        // In "%%1" only the "%1" is replaced and the first percent sign stays, so i = 0 gives "%1"
        // and i = 5 gives "%6".
        for (int i = 0; i < 6; ++i) s.replace(QStringLiteral("%%1").arg(i + 1), QString::number(values[i]));
        return s;
    };
    // Changes the contents and makes the hash fit them again, leaving the old signature. The hash
    // check then has nothing to report, and the signature alone shows the forgery.
    if (sql == u"forge the last entry") {
        // A new weight, its hash made again by the documented encoding: only the key is missing.
        record::Entry e = x.entriesAfter(lastSeq - 1).first();
        e.carW = QStringLiteral("5000");
        sql = QStringLiteral("drop trigger weighlog_no_update; update weighlog set car_w='5000', hash='%1' where seq=%2")
                  .arg(e.computedHash())
                  .arg(lastSeq);
    }
    QVERIFY(sqlite3Cli(x.t.file(), fill(sql)));
    const QStringList found = findings(x.t.db());
    // Only the first finding is compared, since one change can lead to others. value(0) gives an
    // empty string when nothing was found, so the case fails with a message instead of reading
    // past the list.
    QVERIFY2(found.value(0) == fill(finding), qPrintable(found.join(u'\n')));
}

void TestWeighLog::checkedBeforeUse() {
    Site x;
    QVERIFY(x.weighIn(QStringLiteral("W1"), QStringLiteral("8000")));
    const int id = x.pendingId(QStringLiteral("W1"));
    QVERIFY(x.weighOut(QStringLiteral("W1"), QStringLiteral("20000")));
    // The total is changed along with the weight, 21000 - 8000 = 13000, so the row agrees with
    // itself and only its entry in the record contradicts it.
    x.t->execute(QStringLiteral("update weight set Car_W2=21000, Total=13000 where ID=?"), {id});
    const qint64 seq = x.lastSeq();

    // A separate prompter without the general Yes, so that each message has to be expected by
    // name.
    ScriptedPrompter p;
    TicketReview review(x.t.db(), x.s, p);
    QVERIFY(review.search(QString::number(id)));
    p.expect(record::mismatchMessage());
    QVERIFY(!review.print());
    QVERIFY(review.ticketPrint().Crpt().lastResult().pdfFile.isEmpty());
    // Voiding asks for confirmation before the row is compared with its entry, so two prompts come
    // here, where printing and reuse give one.
    p.expect(QStringLiteral("هل انت متاكد؟"), Prompter::Answer::Yes).expect(record::mismatchMessage());
    QVERIFY(!review.voidCurrent());
    p.expect(record::mismatchMessage());
    QVERIFY(!review.reuse(ReusedWeighing::First));
    WB_VERIFY_PROMPTS(p);
    // Nothing changed but the three findings, each recorded.
    QCOMPARE(x.t->scalar(QStringLiteral("select del from weight where ID=?"), {id}).toInt(), 0);
    QCOMPARE(x.t->scalar(QStringLiteral("select count(*) from Tempweight")).toInt(), 0);
    const QList<record::Entry> found = x.entriesAfter(seq);
    QCOMPARE(found.size(), 3);
    for (const auto& e : found) {
        QCOMPARE(e.kind, record::kind::Mismatch);
        QCOMPARE(e.ticket, qint64(id));
    }

    // A first weight changed behind the program does not pass into a completed ticket.
    QVERIFY(x.weighIn(QStringLiteral("P1"), QStringLiteral("9000")));
    // With 8000 the completion would give a net of 12000 where the true first weight gives 11000.
    // The refusal leaves the ticket waiting in Tempweight.
    x.t->execute(QStringLiteral("update Tempweight set Car_W1=8000 where Car_No='P1'"));
    QVERIFY(!x.weighOut(QStringLiteral("P1"), QStringLiteral("20000")));
    QCOMPARE(x.t->scalar(QStringLiteral("select count(*) from Tempweight where Car_No='P1'")).toInt(), 1);
}

void TestWeighLog::aNewKeyIsAnEntry() {
    Site x;
    QVERIFY(x.weighIn(QStringLiteral("A1"), QStringLiteral("10000")));
    const QString keyFile = QDir(x.t.dir()).filePath(QStringLiteral("stationkey"));
    // The first weighing has made the key by now, in the station's program folder. That is why a
    // session with another folder, below, signs with another key.
    QVERIFY(QFileInfo::exists(keyFile));
    // Another station (its own program folder) on the same database.
    QTemporaryDir other;
    // Copied from the first session, so the two stations differ only in folder and name and work
    // as the same user.
    AppSession s2 = x.s;
    s2.AppDir = other.path();
    s2.StationName = QStringLiteral("محطة 2");
    ScriptedPrompter p2;
    p2.allowAny(Prompter::Answer::Yes);
    FirstWeighing first2(x.t.db(), s2, p2);
    FirstWeighingEntry e;
    e.carNo = QStringLiteral("B2");
    e.carW1 = e.carCaptured = QStringLiteral("9000");
    e.makW1 = e.makCaptured = QStringLiteral("0");
    e.truckWeighed = true;
    e.carDate = e.makDate = QDate::currentDate();
    e.carTime = e.makTime = QTime(8, 0);
    const qint64 seq = x.lastSeq();
    QVERIFY(first2.save(e));
    const QList<record::Entry> added = x.entriesAfter(seq);
    // One weighing adds two entries here: the first introduces the new public key and the second
    // is the weighing. They come in that order, and both carry the same key ID, so the key is in
    // the record before a weighing relies on it.
    QCOMPARE(added.size(), 2);
    QCOMPARE(added[0].kind, record::kind::Key);
    QCOMPARE(added[0].station, QStringLiteral("محطة 2"));
    QCOMPARE(added[0].detail,
             QStringLiteral("public-key=") + record::StationKey::of(other.path()).publicHex());
    QCOMPARE(added[1].keyId, added[0].keyId);
    const record::VerifyResult r = record::verifyRecord(x.t.db());
    QVERIFY(r.intact());
    QCOMPARE(r.keys, qint64(2));
}

void TestWeighLog::copiesKeepTheChain() {
    if (TestDb::onServer()) QSKIP("the file's backup and restore");
    Site x;
    QVERIFY(x.weighIn(QStringLiteral("A1"), QStringLiteral("10000")));
    QVERIFY(x.weighOut(QStringLiteral("A1"), QStringLiteral("25000")));
    // Leaves a ticket waiting, so the copies hold rows in both weight and Tempweight.
    QVERIFY(x.weighIn(QStringLiteral("B2"), QStringLiteral("9000")));
    QTemporaryDir dir;
    const QString copy = backupDatabase(x.t.db(), dir.path(), QDateTime::currentDateTime());
    const QString restored = QDir(dir.path()).filePath(QStringLiteral("restored.db"));
    // restoreBackup gives an error text, so the empty string means that it worked.
    QCOMPARE(restoreBackup(copy, restored, false), QString());
    for (const QString& file : {copy, restored}) {
        auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=%1").arg(file), QString());
        const record::VerifyResult r = record::verifyRecord(*db);
        // The number of entries is compared as well, because a copy that ended early could still
        // link up correctly as far as it went.
        QVERIFY2(r.intact() && r.entries == x.lastSeq(), qPrintable(file));
    }
}

void TestWeighLog::aPrintedTicketCarriesItsEntry() {
    Site x;
    x.t.installPdfReports();
    QVERIFY(x.weighIn(QStringLiteral("12 أ ب ج"), QStringLiteral("12500"), QStringLiteral("300")));
    const int id = x.pendingId(QStringLiteral("12 أ ب ج"));
    QVERIFY(x.weighOut(QStringLiteral("12 أ ب ج"), QStringLiteral("30500")));
    TicketPrint print(x.t.db(), x.s, x.p);
    QVERIFY(print.printSecondWeighing(QStringLiteral("weight"), id));
    const QString pdf = print.Crpt().lastResult().pdfFile;
    QVERIFY(!pdf.isEmpty());
    // What anyone with a scanner and the station's public key can check.
    const QStringList codes = test::qrCodesIn(pdf);
    QCOMPARE(codes.size(), 1);
    const auto e = record::Entry::fromCode(codes.first().toUtf8());
    QVERIFY(e.has_value());
    // The signature covers the bytes of the hash, not its hexadecimal text, so the hash is decoded
    // from hex and the signature from base64 before they are compared.
    QVERIFY(record::StationKey::verify(record::StationKey::of(x.s.AppDir).publicKey(), QByteArray::fromHex(e->hash.toLatin1()),
                                       QByteArray::fromBase64(e->sig.toLatin1())));
    // lastSeq is read after printing, so this also shows that printing added no entry and that the
    // code belongs to the completion, not to the first weighing.
    QCOMPARE(e->seq, x.lastSeq());
    QCOMPARE(e->hash, x.t->scalar(QStringLiteral("select hash from weighlog where seq=?"), {e->seq}).toString());
    QCOMPARE(e->station, QStringLiteral("محطة 1"));
    QCOMPARE(e->ticket, qint64(id));
    QCOMPARE(e->carNo, QStringLiteral("12 أ ب ج"));
    QCOMPARE(e->carW, QStringLiteral("30500"));
    QCOMPARE(e->net, QStringLiteral("18300"));
    // The entry's number must also stand in the text of the ticket, where it can be read without a
    // scanner.
    QVERIFY(test::pdfText(pdf).contains(QString::number(e->seq)));
    // One character changed on the paper no longer checks.
    record::Entry forged = *e;
    // Changes 18300 to 18800 and computes the hash again, as a checker would from the altered
    // paper. The new hash no longer fits the signature made for the old one.
    forged.net = QStringLiteral("18800");
    QVERIFY(!record::StationKey::verify(record::StationKey::of(x.s.AppDir).publicKey(),
                                        QByteArray::fromHex(forged.computedHash().toLatin1()),
                                        QByteArray::fromBase64(forged.sig.toLatin1())));
}

QTEST_MAIN(TestWeighLog)
#include "test_weighlog.moc"
