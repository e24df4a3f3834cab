// The configuration and calibration counters: one rise per saved change of
// their kind, an entry of the weighing record per setting, a table that
// refuses going down, the checker holding them against the record, and a
// restore or a move to the server that keeps them.
#include "common/appsession.h"
#include "data/backup.h"
#include "data/database.h"
#include "data/serverdb.h"
#include "record/counters.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include "support/testdb.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace wb;
using wb::test::TestDb;

namespace {

// A station on its own test database with the weighing record already started. Starting it writes
// entry 1 and creates the counters table, so the first setting change of a test becomes entry 2.
struct Site {
    TestDb t;
    AppSession s;
    Site() {
        s.AppDir = t.dir();
        s.CurUserName = QStringLiteral("admin");
        s.StationName = QStringLiteral("محطة 1");
        record::startWeighLog(t.db(), s);
    }
    // max() over an empty table is null; coalesce turns that into 0, which lies before the first
    // entry.
    qint64 lastSeq() { return t->scalar(QStringLiteral("select coalesce(max(seq), 0) from weighlog")).toLongLong(); }
};

// "kind: detail" of the entries after seq.
QStringList entriesAfter(Database& db, qint64 seq) {
    // The bound is exclusive: passing lastSeq() taken before an action returns just what the
    // action wrote, in order.
    QStringList out;
    for (QSqlQuery q = db.query(QStringLiteral("select kind, detail from weighlog where seq > ? order by seq"), {seq}); q.next();)
        out << q.value(0).toString() + QStringLiteral(": ") + q.value(1).toString();
    return out;
}

// The checker's findings as text, used both for exact comparison and as the message when a test
// expects none.
QStringList findings(Database& db) {
    QStringList out;
    for (const auto& f : record::verifyRecord(db).findings) out << f.line();
    return out;
}

// The fields are name, old value, new value and whether the setting belongs to calibration. The
// flag picks the counter: true raises calibration, false raises configuration.
const record::SettingChange kMarker{QStringLiteral("BeforeWeight"), QStringLiteral("GS,"), QStringLiteral("ST,"), true};
const record::SettingChange kDigits{QStringLiteral("DIGICOUNT"), QStringLiteral("6"), QStringLiteral("7"), true};
const record::SettingChange kPort{QStringLiteral("port"), QStringLiteral("1"), QStringLiteral("2"), false};

// Takes away the table's own protection so that a test can tamper with the counters and see
// whether the checker notices. The two database kinds guard the table with different sets of
// triggers, hence the two lists.
void dropCounterTriggers(TestDb& t) {
    const QStringList names = TestDb::onServer() ? QStringList{QStringLiteral("sealcounters_only_up"), QStringLiteral("sealcounters_no_truncate")}
                                                 : QStringList{QStringLiteral("sealcounters_only_up"), QStringLiteral("sealcounters_no_delete"),
                                                               QStringLiteral("sealcounters_no_replace")};
    for (const QString& n : names) t.dropTrigger(n, QStringLiteral("sealcounters"));
}
}  // namespace

// Lets the list travel through the test table as a QVariant. The macro must stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<wb::record::SettingChange>)

class TestCounters : public QObject {
    Q_OBJECT
private slots:
    void oneRisePerSave_data();
    void oneRisePerSave();
    void stationsShareTheCounters();
    void theTableRefusesGoingDown();
    void theCheckHoldsThemToTheRecord_data();
    void theCheckHoldsThemToTheRecord();
    void anOlderDatabaseGetsTheTable();
    void aRestoreNeverLowersThem();
    void theMoveToTheServerKeepsThem();
};

void TestCounters::oneRisePerSave_data() {
    QTest::addColumn<QList<record::SettingChange>>("changes");
    QTest::addColumn<qint64>("configuration");
    QTest::addColumn<qint64>("calibration");
    QTest::addColumn<QStringList>("entries");
    // An empty save raises nothing and writes no entry.
    QTest::newRow("nothing changed") << QList<record::SettingChange>{} << qint64(0) << qint64(0) << QStringList{};
    QTest::newRow("a marker") << QList{kMarker} << qint64(0) << qint64(1)
                              << QStringList{QStringLiteral("setting: BeforeWeight: GS, -> ST,; calibration 1")};
    QTest::newRow("the port") << QList{kPort} << qint64(1) << qint64(0)
                              << QStringList{QStringLiteral("setting: port: 1 -> 2; configuration 1")};
    // Three settings give three entries in the order of the changes, but each counter rises only
    // once: both calibration settings carry the same "calibration 1".
    QTest::newRow("both kinds, three settings")
        << QList{kMarker, kPort, kDigits} << qint64(1) << qint64(1)
        << QStringList{QStringLiteral("setting: BeforeWeight: GS, -> ST,; calibration 1"),
                       QStringLiteral("setting: port: 1 -> 2; configuration 1"),
                       QStringLiteral("setting: DIGICOUNT: 6 -> 7; calibration 1")};
}

void TestCounters::oneRisePerSave() {
    QFETCH(QList<record::SettingChange>, changes);
    QFETCH(qint64, configuration);
    QFETCH(qint64, calibration);
    QFETCH(QStringList, entries);
    Site x;
    // Taken after the Site is built, so its start entry is not compared.
    const qint64 seq = x.lastSeq();
    const record::SealCounters now = record::recordSettingChanges(x.t.db(), x.s, changes);
    QCOMPARE(now, (record::SealCounters{configuration, calibration}));
    // The returned figures must be the stored ones, not just a calculation in memory.
    QCOMPARE(record::readCounters(x.t.db()), now);
    QCOMPARE(entriesAfter(x.t.db(), seq), entries);
    // The next save of the same kinds rises once more.
    const record::SealCounters next = record::recordSettingChanges(x.t.db(), x.s, changes);
    // Counters start at 0 and rise by 0 or 1 per save, so a second identical save doubles them:
    // {1, 0} becomes {2, 0}, and a kind that did not change stays at 0.
    QCOMPARE(next, (record::SealCounters{2 * configuration, 2 * calibration}));
    QVERIFY2(record::verifyRecord(x.t.db()).intact(), qPrintable(findings(x.t.db()).join(u'\n')));
}

void TestCounters::stationsShareTheCounters() {
    Site x;
    // A second connection to the same database stands for another station.
    const auto other = x.t.openAnother();
    AppSession s2 = x.s;
    s2.StationName = QStringLiteral("محطة 2");
    // Followed as configuration, calibration: this save gives 0, 1, the next 1, 2 and the last 2,
    // 2. A station that counted from its own remembered figure instead of the stored one would end
    // lower.
    record::recordSettingChanges(x.t.db(), x.s, {kMarker});
    record::recordSettingChanges(*other, s2, {kDigits, kPort});
    record::recordSettingChanges(x.t.db(), x.s, {kPort});
    QCOMPARE(record::readCounters(*other), (record::SealCounters{2, 2}));
    QVERIFY2(record::verifyRecord(*other).intact(), qPrintable(findings(*other).join(u'\n')));
}

void TestCounters::theTableRefusesGoingDown() {
    Site x;
    record::recordSettingChanges(x.t.db(), x.s, {kMarker, kPort});
    record::recordSettingChanges(x.t.db(), x.s, {kMarker});
    // Besides plain lowering, the list tries the indirect ways to lose a figure: renaming a row,
    // deleting it, or inserting a second row for the same counter.
    QStringList refused = {QStringLiteral("update sealcounters set value = 0 where name = 'calibration'"),
                           QStringLiteral("update sealcounters set value = value - 1"),
                           QStringLiteral("update sealcounters set name = 'calibration' where name = 'configuration'"),
                           QStringLiteral("delete from sealcounters"),
                           QStringLiteral("delete from sealcounters where name = 'configuration'"),
                           QStringLiteral("insert into sealcounters (name, value) values ('calibration', 0)")};
    // Each database has one more way round row deletion. Truncate does not fire row triggers on
    // the server, and SQLite's insert or replace removes the old row without firing delete
    // triggers unless recursive triggers are on.
    if (TestDb::onServer()) refused << QStringLiteral("truncate sealcounters");
    else refused << QStringLiteral("insert or replace into sealcounters (name, value) values ('calibration', 0)");
    for (const QString& sql : refused) {
        bool threw = false;
        try {
            x.t->execute(sql);
        } catch (const DbError&) {
            threw = true;
        }
        QVERIFY2(threw, qPrintable(sql));
        // Checked after each statement, so one that threw but still changed a figure would be
        // named by its own step.
        QCOMPARE(record::readCounters(x.t.db()), (record::SealCounters{1, 2}));
    }
    QVERIFY(record::verifyRecord(x.t.db()).intact());
}

void TestCounters::theCheckHoldsThemToTheRecord_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("dropTriggers");
    QTest::addColumn<QStringList>("found");
    // The entry numbers come from the saves in the test below: entry 3 is the port, which raised
    // configuration to 1, and entry 4 is the digit count, which raised calibration to 2. Lowering
    // needs the triggers gone first.
    QTest::newRow("reset") << "update sealcounters set value = 0" << true
                           << QStringList{QStringLiteral("configuration counter: 0, though entry 3 raised it to 1"),
                                          QStringLiteral("calibration counter: 0, though entry 4 raised it to 2")};
    QTest::newRow("lowered") << "update sealcounters set value = 1 where name = 'calibration'" << true
                             << QStringList{QStringLiteral("calibration counter: 1, though entry 4 raised it to 2")};
    // A missing row counts as 0, so deleting the rows gives the same findings as resetting them.
    QTest::newRow("rows deleted") << "delete from sealcounters" << true
                                  << QStringList{QStringLiteral("configuration counter: 0, though entry 3 raised it to 1"),
                                                 QStringLiteral("calibration counter: 0, though entry 4 raised it to 2")};
    // The triggers allow a rise, so they stay in place. Only the record shows that it is
    // unexplained: 1 + 5 = 6, while the last configuration entry says 1.
    QTest::newRow("raised without an entry") << "update sealcounters set value = value + 5 where name = 'configuration'" << false
                                             << QStringList{QStringLiteral("configuration counter: 6, though entry 3 raised it to 1")};
    // Dropping the table is not a row change, so the triggers do not prevent it; the checker then
    // reads both counters as 0.
    QTest::newRow("table dropped") << "drop table sealcounters" << false
                                   << QStringList{QStringLiteral("configuration counter: 0, though entry 3 raised it to 1"),
                                                  QStringLiteral("calibration counter: 0, though entry 4 raised it to 2")};
}

void TestCounters::theCheckHoldsThemToTheRecord() {
    QFETCH(QString, sql);
    QFETCH(bool, dropTriggers);
    QFETCH(QStringList, found);
    Site x;
    // The expected findings name entries by number, so the record must hold exactly the start
    // entry here.
    QCOMPARE(x.lastSeq(), qint64(1));
    record::recordSettingChanges(x.t.db(), x.s, {kMarker, kPort});  // entries 2 and 3
    record::recordSettingChanges(x.t.db(), x.s, {kDigits});         // entry 4
    // The record must be intact before the tampering, or the findings below could have another
    // cause.
    QVERIFY(record::verifyRecord(x.t.db()).intact());
    if (dropTriggers) dropCounterTriggers(x.t);
    x.t->execute(sql);
    QCOMPARE(findings(x.t.db()), found);
    // The same in Arabic for the check's window.
    for (const auto& f : record::verifyRecord(x.t.db()).findings)
        QVERIFY(f.arabicLine().startsWith(QStringLiteral("عداد")));
}

void TestCounters::anOlderDatabaseGetsTheTable() {
    Site x;
    // Imitates a database made before the counters existed: the record is there, the table is not.
    x.t->execute(QStringLiteral("drop table sealcounters"));
    // A missing table reads as zeros instead of throwing.
    QCOMPARE(record::readCounters(x.t.db()), record::SealCounters{});
    // Starting the record again on the existing database adds the missing table, and counting
    // begins from 0.
    record::startWeighLog(x.t.db(), x.s);
    QVERIFY(x.t->hasTable(QStringLiteral("sealcounters")));
    record::recordSettingChanges(x.t.db(), x.s, {kPort});
    QCOMPARE(record::readCounters(x.t.db()), (record::SealCounters{1, 0}));
    QVERIFY(record::verifyRecord(x.t.db()).intact());
}

void TestCounters::aRestoreNeverLowersThem() {
    if (TestDb::onServer()) QSKIP("the file's backup and restore");
    Site x;
    record::recordSettingChanges(x.t.db(), x.s, {kMarker});
    QTemporaryDir dir;
    // The backup is taken at configuration 0, calibration 1, with two entries in its record: the
    // start and the marker.
    const QString older = backupDatabase(x.t.db(), dir.path(), QDateTime::currentDateTime().addSecs(-60));
    // These two saves take the live file to 1, 2 and then 2, 2, so both of its counters are ahead
    // of the copy's.
    record::recordSettingChanges(x.t.db(), x.s, {kMarker, kPort});
    record::recordSettingChanges(x.t.db(), x.s, {kPort});
    QCOMPARE(record::readCounters(x.t.db()), (record::SealCounters{2, 2}));
    // The restore replaces the file itself, so this test's connection must be closed first.
    x.t.closeConnection();

    // The older copy held configuration 0 and calibration 1: both continue from the replaced file's figures.
    QString note;
    // An empty return value means success; what the user should be told comes separately in the
    // note.
    QCOMPARE(record::restoreKeepingCounters(older, x.t.file(), true, x.s, &note), QString());
    QCOMPARE(note, QStringLiteral("النسخة المستعادة أقدم من قاعدة البيانات التى حلت محلها، فيستمر عداد تعديل الإعدادات "
                                  "من 2 وعداد المعايرة من 2 (كانا فى النسخة 0 و 1)"));
    {
        auto db = Database::open(x.t.conStr(), x.t.dir());
        QCOMPARE(record::readCounters(*db), (record::SealCounters{2, 2}));
        // The copy ended at entry 2, so the restore entry is the only one after it. It records
        // both the copy's figures and those carried over, which explains the jump from 0, 1 to 2,
        // 2 to the checker.
        QCOMPARE(entriesAfter(*db, 2),
                 QStringList{QStringLiteral("restore: backup=%1; the copy held configuration 0, calibration 1; "
                                            "configuration 2; calibration 2")
                                 .arg(QFileInfo(older).fileName())});
        QVERIFY2(record::verifyRecord(*db).intact(), qPrintable(findings(*db).join(u'\n')));
        QCOMPARE(record::kindName(record::kind::Restore), QStringLiteral("استعادة نسخة احتياطية"));
    }

    // A copy that is not older keeps its own figures, and says nothing.
    QString same;
    {
        auto db = Database::open(x.t.conStr(), x.t.dir());
        // Made from the current database, so its counters equal those of the file it will replace.
        // The scope closes the connection before that happens.
        same = backupDatabase(*db, dir.path(), QDateTime::currentDateTime());
    }
    QCOMPARE(record::restoreKeepingCounters(same, x.t.file(), true, x.s, &note), QString());
    // The note still held the first restore's text, so the call must also clear it.
    QCOMPARE(note, QString());

    // The program restores the same way and says so.
    QProcess p;
    // Run from the test's own directory, so the restore program must be built there. It restores
    // the older copy once more, over a file that stands at 2, 2.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-restore"),
            {older, x.t.file(), QStringLiteral("--force")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("فيستمر عداد تعديل الإعدادات من 2 وعداد المعايرة من 2")), qPrintable(out));
    auto db = Database::open(x.t.conStr(), x.t.dir());
    QCOMPARE(record::readCounters(*db), (record::SealCounters{2, 2}));
    QVERIFY2(record::verifyRecord(*db).intact(), qPrintable(findings(*db).join(u'\n')));

    // A database whose counters cannot be read is still replaced, and the note says so.
    const QString damaged = QDir(dir.path()).filePath(QStringLiteral("damaged.db"));
    QVERIFY(QFile::copy(x.t.file(), damaged));
    {
        auto bad = Database::open(QStringLiteral("Driver=QSQLITE;Database=%1").arg(damaged), QString());
        bad->execute(QStringLiteral("drop table sealcounters"));
        // A table without the expected columns makes the reading fail, unlike a missing table,
        // which would simply read as zeros.
        bad->execute(QStringLiteral("create table sealcounters (other text)"));
    }
    // The unreadable counters do not stop the restore: it succeeds, and the figures stay those of
    // the copy.
    QCOMPARE(record::restoreKeepingCounters(older, damaged, true, x.s, &note), QString());
    QCOMPARE(note, QStringLiteral("تعذرت قراءة عدادات قاعدة البيانات التى حلت محلها النسخة، فتبقى العدادات كما فى النسخة"));
}

void TestCounters::theMoveToTheServerKeepsThem() {
    // Needs a run on a database file and, besides it, a PostgreSQL server named by the environment
    // variable; otherwise the test is skipped.
    if (TestDb::onServer() || qEnvironmentVariableIsEmpty("WB_TEST_PG")) QSKIP("a file moved to a PostgreSQL server (WB_TEST_PG)");
    Site x;
    record::recordSettingChanges(x.t.db(), x.s, {kMarker, kPort});
    record::recordSettingChanges(x.t.db(), x.s, {kDigits});
    x.t.closeConnection();
    wb::test::ServerScratch server;
    const MigrationResult r = migrateToServer(x.t.file(), server.conStr());
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // One row per counter, so both must have been moved.
    QVERIFY(r.report.contains(QStringLiteral("sealcounters: 2 rows")));
    auto db = Database::open(server.conStr(), QString());
    QCOMPARE(record::readCounters(*db), (record::SealCounters{1, 2}));
    // The record moves along with the counters, and its entries must still account for 1 and 2 on
    // the server.
    QVERIFY2(record::verifyRecord(*db).intact(), qPrintable(findings(*db).join(u'\n')));
    bool refused = false;
    try {
        // The moved table must be guarded as well: copying the rows without the server's triggers
        // would let this update through.
        db->execute(QStringLiteral("update sealcounters set value = 0"));
    } catch (const DbError&) {
        refused = true;
    }
    QVERIFY(refused);
}

QTEST_GUILESS_MAIN(TestCounters)
#include "test_counters.moc"
