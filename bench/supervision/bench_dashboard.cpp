// The dashboard's refresh and the supervisor's queue on the cached database of
// many completed tickets, copied once with flags (10,000 by default, one in four
// decided) and a few pending vehicles added. The dashboard stands at 15:00 on the
// last day of the tickets. Reads only.
#include "common/appsession.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/schema.h"
#include "shell/screencontext.h"
#include "supervision/dashboard.h"
#include "supervision/flags.h"
#include "supervision/frmdashboard.h"
#include "ticketgen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Answers at once and shows nothing, so no prompt can stall a timed run. A yes/no question gets
// No; any other button set gets Ok.
class SilentPrompter : public wb::Prompter {
public:
    Answer ask(const QString&, Buttons b, Icon, const QString&) override {
        return b == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
};

// atoi gives 0 for text that is no number, so an unset, zero, negative or unreadable value falls
// back to 10000.
int flagCount() {
    const char* env = std::getenv("WB_BENCH_FLAGS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : 10000;
}

// Both the clock the benchmarks run on and the dates written below come from this one value. A
// folder already prepared keeps dates from the old value, so remove it after a change here.
const QDateTime kNow(QDate(2025, 12, 31), QTime(15, 0));

// The ticket database copied, with the supervisor's tables, flags and pending vehicles.
QString preparedDatabase(int tickets, int flags) {
    // The two counts are the whole cache key: a change to the rows inserted below is not seen
    // until the folder is removed.
    const QString dir = QDir::temp().filePath(QStringLiteral("wb-bench-dashboard-%1-%2").arg(tickets).arg(flags));
    const QString done = QDir(dir).filePath(QStringLiteral("complete"));
    if (QFileInfo::exists(done)) return dir;
    const QString from = wb::bench::cachedTicketDatabase(tickets);
    // A folder without the marker is left over from a run cut short; it must go, because
    // QFile::copy refuses to overwrite an existing file.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    {
        // Checkpointed into the one file first, so one copy is the whole database.
        auto src = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), from);
        // The enclosing block also closes this connection before the file is copied.
        src->execute(QStringLiteral("pragma wal_checkpoint(truncate)"));
    }
    if (!QFile::copy(QDir(from).filePath(QStringLiteral("bench.db")), QDir(dir).filePath(QStringLiteral("bench.db"))))
        throw std::runtime_error("copy failed");
    auto db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
    wb::ensureAuditLog(*db);
    wb::ensureSupervision(*db);
    const qint64 maxId = db->scalar(QStringLiteral("select max(ID) from weight")).toLongLong();
    db->transaction([&] {
        QSqlQuery q(db->handle());
        q.prepare(QStringLiteral("insert into flags (ticket, car_no, rule, detail, weight, raised_at, station, user_id, status) "
                                 "values (?, ?, 'tare', 'الوزن الفارغ يختلف عن المعتاد', 12000, ?, 'st1', 1, ?)"));
        // Spread over the tickets, in time order, newest last.
        for (int i = 0; i < flags; ++i) {
            // Multiplied before dividing, in 64 bits. With 1,000,000 tickets and 10,000 flags the
            // first flag gets ticket 100 and the last 999,900. With more flags than tickets,
            // numbers repeat.
            const qint64 ticket = 1 + (maxId - 1) * (i + 1) / (flags + 1);
            // Four values for the four placeholders, in their order. Flags are an hour apart: the
            // last is raised at 14:00 on the closing day, the first of 10,000 that many hours
            // before 15:00. Every fourth, from i = 0, gets status 1.
            const QVariantList v{ticket, QStringLiteral("ط %1").arg(ticket),
                                 kNow.addSecs(-qint64(flags - i) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 i % 4 == 0 ? 1 : 0};
            for (int k = 0; k < v.size(); ++k) q.bindValue(k, v[k]);
            if (!q.exec()) throw std::runtime_error("flag insert failed");
        }
        for (int i = 0; i < 25; ++i) {
            // From 14:50 for i = 0 back to 03:30 for i = 24 (24 * 1700 + 600 = 41,400 s), so all
            // 25 came in on the dashboard's own day.
            const QDateTime in = kNow.addSecs(-qint64(i) * 1700 - 600);
            // Numbered on from the highest completed ticket, so no pending vehicle shares a number
            // with one in weight.
            db->execute(QStringLiteral("insert into Tempweight (ID, Car_No, Cust_Name, Cargo, Car_W1, Car_Date1, Car_Time1, FIRST_USER) "
                                       "values (?, ?, 'شركة', 'رمل', 12000, ?, ?, 1)"),
                        {maxId + 1 + i, QStringLiteral("م %1").arg(9000 + i), in.date(), in.time().toString(QStringLiteral("hh:mm AP"))});
        }
    });
    // Renews SQLite's planner statistics now that the new rows are in; they are stored in the
    // file, so later runs have them too.
    db->execute(QStringLiteral("analyze"));
    // Reached only if nothing above threw; its existence alone is what the next run checks.
    QFile f(done);
    f.open(QIODevice::WriteOnly);
    return dir;
}

// State shared by the benchmarks. The counts are set by their initialisers before the constructor
// body uses them to find the database.
struct Site {
    std::unique_ptr<wb::Database> db;
    wb::AppSession session;
    SilentPrompter prompter;
    wb::FixedClock clock{kNow};
    int tickets = wb::bench::benchTicketCount(1000000);
    int flags = flagCount();

    Site() {
        const QString dir = preparedDatabase(tickets, flags);
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
        session.CurUserPerm = QStringLiteral("3");
        session.CurUserID = QStringLiteral("1");
        // Has to come after the open, whose background work it waits out.
        wb::bench::waitForQuietProcess();
    }
};

// Built on the first call, so the first benchmark to run bears the preparation, before its timed
// loop begins.
Site& site() {
    static Site s;
    return s;
}

// Sorts its own copy. The index is size * p rounded down and capped at the last: of 200 samples
// the median is index 100 and p99 index 198. Of 100 samples p99 is index 99, the same as the
// maximum.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Times each iteration; the median and the 99th percentile go in the counters.
template <class F>
void timed(benchmark::State& state, F&& f) {
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        f();
        // The elapsed time is read before the vector can grow, so storing a sample is not in these
        // figures.
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
}

void BM_DashboardFigures(benchmark::State& state) {
    Site& s = site();
    wb::supervision::DashboardFigures f(*s.db, s.session, s.prompter, s.clock);
    // With Saturday first, the week holding Wednesday 31 December 2025 starts on the 27th.
    f.setFirstDayOfWeek(Qt::Saturday);
    wb::supervision::DashboardData d;
    timed(state, [&] { d = f.read(); });
    state.counters["tickets"] = s.tickets;
    state.counters["today"] = d.todayVehicles;
    state.counters["week"] = d.weekVehicles;
    state.counters["open_flags"] = double(d.openFlags);
    state.counters["pending"] = double(d.pending.size());
}
BENCHMARK(BM_DashboardFigures)->Unit(benchmark::kMillisecond)->Iterations(200);

// The screen's refresh: the figures read and every chart, label and table redrawn.
void BM_DashboardScreen(benchmark::State& state) {
    Site& s = site();
    const wb::ScreenContext ctx{*s.db, s.session, s.prompter};
    wb::supervision::FrmDashboard w(ctx, nullptr, &s.clock);
    w.figures().setFirstDayOfWeek(Qt::Saturday);
    w.resize(1280, 820);
    w.show();
    // One refresh before timing keeps first-time costs out of the samples.
    w.refresh();
    timed(state, [&] {
        w.refresh();
        // repaint() paints at once; update() would only schedule it, and the drawing would fall
        // outside the sample.
        w.repaint();
    });
    if (!w.lblError->text().isEmpty()) state.SkipWithError("refresh failed");
}
BENCHMARK(BM_DashboardScreen)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_QueueFirstPage(benchmark::State& state) {
    Site& s = site();
    wb::supervision::FlagStore store(*s.db, s.session, s.prompter);
    qsizetype n = 0;
    timed(state, [&] { n = store.openPage(0, 50).size(); });
    // A short page would make the timing look better than it is, so it fails the run. Fewer than
    // 50 flags in WB_BENCH_FLAGS cannot fill one.
    if (n != 50) state.SkipWithError("not a full page");
    state.counters["flags"] = s.flags;
}
BENCHMARK(BM_QueueFirstPage)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_QueueMiddlePage(benchmark::State& state) {
    Site& s = site();
    wb::supervision::FlagStore store(*s.db, s.session, s.prompter);
    // Looked up before the loop, so that only the page read is timed.
    const qint64 middle = s.db->scalar(QStringLiteral("select max(id) from flags")).toLongLong() / 2;
    qsizetype n = 0;
    timed(state, [&] { n = store.openPage(middle, 50).size(); });
    if (n != 50) state.SkipWithError("not a full page");
}
BENCHMARK(BM_QueueMiddlePage)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_OpenFlagCount(benchmark::State& state) {
    Site& s = site();
    wb::supervision::FlagStore store(*s.db, s.session, s.prompter);
    // DoNotOptimize keeps the compiler from treating the unused count as dead.
    timed(state, [&] { benchmark::DoNotOptimize(store.openCount()); });
}
BENCHMARK(BM_OpenFlagCount)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace
