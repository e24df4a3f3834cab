// The audit window's pages on a trail of WB_BENCH_AUDIT_ROWS rows (default
// 1,000,000, about two years of a busy site): the newest page, a page deep in
// the trail, and each filter. Reads only; the database is built once and
// cached in /tmp/wb-bench-audit-N.
#include "admin/auditbrowser.h"
#include "common/appsession.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/initdb.h"
#include "ticketgen.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

int rowCount() { return qEnvironmentVariableIsSet("WB_BENCH_AUDIT_ROWS") ? qEnvironmentVariableIntValue("WB_BENCH_AUDIT_ROWS") : 1000000; }
const QDateTime kStart(QDate(2025, 1, 1), QTime(6, 0));
// The same car comes back every 5,000 rows, so a trail of 1,000,000 rows holds 200 rows of each.
QString carOf(int i) { return QStringLiteral("CAR-%1").arg(i % 5000); }
// One row a minute makes a day 1,440 rows. Times rise with i, so a period covers one unbroken run
// of rows.
QDateTime timeOf(int i) { return kStart.addSecs(qint64(i) * 60); }

struct Site {
    std::unique_ptr<wb::Database> db;
    int rows = rowCount();
    Site() {
        const QString dir = QStringLiteral("/tmp/wb-bench-audit-%1").arg(rows);
        const QString file = QDir(dir).filePath(QStringLiteral("bench.db"));
        // The folder name carries nothing but the row count, so after a change to the generated
        // values the cached folder has to be deleted by hand.
        if (!QFileInfo::exists(file)) {
            QDir().mkpath(dir);
            wb::NewDatabase spec;
            spec.path = file;
            spec.adminName = QStringLiteral("admin");
            spec.adminPassword = QStringLiteral("bench-only");
            spec.companyName = QStringLiteral("bench");
            const QString err = wb::createDeliveredDatabase(spec);
            if (!err.isEmpty()) qFatal("%s", qPrintable(err));
            auto fill = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
            const QStringList actions = wb::audit::allActions();
            // One transaction holds all the inserts; without it SQLite would commit each row by
            // itself.
            fill->transaction([&] {
                QSqlQuery q(fill->handle());
                q.prepare(QStringLiteral("insert into auditlog (Act_Time, User_ID, User_Name, Action, Ticket_No, Car_No, "
                                         "Before_Value, After_Value) values (?, ?, ?, ?, ?, ?, ?, ?)"));
                for (int i = 1; i <= rows; ++i) {
                    q.bindValue(0, wb::Database::canonicalDateTime(timeOf(i)));
                    q.bindValue(1, 1 + i % 4);
                    q.bindValue(2, QStringLiteral("operator-%1").arg(1 + i % 4));
                    q.bindValue(3, actions.at(i % actions.size()));
                    q.bindValue(4, i);
                    q.bindValue(5, carOf(i));
                    q.bindValue(6, QStringLiteral("ID=%1; Car_W1=12000; Mak_W1=0").arg(i));
                    q.bindValue(7, QStringLiteral("ID=%1").arg(i + 1));
                    if (!q.exec()) qFatal("insert failed");
                }
            });
            // The filling connection is closed first, so a run that built the file measures on a
            // freshly opened one, just as a cached run does.
            fill.reset();
        }
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
        // Opening can start a background check of the file; waiting here keeps that work out of
        // the timings.
        wb::bench::waitForQuietProcess();
    }
};

Site& site() {
    static Site s;
    return s;
}

// One page of 50 under the filter, starting below ID `below` (0: the newest).
void page(benchmark::State& state, const wb::AuditFilter& f, qint64 below) {
    // Fetched before the loop, so building the database on the first call is not timed.
    Site& s = site();
    wb::AuditBrowser b(*s.db);
    for (auto _ : state) {
        const auto rows = b.page(f, below > 0 ? std::optional<qint64>(below) : std::nullopt);
        // An empty page would pass for a fast one, so it is reported as an error instead.
        if (rows.isEmpty()) state.SkipWithError("empty page");
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = s.rows;
}

void BM_AuditNewestPage(benchmark::State& st) { page(st, {}, 0); }
void BM_AuditPageMidway(benchmark::State& st) { page(st, {}, site().rows / 2); }
// Below ID 60 at most 59 rows are left, still enough for a full page of 50.
void BM_AuditPageOldest(benchmark::State& st) { page(st, {}, 60); }
void BM_AuditActionFilter(benchmark::State& st) { page(st, {{}, {}, wb::audit::TicketVoided, {}}, site().rows / 2); }
void BM_AuditCarFilter(benchmark::State& st) { page(st, {{}, {}, {}, carOf(1234)}, 0); }
// With 1,000,000 rows and IDs equal to i, the matches start at 496,234 and go down in steps of
// 5,000, so a page of 50 spans nearly 250,000 rows.
void BM_AuditCarFilterMidway(benchmark::State& st) { page(st, {{}, {}, {}, carOf(1234)}, site().rows / 2); }
void BM_AuditPeriodDay(benchmark::State& st) {
    const QDateTime mid = timeOf(site().rows / 2);
    page(st, {mid.addDays(-1), mid, {}, {}}, 0);
}
void BM_AuditPeriodDayAndCar(benchmark::State& st) {
    const QDateTime mid = timeOf(site().rows / 2);
    // Thirty days are 43,200 rows, and at the default size eight of them are CAR-1234 (i from
    // 461,234 to 496,234). The last day alone, i from 498,560 to 500,000, has none and would end
    // in the empty-page error.
    page(st, {mid.addDays(-30), mid, {}, carOf(1234)}, 0);
}
void BM_AuditPeriodDayAndAction(benchmark::State& st) {
    const QDateTime mid = timeOf(site().rows / 2);
    // Actions take turns row by row, so the day holds about 1,440 / actions.size() rows of this
    // one.
    page(st, {mid.addDays(-1), mid, wb::audit::PasswordChanged, {}}, 0);
}

}  // namespace

BENCHMARK(BM_AuditNewestPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPageMidway)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPageOldest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditActionFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditCarFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditCarFilterMidway)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPeriodDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPeriodDayAndCar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditPeriodDayAndAction)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
