// The two saves of a vehicle's visit on a database holding many completed
// tickets: the first weighing (checks, the questions' look-ups, numbering,
// the insert and its read-back, commit) and the completion (second weights,
// nets, the whole-row copy into weight and the delete, commit). No print.
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/database.h"
#include "ticketgen.h"
#include "common/clock.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

std::unique_ptr<wb::Database> openBenchDb(int n) {
    const QString cache = wb::bench::cachedTicketDatabase(n);
    auto db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), cache);
    db->execute(QStringLiteral("delete from tempweight"));
    db->execute(QStringLiteral("delete from weight where id>?"), {n});
    return db;
}

void BM_FirstWeighingSave(benchmark::State& state) {
    const int n = ticketCount();
    auto db = openBenchDb(n);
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
        e.carNo = QStringLiteral("ق ن %1").arg(++car);
        if (!fw.SaveFirstWeighing(e)) state.SkipWithError("save refused");
    }
    state.counters["tickets"] = n;
    db->execute(QStringLiteral("delete from tempweight"));
}
BENCHMARK(BM_FirstWeighingSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CompleteTicket(benchmark::State& state) {
    const int n = ticketCount();
    auto db = openBenchDb(n);
    wb::AppSession session;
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
        e.carNo = QStringLiteral("ق ن %1").arg(id);
        db->execute(QStringLiteral("insert into tempweight (ID, Car_No, Car_W1) values (?, ?, 12500)"), {id, e.carNo});
        state.ResumeTiming();
        if (!completion.save(e, true, nullptr)) state.SkipWithError("completion refused");
    }
    state.counters["tickets"] = n;
    db->execute(QStringLiteral("delete from weight where id>?"), {n});
}
BENCHMARK(BM_CompleteTicket)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
