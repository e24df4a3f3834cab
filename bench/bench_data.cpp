// Ticket numbering and the completion copy on a database holding many
// completed tickets. Both must read indexes, not scan the table.
#include "data/database.h"
#include "data/numbering.h"
#include "data/schema.h"
#include "ticketgen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

int ticketCount() { return wb::bench::benchTicketCount(1000000); }

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<wb::Database> db;
    int n = 0;
    Fixture() {
        n = ticketCount();
        // A cached copy keeps repeated runs from regenerating the million rows.
        const QString cache = wb::bench::cachedTicketDatabase(n);
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), cache);
        db->execute(QStringLiteral("delete from tempweight"));
        db->execute(QStringLiteral("delete from weight where id>?"), {n});
        wb::bench::waitForQuietProcess();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GetId(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(wb::GetId(*f.db));
    state.counters["tickets"] = f.n;
}
BENCHMARK(BM_GetId)->Unit(benchmark::kMicrosecond);

// One completion: the pending row copied whole into weight, then removed,
// in one transaction (as the completion does). Setup rows are not timed.
void BM_WholeRowCopy(benchmark::State& state) {
    auto& f = fixture();
    int id = f.n + 1;
    for (auto _ : state) {
        state.PauseTiming();
        f.db->execute(QStringLiteral("insert into tempweight (ID, Car_No, Car_W1, Cust_Name) values (?, ?, 12000, 'x')"),
                      {id, QStringLiteral("123 ق ن")});
        state.ResumeTiming();
        f.db->transaction([&] {
            wb::copyPendingToCompleted(*f.db, id);
            f.db->execute(QStringLiteral("delete from tempweight where id=?"), {id});
        });
        ++id;
    }
    f.db->execute(QStringLiteral("delete from weight where id>?"), {f.n});
    state.counters["tickets"] = f.n;
}
BENCHMARK(BM_WholeRowCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
