// The two saves of a vehicle's visit on a database holding many completed
// tickets: the first weighing (checks, the questions' look-ups, numbering,
// the insert and its read-back, its weighing record entry, commit) and the
// completion (the pending row held against its entry, second weights, nets,
// the whole-row copy into weight and the delete, its entry, commit). No print.
// The database's record began over its tickets before the timing, as at a site
// that upgraded (recordgen). Each on the SQLite file and, when WB_BENCH_PG
// names a PostgreSQL server (a connection string allowed to create databases),
// on a server database with the same tickets and record (copied once with the
// migration, kept as wb_bench_record_N).
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "data/schema.h"
#include "data/serverdb.h"
#include "record/weighlog.h"
#include "recordgen.h"
#include "ticketgen.h"
#include "common/clock.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

class SilentPrompter : public wb::Prompter {
public:
    Answer ask(const QString&, Buttons b, Icon, const QString&) override {
        return b == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

int ticketCount() { return wb::bench::benchTicketCount(1000000); }

// The server database of n tickets, made from the cached SQLite file on first use.
QString serverBenchDb(int n, QString* error) {
    const QString admin = qEnvironmentVariable("WB_BENCH_PG");
    wb::ConnectionString cs = wb::ConnectionString::parse(admin, error);
    if (!error->isEmpty()) return {};
    const QString name = QStringLiteral("wb_bench_record_%1").arg(n);
    const QString conStr = QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4;Password=%5")
                               .arg(cs.host)
                               .arg(cs.port > 0 ? cs.port : 5432)
                               .arg(name, cs.user, wb::ConnectionString::quoteValue(cs.password));
    bool ready = false;
    {
        QSqlDatabase a = wb::Database::connectServer(admin, QStringLiteral("bench-admin"));
        QSqlQuery q(a);
        q.exec(QStringLiteral("select 1 from pg_database where datname = '%1'").arg(name));
        if (!q.next()) {
            q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
        } else {
            QSqlDatabase b = wb::Database::connectServer(conStr, QStringLiteral("bench-check"));
            QSqlQuery c(b);
            ready = c.exec(QStringLiteral("select count(*) from weight")) && c.next() && c.value(0).toInt() >= n &&
                    c.exec(QStringLiteral("select count(*) from weighlog")) && c.next() && c.value(0).toInt() > 0;
            c.finish();
            b.close();
        }
        q.finish();
        a.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-check"));
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    if (!ready) {
        const QString file = QDir(wb::bench::cachedRecordDatabase(n)).filePath(QStringLiteral("bench.db"));
        const wb::MigrationResult r = wb::migrateToServer(file, conStr);
        if (!r.error.isEmpty()) {
            *error = r.error;
            return {};
        }
    }
    return conStr;
}

std::unique_ptr<wb::Database> openBenchDb(int n, bool server, benchmark::State& state) {
    std::unique_ptr<wb::Database> db;
    if (server) {
        if (qEnvironmentVariableIsEmpty("WB_BENCH_PG")) {
            state.SkipWithError("WB_BENCH_PG is not set");
            return nullptr;
        }
        QString error;
        const QString conStr = serverBenchDb(n, &error);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return nullptr;
        }
        db = wb::Database::open(conStr, QString());
    } else {
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), wb::bench::cachedRecordDatabase(n));
    }
    db->execute(QStringLiteral("delete from tempweight"));
    db->execute(QStringLiteral("delete from weight where id>?"), {n});
    // The file with its record is larger: its full check takes longer than the tickets' alone.
    wb::bench::waitForQuietProcess(600);
    return db;
}

void BM_FirstWeighingSave(benchmark::State& state, bool server) {
    const int n = ticketCount();
    auto db = openBenchDb(n, server, state);
    if (!db) return;
    // Signed with the key the record began with, kept beside the SQLite copy.
    wb::AppSession session = wb::bench::recordSession(wb::bench::cachedRecordDatabase(n));
    session.CurUserID = QStringLiteral("1");
    SilentPrompter prompter;
    wb::FirstWeighing fw(*db, session, prompter);
    wb::FirstWeighingEntry e;
    e.carW1 = e.carCaptured = QStringLiteral(" 12500");
    e.truckWeighed = true;
    e.custName = QStringLiteral("شركة النيل للمقاولات");
    e.carDate = e.makDate = QDate::currentDate();
    e.carTime = e.makTime = QTime::currentTime();
    int car = 0;
    for (auto _ : state) {
        e.carNo = QStringLiteral("ق ن %1").arg(++car);
        if (!fw.SaveFirstWeighing(e)) state.SkipWithError("save refused");
    }
    state.counters["tickets"] = n;
    db->execute(QStringLiteral("delete from tempweight"));
}
BENCHMARK_CAPTURE(BM_FirstWeighingSave, sqlite, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_FirstWeighingSave, postgres, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// With rules: every review rule that a completion judges switched on, and
// the ticket's car the one with the most tickets (the tare's look-up of its
// last tares has the most to choose from).
void BM_CompleteTicket(benchmark::State& state, bool server, bool rules) {
    const int n = ticketCount();
    auto db = openBenchDb(n, server, state);
    if (!db) return;
    wb::ensureSupervision(*db);
    db->execute(QStringLiteral("delete from reviewrules"));
    QString busiest;
    if (rules) {
        for (const char* r : {"tare", "pending_twice", "deck_step", "deck_pass", "voids_shift", "long_pending"})
            db->execute(QStringLiteral("insert into reviewrules (rule, enabled, block, options) values (?, 1, 0, '')"),
                        {QString::fromLatin1(r)});
        busiest = db->scalar(QStringLiteral("select Car_No from weight group by Car_No order by count(*) desc limit 1")).toString();
        state.counters["car_tickets"] =
            db->scalar(QStringLiteral("select count(*) from weight where Car_No=?"), {busiest}).toDouble();
    }
    wb::AppSession session = wb::bench::recordSession(wb::bench::cachedRecordDatabase(n));
    session.CurUserID = QStringLiteral("2");
    SilentPrompter prompter;
    wb::Clock clock;
    wb::Completion completion(*db, session, prompter, clock);
    wb::SecondWeighingEntry e;
    e.carW2 = e.carCaptured = QStringLiteral(" 37850");
    e.custName = QStringLiteral("شركة النيل للمقاولات");
    e.carDate2 = e.makDate2 = QDate::currentDate();
    e.carTime2 = e.makTime2 = QTime::currentTime();
    int id = n;
    for (auto _ : state) {
        state.PauseTiming();
        ++id;
        e.ticketId = id;
        e.carNo = rules ? busiest : QStringLiteral("ق ن %1").arg(id);
        // The pending row with its entry, as a first weighing leaves it.
        db->transaction([&] {
            db->lock(wb::Database::Lock::Numbering);
            db->execute(QStringLiteral("insert into tempweight (ID, Car_No, Car_W1) values (?, ?, 12500)"), {id, e.carNo});
            wb::record::recordRow(*db, session, wb::record::kind::First, QStringLiteral("Tempweight"), id);
        });
        state.ResumeTiming();
        if (!completion.save(e, true, nullptr)) state.SkipWithError("completion refused");
    }
    state.counters["tickets"] = n;
    db->execute(QStringLiteral("delete from weight where id>?"), {n});
    db->execute(QStringLiteral("delete from flags"));
    db->execute(QStringLiteral("delete from reviewrules"));
}
BENCHMARK_CAPTURE(BM_CompleteTicket, sqlite, false, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_CompleteTicket, sqlite_rules, false, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_CompleteTicket, postgres, true, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_CompleteTicket, postgres_rules, true, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
