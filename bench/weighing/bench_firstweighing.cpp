// A first-weighing save (checks, the questions' look-ups, numbering, the
// insert and its read-back, commit; no print) on a database holding many
// completed tickets.
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/database.h"
#include "ticketgen.h"
#include "weighing/first/firstweighing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Answers at once with no user present: Yes to a yes/no question and Ok to the rest, so a question
// raised during a save cannot stall the timing.
class SilentPrompter : public wb::Prompter {
public:
    Answer ask(const QString&, Buttons b, Icon, const QString&) override {
        return b == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

int ticketCount() {
    // The default applies only when the variable is unset; atoi turns text that is not a number
    // into 0.
    const char* env = std::getenv("WB_BENCH_TICKETS");
    return env ? std::atoi(env) : 1000000;
}

void BM_FirstWeighingSave(benchmark::State& state) {
    const int n = ticketCount();
    const QString cache = QDir::temp().filePath(QStringLiteral("wb-bench-%1").arg(n));
    QDir().mkpath(cache);
    // The count is part of the directory name, so each size keeps its own database, built once and
    // reused by later runs.
    if (!QFileInfo::exists(QDir(cache).filePath(QStringLiteral("bench.db"))))
        wb::bench::createDatabaseWithTickets(cache, n);
    auto db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), cache);
    // Clears rows left by a run that ended before its own clean-up below.
    db->execute(QStringLiteral("delete from tempweight"));
    wb::AppSession session;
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
        // A new number each pass, so no car repeats among the pending rows. The library may call
        // this function several times to settle the iteration count; car then restarts at 0, on a
        // table emptied again.
        e.carNo = QStringLiteral("ق ن %1").arg(++car);
        if (!fw.SaveFirstWeighing(e)) state.SkipWithError("save refused");
    }
    state.counters["tickets"] = n;
    db->execute(QStringLiteral("delete from tempweight"));
}
BENCHMARK(BM_FirstWeighingSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
