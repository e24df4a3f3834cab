// The ticket browser on a database of many completed tickets: opening it
// (the service alone, and the whole screen built and filled), moving to the
// last ticket, and a search by number. Reads only.
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/database.h"
#include "review/frmfind.h"
#include "review/ticketreview.h"
#include "shell/screencontext.h"
#include "ticketgen.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Times the ticket browser's service, TicketReview, and its screen, FrmFind, against one large
// database. The benchmarks share a single Site, with its connection, session and prompter, but
// build their own review or screen on it. A review is opened before it is moved or searched, and
// setup outside the loop, or with the timer paused, stays out of the figures.
class SilentPrompter : public wb::Prompter {
public:
    // Declines yes/no questions and accepts everything else, so no benchmark stops at a dialog.
    Answer ask(const QString&, Buttons b, Icon, const QString&) override {
        return b == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
};

int ticketCount() { return wb::bench::benchTicketCount(1000000); }

// The cached database of the other benchmarks, opened once for the run.
struct Site {
    std::unique_ptr<wb::Database> db;
    wb::AppSession session;
    SilentPrompter prompter;
    int tickets = ticketCount();

    // `tickets` already has its value here, because member initializers run before the constructor
    // body.
    Site() {
        const QString cache = wb::bench::cachedTicketDatabase(tickets);
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), cache);
        session.CurUserPerm = QStringLiteral("2");
        wb::bench::waitForQuietProcess();
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so opening the
// database is never measured.
Site& site() {
    static Site s;
    return s;
}

void BM_OpenBrowser(benchmark::State& state) {
    Site& s = site();
    for (auto _ : state) {
        wb::TicketReview r(*s.db, s.session, s.prompter);
        r.open();
        if (!r.hasCurrent()) state.SkipWithError("no ticket shown");
    }
    state.counters["tickets"] = s.tickets;
}
BENCHMARK(BM_OpenBrowser)->Unit(benchmark::kMillisecond);

void BM_OpenScreen(benchmark::State& state) {
    Site& s = site();
    const wb::ScreenContext ctx{*s.db, s.session, s.prompter};
    for (auto _ : state) {
        wb::FrmFind w(ctx);
        w.load();
        if (w.txtID->text().isEmpty()) state.SkipWithError("no ticket shown");
    }
}
BENCHMARK(BM_OpenScreen)->Unit(benchmark::kMillisecond);

void BM_MoveLast(benchmark::State& state) {
    Site& s = site();
    wb::TicketReview r(*s.db, s.session, s.prompter);
    for (auto _ : state) {
        state.PauseTiming();
        // Reopens before each move; otherwise later iterations would start where the previous
        // moveLast() ended.
        r.open();
        state.ResumeTiming();
        r.moveLast();
        if (!r.hasCurrent()) state.SkipWithError("no last ticket");
    }
}
BENCHMARK(BM_MoveLast)->Unit(benchmark::kMillisecond);

void BM_StepNext(benchmark::State& state) {
    Site& s = site();
    wb::TicketReview r(*s.db, s.session, s.prompter);
    r.open();
    // Starts halfway, at 500000 of 1000000 tickets for example, which leaves a long run of tickets
    // to step through.
    r.search(QString::number(s.tickets / 2));
    for (auto _ : state) r.moveNext();
}
BENCHMARK(BM_StepNext)->Unit(benchmark::kMillisecond);

void BM_SearchByNumber(benchmark::State& state) {
    Site& s = site();
    wb::TicketReview r(*s.db, s.session, s.prompter);
    r.open();
    QRandomGenerator rng(7);
    // The upper bound is exclusive, so numbers run from 1 to `tickets`. The fixed seed repeats the
    // same sequence in every run.
    for (auto _ : state) r.search(QString::number(rng.bounded(1, s.tickets + 1)));
}
BENCHMARK(BM_SearchByNumber)->Unit(benchmark::kMillisecond);

}  // namespace
