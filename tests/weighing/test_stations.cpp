// Several stations on one database at once, each its own process on its own
// connection: four weigh and complete while a fifth prints; eight mix every
// kind of save on the same few cars; and (server only) stations saving while
// their server connections are killed.
#include "record/verify.h"
#include "data/auditlog.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <cmath>

using namespace wb;
using wb::test::TestDb;

class TestStations : public QObject {
    Q_OBJECT
private slots:
    void fourStationsAndAPrinter();
    void eightStationsOnFewCars();
    void backendsKilledWhileSaving();
};

namespace {
// A program folder of one station: the layouts, and settings.ini sending its
// prints to PDF files of its own.
QString stationFolder(const TestDb& t, const QString& name) {
    const QString dir = QDir(t.dir()).filePath(name);
    QDir().mkpath(dir + QStringLiteral("/layouts"));
    const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
    for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
        QFile::copy(src.filePath(f), dir + QStringLiteral("/layouts/") + f);
    QFile ini(dir + QStringLiteral("/settings.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[provider]\nconstring=%1\n[report]\ndestination=pdf\npdfdir=out\n").arg(t.conStr()).toUtf8());
    return dir;
}

QString stationProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/wb-station"); }

// Station processes started in folders of their own.
struct Stations {
    QList<QProcess*> processes;
    QStringList folders;
    ~Stations() { qDeleteAll(processes); }
    bool start(const TestDb& t, const QString& target, const QString& name, const QStringList& args) {
        folders << stationFolder(t, name);
        auto* p = new QProcess;
        processes << p;
        p->start(stationProgram(), QStringList{target, folders.last()} + args);
        return p->waitForStarted();
    }
    void stop() const {
        for (const QString& f : folders) QFile(QDir(f).filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
    }
    // Every station finished and exited 0; their summaries, or why not.
    QString finish(QStringList* summaries) {
        QString problems;
        for (int i = 0; i < processes.size(); ++i) {
            QProcess* p = processes[i];
            if (!p->waitForFinished(5 * 60 * 1000)) p->kill();
            const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                problems += QStringLiteral("station %1 failed: %2\n").arg(i).arg(QString::fromUtf8(p->readAllStandardError()));
            *summaries << out;
        }
        return problems;
    }
};

// The lines of the stations' saved.log files, each split at its tabs.
QList<QStringList> savedLog(const QStringList& folders) {
    QList<QStringList> lines;
    for (const QString& dir : folders) {
        QFile f(QDir(dir).filePath(QStringLiteral("saved.log")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty()) lines << QString::fromUtf8(l).split(u'\t');
    }
    return lines;
}

bool same(double a, double b) { return std::fabs(a - b) < 1e-6; }

// What the stations were told was saved, compared with the database as a
// fresh connection reads it; one line per problem found.
QStringList checkSaved(Database& db, const QList<QStringList>& log, QHash<QString, int>* done) {
    QStringList problems;
    const auto rows = [&](const QString& sql, const QVariantList& params = {}) {
        QList<QVariantList> out;
        for (QSqlQuery q = db.query(sql, params); q.next();) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i) r << q.value(i);
            out << r;
        }
        return out;
    };
    for (const auto& r : rows(QStringLiteral("select car_no, count(*) from tempweight group by car_no having count(*) > 1")))
        problems << QStringLiteral("car %1 has %2 pending tickets").arg(r[0].toString()).arg(r[1].toInt());
    for (const auto& r : rows(QStringLiteral("select car_no, count(*) from fixedweight group by car_no having count(*) > 1")))
        problems << QStringLiteral("car %1 has %2 fixed weights").arg(r[0].toString()).arg(r[1].toInt());
    for (const auto& r : rows(QStringLiteral("select id, count(*) from (select id from weight union all select id from "
                                             "tempweight) x group by id having count(*) > 1")))
        problems << QStringLiteral("ticket %1 stored %2 times").arg(r[0].toInt()).arg(r[1].toInt());
    // Every completed ticket's nets are those of its own weights.
    QHash<int, QVariantList> completed;
    for (const auto& r : rows(QStringLiteral("select id, car_no, car_w1, car_w2, car_net, mak_w1, mak_w2, mak_net, total, del "
                                             "from weight"))) {
        completed.insert(r[0].toInt(), r);
        const double carNet = std::fabs(r[3].toDouble() - r[2].toDouble());
        const double makNet = std::fabs(r[6].toDouble() - r[5].toDouble());
        if (!same(r[4].toDouble(), carNet) || !same(r[7].toDouble(), makNet) || !same(r[8].toDouble(), carNet + makNet))
            problems << QStringLiteral("ticket %1: weights %2→%3, %4→%5 stored with nets %6, %7, total %8")
                            .arg(r[0].toInt())
                            .arg(r[2].toString(), r[3].toString(), r[5].toString(), r[6].toString(), r[4].toString(),
                                 r[7].toString(), r[8].toString());
    }
    QHash<int, QVariantList> pending;
    for (const auto& r : rows(QStringLiteral("select id, car_no, car_w1 from tempweight"))) pending.insert(r[0].toInt(), r);
    const auto auditedTickets = [&](const QString& action) {
        QList<int> ids;
        for (const auto& r : rows(QStringLiteral("select ticket_no from auditlog where action=?"), {action}))
            ids << r[0].toInt();
        return ids;
    };
    const QList<int> pendingDeleted = auditedTickets(audit::PendingDeleted);
    const QList<int> voidAudits = auditedTickets(audit::TicketVoided);
    const QList<int> reuseAudits = auditedTickets(audit::WeighingReused);
    // A pending ticket reported saved is still there (pending or completed),
    // or its deletion is in the trail (a later weighing of the car replaced it).
    const auto stillThere = [&](int id, const QString& carNo, const QString& carW1) {
        for (const auto* table : {&pending, &completed}) {
            const auto it = table->constFind(id);
            if (it != table->constEnd() && it->at(1).toString() == carNo &&
                (carW1.isEmpty() || same(it->at(2).toDouble(), carW1.toDouble())))
                return true;
        }
        return pendingDeleted.contains(id);
    };
    QList<int> voided;
    for (const QStringList& l : log) {
        (*done)[l[0]] += 1;
        if (l[0] == u"first" && !stillThere(l[1].toInt(), l[2], l[3]))
            problems << QStringLiteral("first weighing %1 of car %2 (%3) reported saved, not found").arg(l[1], l[2], l[3]);
        if (l[0] == u"done") {
            const QVariantList r = completed.value(l[1].toInt());
            if (r.isEmpty() || r[1].toString() != l[2] || !same(r[3].toDouble(), l[3].toDouble()) ||
                !same(r[4].toDouble(), l[4].toDouble()) || !same(r[8].toDouble(), l[6].toDouble()))
                problems << QStringLiteral("completion of ticket %1 (car %2, second weight %3, net %4) reported saved, "
                                           "stored as: %5")
                                .arg(l[1], l[2], l[3], l[4],
                                     r.isEmpty() ? QStringLiteral("nothing") : QVariant(r).toStringList().join(u' '));
        }
        if (l[0] == u"void") voided << l[1].toInt();
    }
    // Each void reported once, each with one row in the trail and one voided ticket.
    const QSet<int> voidedOnce(voided.begin(), voided.end());
    if (voidedOnce.size() != voided.size())
        problems << QStringLiteral("%1 voids reported for %2 tickets").arg(voided.size()).arg(voidedOnce.size());
    const int delRows = db.scalar(QStringLiteral("select count(*) from weight where del=1")).toInt();
    if (delRows != voidedOnce.size() || voidAudits.size() != voided.size() ||
        QSet<int>(voidAudits.begin(), voidAudits.end()) != voidedOnce)
        problems << QStringLiteral("voids: %1 reported, %2 tickets voided, %3 trail rows")
                        .arg(voided.size())
                        .arg(delRows)
                        .arg(voidAudits.size());
    // Each reuse reported has one row in the trail, and its new ticket is kept.
    if (reuseAudits.size() != done->value(QStringLiteral("reuse")))
        problems << QStringLiteral("reuses: %1 reported, %2 trail rows").arg(done->value(QStringLiteral("reuse"))).arg(reuseAudits.size());
    for (int id : reuseAudits)
        if (!pending.contains(id) && !completed.contains(id) && !pendingDeleted.contains(id))
            problems << QStringLiteral("ticket %1 of a reuse is gone without a trace").arg(id);
    // All the stations built one unbroken chain, and it holds every row.
    const record::VerifyResult chain = record::verifyRecord(db);
    if (!chain.intact()) {
        problems << QStringLiteral("weighing record: ") + chain.summary();
        for (const auto& f : chain.findings.mid(0, 20)) problems << f.line();
    }
    return problems;
}

QString target(const TestDb& t) { return TestDb::onServer() ? t.conStr() : t.file(); }

// The refusals the stations met, most frequent first, for the log.
QString refusals(const QList<QStringList>& log) {
    QHash<QString, int> seen;
    for (const QStringList& l : log)
        if (l[0] == u"refused")
            seen[l.value(1) + u' ' + QString(l.value(2)).replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("#")).left(160)] += 1;
    QList<std::pair<int, QString>> byCount;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) byCount << std::pair(it.value(), it.key());
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    QStringList out;
    for (const auto& [n, what] : byCount) out << QStringLiteral("%1 × %2").arg(n).arg(what);
    return out.join(u'\n');
}
}  // namespace

void TestStations::fourStationsAndAPrinter() {
    TestDb t;
    const QString target = ::target(t);
    const QString station = stationProgram();
    QVERIFY(QFileInfo::exists(station));
    constexpr int kStations = 4, kEach = 250;

    const QString printerDir = stationFolder(t, QStringLiteral("printer"));
    QProcess printer;
    printer.start(station, {target, printerDir, QStringLiteral("print"), QStringLiteral("0"), QStringLiteral("P")});
    QVERIFY(printer.waitForStarted());
    QList<QProcess*> weighers;
    for (int i = 0; i < kStations; ++i) {
        auto* p = new QProcess(this);
        const QString tag = QStringLiteral("7%1").arg(i + 1);  // car numbers 710000..740249
        p->start(station, {target, stationFolder(t, QStringLiteral("station") + tag), QStringLiteral("weigh"),
                           QString::number(kEach), tag});
        QVERIFY(p->waitForStarted());
        weighers << p;
    }
    for (QProcess* p : weighers) {
        QVERIFY(p->waitForFinished(15 * 60 * 1000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()).trimmed(),
                 QStringLiteral("saved %1 printed %2").arg(kEach).arg((kEach + 24) / 25));
    }
    QFile(QDir(printerDir).filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
    QVERIFY(printer.waitForFinished(120000));
    QVERIFY2(printer.exitCode() == 0, printer.readAllStandardError().constData());
    const QString printed = QString::fromUtf8(printer.readAllStandardOutput()).trimmed();
    QVERIFY2(printed.startsWith(QStringLiteral("saved 0 printed ")) && !printed.endsWith(QStringLiteral(" 0")),
             qPrintable(printed));
    qInfo("printer: %s", qPrintable(printed));

    // Tickets 1..1000, each completed ticket once, each car once, none pending.
    const int all = kStations * kEach;
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select count(distinct id) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select min(id) from weight")).toInt(), 1);
    QCOMPARE(t->scalar(QStringLiteral("select max(id) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select count(distinct car_no) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
    // Every completion wrote its own nets.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight where Car_Net = 20000")).toInt(), all);
}

// Eight stations on ten cars: first weighings, fixed weights and their use,
// completions, voids, reuses and prints, each station's own random order.
void TestStations::eightStationsOnFewCars() {
    TestDb t;
    QVERIFY(QFileInfo::exists(stationProgram()));
    constexpr int kStations = 8, kEach = 400;
    Stations st;
    for (int i = 0; i < kStations; ++i)
        QVERIFY(st.start(t, target(t), QStringLiteral("mix%1").arg(i),
                         {QStringLiteral("mix"), QString::number(kEach), QStringLiteral("M%1").arg(i)}));
    QStringList summaries;
    const QString failed = st.finish(&summaries);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    const QList<QStringList> log = savedLog(st.folders);
    auto fresh = t.openAnother();
    QHash<QString, int> done;
    const QStringList problems = checkSaved(*fresh, log, &done);
    QStringList counts;
    for (auto it = done.cbegin(); it != done.cend(); ++it) counts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    counts.sort();
    qInfo("reported: %s", qPrintable(counts.join(QStringLiteral(", "))));
    qInfo("refusals:\n%s", qPrintable(refusals(log)));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // Every kind of save took place, and the stations did meet.
    for (const char* kind : {"first", "fixed", "pick", "done", "void", "reuse", "print", "refused"})
        QVERIFY2(done.value(QLatin1String(kind)) > 0, kind);
}

// Server connections killed at random moments while stations save (one with a
// short statement time-out on a sometimes slow completion): what a station was
// told is saved is there once, and each station then saves again at once.
void TestStations::backendsKilledWhileSaving() {
    if (!TestDb::onServer()) QSKIP("server connections are killed on the server only");
    TestDb t;
    t->execute(QStringLiteral("CREATE FUNCTION sometimes_slow() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$ BEGIN IF random() < 0.2 THEN PERFORM pg_sleep(0.05); END IF; RETURN NEW; END $$"));
    t->execute(QStringLiteral("CREATE TRIGGER sometimes_slow BEFORE INSERT ON weight FOR EACH ROW EXECUTE FUNCTION "
                              "sometimes_slow()"));
    constexpr int kStations = 4, kAfter = 20;
    Stations st;
    for (int i = 0; i < kStations; ++i) {
        QStringList args{QStringLiteral("hammer"), QString::number(kAfter), QStringLiteral("6%1").arg(i)};
        if (i == 0) args << QStringLiteral("30");  // milliseconds
        QVERIFY(st.start(t, target(t), QStringLiteral("hammer%1").arg(i), args));
    }
    // Killing starts once every station is at work (a station that cannot
    // open its connection at all is not what is tested here).
    const auto working = [&] {
        for (const QString& f : st.folders)
            if (QFileInfo(QDir(f).filePath(QStringLiteral("saved.log"))).size() == 0) return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(working(), 60000);
    // One connection at a time, now and then all of them.
    int kills = 0;
    QElapsedTimer running;
    running.start();
    auto* rng = QRandomGenerator::global();
    while (running.elapsed() < 20000) {
        QTest::qWait(20 + rng->bounded(300));
        const QString limit = rng->bounded(6) == 0 ? QString() : QStringLiteral("limit 1");
        for (QSqlQuery q = t->query(QStringLiteral("select pg_terminate_backend(pid) from (select pid from pg_stat_activity "
                                                   "where datname = current_database() and pid <> pg_backend_pid() "
                                                   "and backend_type = 'client backend' order by random() %1) x")
                                        .arg(limit));
             q.next();)
            kills += q.value(0).toBool();
    }
    st.stop();
    QStringList summaries;
    const QString failed = st.finish(&summaries);
    qInfo("%d connections killed; stations: %s", kills, qPrintable(summaries.join(QStringLiteral("; "))));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    auto fresh = t.openAnother();
    QHash<QString, int> done;
    const QList<QStringList> log = savedLog(st.folders);
    const QStringList problems = checkSaved(*fresh, log, &done);
    qInfo("refusals:\n%s", qPrintable(refusals(log)));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // Each car weighed once at most, pending or completed.
    QCOMPARE(fresh->scalar(QStringLiteral("select count(*) from (select car_no from (select car_no from weight union all "
                                          "select car_no from tempweight) x group by car_no having count(*) > 1) y"))
                 .toInt(),
             0);
    QVERIFY(kills > 0);
    QVERIFY2(done.value(QStringLiteral("refused")) > 0, "no save met a fault");
    QVERIFY(done.value(QStringLiteral("done")) >= kStations * kAfter);
}

QTEST_MAIN(TestStations)
#include "test_stations.moc"
