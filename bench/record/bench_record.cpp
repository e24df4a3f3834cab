// The weighing record on a database of many tickets: one entry as a save
// writes it (inside the save's transaction, untimed statements around it),
// what an entry adds to a durable commit, the record's one-time start over
// every existing ticket, and the checker over the whole record.
// WB_BENCH_TICKETS (default 1,000,000) tickets; the checker's record holds
// WB_BENCH_RECORD_ENTRIES entries (default: as many as tickets).
#include "common/appsession.h"
#include "data/database.h"
#include "data/numbering.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include "recordgen.h"
#include "ticketgen.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

using namespace wb;

int ticketCount() { return bench::benchTicketCount(1000000); }

qint64 entryCount() {
    const char* env = std::getenv("WB_BENCH_RECORD_ENTRIES");
    return env && std::atoll(env) > 0 ? std::atoll(env) : ticketCount();
}

// One connection per database for the whole run: each opening of a file this
// large starts its full integrity check, which takes minutes at a million entries.
std::map<QString, std::unique_ptr<Database>> openDatabases;  // closed before main() returns

Database& openIn(const QString& dir) {
    auto& db = openDatabases[dir];
    if (!db) {
        db = Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
        bench::waitForQuietProcess(600);
    }
    return *db;
}

struct Undo {};

// One entry inside an open save transaction, as the services write it: the
// first weighing's entry of its new pending row, or the completion's check of
// the pending row against its entry and the entry of the completed ticket.
// The rows themselves are written untimed. Everything is rolled back at the
// end, so the database keeps its shape. longChain: on the record of
// entryCount() entries instead of the one that has just begun.
void BM_EntryInSave(benchmark::State& state, bool completion, bool longChain) {
    const int n = ticketCount();
    const QString dir = longChain ? bench::cachedRecordDatabase(n, entryCount()) : bench::cachedRecordDatabase(n);
    Database* db = &openIn(dir);
    const AppSession s = bench::recordSession(dir);
    const record::Typed scale{false, false};
    try {
        db->transaction([&] {
            db->lock(Database::Lock::Numbering);
            for (auto _ : state) {
                state.PauseTiming();
                const int id = GetId(*db);
                const QString car = QStringLiteral("ق ن %1").arg(id);
                db->execute(QStringLiteral("insert into tempweight (ID, Car_No, Car_W1, Mak_W1, Field1) "
                                           "values (?, ?, 12500, 0, '0')"),
                            {id, car});
                if (completion) {
                    record::recordRow(*db, s, record::kind::First, QStringLiteral("Tempweight"), id, scale);
                    state.ResumeTiming();
                    if (!record::rowProblem(*db, QStringLiteral("Tempweight"), id).isEmpty())
                        state.SkipWithError("the pending row does not match its entry");
                    state.PauseTiming();
                    db->execute(QStringLiteral("update tempweight set Car_W2=37850, Mak_W2=0, Car_Net=25350, Mak_Net=0, "
                                               "Total=25350, Field2='0' where ID=?"),
                                {id});
                    db->execute(QStringLiteral("insert into weight select * from tempweight where ID=?"), {id});
                    db->execute(QStringLiteral("delete from tempweight where ID=?"), {id});
                    state.ResumeTiming();
                    record::recordRow(*db, s, record::kind::Completion, QStringLiteral("weight"), id, scale);
                } else {
                    state.ResumeTiming();
                    record::recordRow(*db, s, record::kind::First, QStringLiteral("Tempweight"), id, scale);
                }
            }
            throw Undo{};
        });
    } catch (const Undo&) {
    }
    state.counters["tickets"] = n;
    state.counters["entries"] = double(db->scalar(QStringLiteral("select max(seq) from weighlog")).toLongLong());
}
BENCHMARK_CAPTURE(BM_EntryInSave, first, false, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_EntryInSave, completion, true, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_EntryInSave, first_long_record, false, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_EntryInSave, completion_long_record, true, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The smallest save, durable: a pending row inserted under the numbering lock
// and committed, with and without its entry. The difference is what the
// entry adds to a commit, the extra pages written and synced included.
void BM_PendingRowCommit(benchmark::State& state, bool withEntry) {
    const int n = ticketCount();
    const QString dir = bench::cachedRecordDatabase(n);
    Database* db = &openIn(dir);
    const AppSession s = bench::recordSession(dir);
    db->execute(QStringLiteral("delete from tempweight"));
    for (auto _ : state) {
        db->transaction([&] {
            db->lock(Database::Lock::Numbering);
            const int id = GetId(*db);
            db->execute(QStringLiteral("insert into tempweight (ID, Car_No, Car_W1, Mak_W1, Field1) "
                                       "values (?, ?, 12500, 0, '0')"),
                        {id, QStringLiteral("ق ن %1").arg(id)});
            if (withEntry)
                record::recordRow(*db, s, record::kind::First, QStringLiteral("Tempweight"), id, record::Typed{false, false});
        });
    }
    db->execute(QStringLiteral("delete from tempweight"));
    state.counters["tickets"] = n;
}
BENCHMARK_CAPTURE(BM_PendingRowCommit, bare, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_PendingRowCommit, with_entry, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first start of a program on a database without a record: every ticket
// digested into weighlog_base, the first entry over them. Once per copy of the
// ticket database (made before the timing, removed after).
void BM_StartWeighLog(benchmark::State& state) {
    const int n = ticketCount();
    const QString dir = QDir::temp().filePath(QStringLiteral("wb-bench-start-%1").arg(n));
    QDir(dir).removeRecursively();
    bench::copyTicketDatabase(n, dir);
    {
        auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
        bench::waitForQuietProcess(600);
        const AppSession s = bench::recordSession(dir);
        const bool reset = bench::resetPeakResident();
        const double before = bench::peakResidentMiB();
        for (auto _ : state) record::startWeighLog(*db, s);
        state.counters["rows"] = double(db->scalar(QStringLiteral("select count(*) from weighlog_base")).toLongLong());
        state.counters["peak_mib"] = bench::peakResidentMiB();
        state.counters["before_mib"] = reset ? before : -1;
    }
    QDir(dir).removeRecursively();
}
BENCHMARK(BM_StartWeighLog)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// The checker (weighbridge-verify, the menu's check) over a record of
// entryCount() entries on n tickets: the chain, every signature, every row.
void BM_VerifyRecord(benchmark::State& state) {
    const int n = ticketCount();
    Database* db = &openIn(bench::cachedRecordDatabase(n, entryCount()));
    const bool reset = bench::resetPeakResident();
    const double before = bench::peakResidentMiB();
    record::VerifyResult r;
    for (auto _ : state) r = record::verifyRecord(*db);
    if (!r.intact()) state.SkipWithError(r.summary().toStdString().c_str());
    state.counters["entries"] = double(r.entries);
    state.counters["rows"] = double(r.rows);
    state.counters["peak_mib"] = bench::peakResidentMiB();
    state.counters["before_mib"] = reset ? before : -1;
}
BENCHMARK(BM_VerifyRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    openDatabases.clear();
    benchmark::Shutdown();
    return 0;
}
