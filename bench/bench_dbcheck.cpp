// What checking the database file costs at start-up, on a database holding
// many completed tickets. WB_BENCH_TICKETS sets the size (default 1,000,000);
// WB_BENCH_COLD=1 empties the page cache before each iteration (root only),
// as after a reboot.
#include "data/database.h"
#include "data/dbfilecheck.h"
#include "ticketgen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace {

int ticketCount() {
    const char* env = std::getenv("WB_BENCH_TICKETS");
    return env ? std::atoi(env) : 1000000;
}

const QString& databaseDir() {
    static const QString dir = [] {
        const int n = ticketCount();
        const QString cache = QDir::temp().filePath(QStringLiteral("wb-bench-%1").arg(n));
        QDir().mkpath(cache);
        if (!QFileInfo::exists(QDir(cache).filePath(QStringLiteral("bench.db"))))
            wb::bench::createDatabaseWithTickets(cache, n);
        return cache;
    }();
    return dir;
}

QString databaseFile() { return QDir(databaseDir()).filePath(QStringLiteral("bench.db")); }

void maybeDropCache(benchmark::State& state) {
    if (!std::getenv("WB_BENCH_COLD")) return;
    state.PauseTiming();
    ::sync();
    QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!f.open(QIODevice::WriteOnly) || f.write("3\n") != 2) state.SkipWithError("cannot drop the page cache");
    state.ResumeTiming();
}

void counters(benchmark::State& state) {
    state.counters["tickets"] = ticketCount();
    state.counters["MiB"] = double(QFileInfo(databaseFile()).size()) / (1024 * 1024);
}

// What start-up runs on a file above the full-check limit: header, schema,
// integrity of every table but the completed tickets.
void BM_HeaderSchemaSmallTables(benchmark::State& state) {
    const QString file = databaseFile();
    for (auto _ : state) {
        maybeDropCache(state);
        const wb::FileCheck c = wb::checkDatabaseFile(file, 0);
        if (!c.error.isEmpty()) state.SkipWithError(qPrintable(c.error));
    }
    counters(state);
}
BENCHMARK(BM_HeaderSchemaSmallTables)->Unit(benchmark::kMillisecond)->Iterations(5);

void runPragma(benchmark::State& state, const char* pragma) {
    const QString file = databaseFile();
    for (auto _ : state) {
        maybeDropCache(state);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(wb::sqliteFileUri(file, true));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
            db.open();
            QSqlQuery q(db);
            if (!q.exec(QLatin1String(pragma)) || !q.next() || q.value(0).toString() != u"ok")
                state.SkipWithError("check failed");
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }
    counters(state);
}

void BM_QuickCheck(benchmark::State& state) { runPragma(state, "PRAGMA quick_check"); }
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IntegrityCheck(benchmark::State& state) { runPragma(state, "PRAGMA integrity_check"); }
BENCHMARK(BM_IntegrityCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole open as start-up does it (the background check, when one starts,
// runs outside the timed part).
void BM_DatabaseOpen(benchmark::State& state) {
    for (auto _ : state) {
        maybeDropCache(state);
        auto db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), databaseDir());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    counters(state);
}
BENCHMARK(BM_DatabaseOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
