// A period report over 100,000 tickets of one period, as the reports screen
// runs it: the view re-created by PeriodReports, the rows read and laid out,
// the first page painted on screen; then page turns and the whole PDF.
// WB_BENCH_TICKETS changes the size; the database is cached in /tmp.
// With WB_BENCH_PERIOD_ROWS=R the database is the shared one of N tickets
// spread over five years, and the period holds its last R tickets (a year's
// traffic at a busy site is about 70,000); every period report then also
// goes to PDF end to end.
#include "common/appsession.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "data/database.h"
#include "data/savedqueries.h"
#include "reports/output.h"
#include "reports/periodreports.h"
#include "reports/preview.h"
#include "reports/reportengine.h"
#include "reports/reportrequest.h"
#include "reports/forms/frmrperiod.h"
#include "reports/reportsmenu.h"
#include "ticketgen.h"

#include <QDir>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>

namespace {

class CountingPrompter : public wb::Prompter {
public:
    Answer ask(const QString& text, Buttons, Icon, const QString&) override {
        last = text;
        return Answer::Ok;
    }
    QString last;
};

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct Fixture {
    QString dir;
    std::unique_ptr<wb::Database> db;
    wb::AppSession s;
    CountingPrompter prompter;
    wb::Clock clock;
    int n = 0;
    wb::PeriodChoice choice;
    Fixture() {
        const int periodRows = qEnvironmentVariableIntValue("WB_BENCH_PERIOD_ROWS");
        if (periodRows > 0) {
            n = wb::bench::benchTicketCount(1000000);
            dir = wb::bench::cachedTicketDatabase(n);
        } else {
            n = wb::bench::benchTicketCount(100000);
            dir = QDir::temp().filePath(QStringLiteral("wb-bench-period-%1").arg(n));
            QDir().mkpath(dir);
            if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("bench.db"))))
                wb::bench::createDatabaseWithTickets(dir, n);
        }
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
        // Every ticket of the generated years, or the last periodRows of them.
        choice.from = QDateTime(QDate(2019, 1, 1), QTime(0, 0));
        choice.to = QDateTime(QDate(2030, 1, 1), QTime(23, 59));
        choice.direction = 0;
        if (periodRows > 0) {
            const QString first = db->scalar(QStringLiteral("select min(WNow) from weight where id>?"),
                                             {qMax(0, n - periodRows)}).toString();
            choice.from = QDateTime::fromString(first, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The last ticket's car, customer and cargo for the reports about one of them.
            const QVariantList last{n};
            choice.car = db->scalar(QStringLiteral("select Car_No from weight where id=?"), last).toString();
            choice.customer = db->scalar(QStringLiteral("select Cust_Name from weight where id=?"), last).toString();
            choice.cargo = db->scalar(QStringLiteral("select Cargo from weight where id=?"), last).toString();
        }
        QDir(dir).mkpath(QStringLiteral("out"));
        wb::bench::waitForQuietProcess();
        QDir(dir).mkpath(QStringLiteral("layouts"));
        const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
        for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files)) {
            QFile::remove(QDir(dir).filePath(QStringLiteral("layouts/") + f));
            QFile::copy(src.filePath(f), QDir(dir).filePath(QStringLiteral("layouts/") + f));
        }
        s.AppDir = dir;
        s.DbFile = QStringLiteral("bench.db");
        s.ComName = QStringLiteral("شركة النيل للموازين");
    }
    wb::PeriodChoice everything() const { return choice; }
    // The view and the request as the dialog leaves them, laid out.
    std::optional<wb::reports::RenderedReport> prepare(wb::PeriodKind kind, int* rows) {
        wb::PeriodReports service(*db, s, prompter, clock);
        wb::reports::ReportRequest crpt(*db, s, prompter);
        service.prepareRequest(crpt);
        wb::redefineSavedQuery(*db, wb::PeriodReports::dropStatement(kind), service.viewDefinition(kind, everything()));
        const auto f = service.formulas(kind, everything());
        for (auto it = f.begin(); it != f.end(); ++it) crpt.setFormulas(it.key(), it.value());
        crpt.setReportFileName(QString::fromUtf8(wb::PeriodReports::spec(kind).reportFile));
        std::optional<wb::reports::RenderedReport> out;
        const QString err = wb::reports::ReportEngine(*db, s, prompter).prepare(crpt, &out, rows);
        if (!err.isEmpty()) prompter.last = err;
        return out;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// From the print button to the first page on screen: view, rows, layout of
// every page, the preview window with page 1 painted.
void BM_FirstPreviewPage(benchmark::State& state, wb::PeriodKind kind) {
    auto& f = fixture();
    int pages = 0, rows = 0;
    for (auto _ : state) {
        auto report = f.prepare(kind, &rows);
        if (!report) {
            state.SkipWithError(f.prompter.last.toStdString().c_str());
            return;
        }
        wb::reports::ReportPreview preview(*report, f.prompter);
        benchmark::DoNotOptimize(preview.pageImage().constBits());
        pages = report->pageCount();
        state.PauseTiming();
        report.reset();  // releasing it is not part of opening
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = rows;
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK_CAPTURE(BM_FirstPreviewPage, customers_grouped, wb::PeriodKind::ClintS)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstPreviewPage, all_directions_plain, wb::PeriodKind::InOut)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// Turning to another page in the preview.
void BM_PageTurn(benchmark::State& state) {
    auto& f = fixture();
    int rows = 0;
    auto report = f.prepare(wb::PeriodKind::ClintS, &rows);
    wb::reports::ReportPreview preview(*report, f.prompter);
    int page = 0;
    for (auto _ : state) {
        page = (page + 997) % report->pageCount();
        preview.showPage(page);
    }
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond)->MinTime(2);

// The whole report into a PDF file; time per page.
void BM_WholePdf(benchmark::State& state, wb::PeriodKind kind) {
    auto& f = fixture();
    int rows = 0;
    auto report = f.prepare(kind, &rows);
    const QString path = QDir(f.dir).filePath(QStringLiteral("out/bench.pdf"));
    int progressCalls = 0;
    for (auto _ : state) {
        const QString err = wb::reports::writePdf(*report, path, [&](int, int) { ++progressCalls; return true; });
        if (!err.isEmpty()) {
            state.SkipWithError(err.toStdString().c_str());
            return;
        }
    }
    state.counters["pages"] = report->pageCount();
    state.counters["ms_per_page"] = benchmark::Counter(double(report->pageCount()) * state.iterations() / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pdf_MiB"] = double(QFileInfo(path).size()) / 1048576.0;
    state.counters["peak_MiB"] = peakMiB();
    QFile::remove(path);
}
BENCHMARK_CAPTURE(BM_WholePdf, customers_grouped, wb::PeriodKind::ClintS)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening a period dialog whose list holds the distinct values of active
// tickets (the car numbers): the list's statement over the whole table.
void BM_PeriodDialogList(benchmark::State& state) {
    auto& f = fixture();
    wb::PeriodReports service(*f.db, f.s, f.prompter, f.clock);
    qsizetype entries = 0;
    for (auto _ : state) entries = service.choices(wb::PeriodReports::spec(wb::PeriodKind::Car).listColumn).size();
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_PeriodDialogList)->Unit(benchmark::kMillisecond)->Iterations(5);

// The car report's dialog from the button to its first paint: controls, the
// car list read and filled, the layout sized, the dialog painted.
// WB_BENCH_PICTURE=<file.png> keeps a picture of it as opened.
void BM_PeriodDialogOpen(benchmark::State& state) {
    auto& f = fixture();
    wb::PeriodReports service(*f.db, f.s, f.prompter, f.clock);
    wb::ReportsMenu menu(*f.db, f.s, f.prompter);
    int entries = 0;
    for (auto _ : state) {
        auto dlg = std::make_unique<wb::FrmRPeriod>(wb::PeriodKind::Car, service, menu, f.prompter, f.s);
        dlg->show();
        QCoreApplication::processEvents();
        entries = dlg->CmbCar_no->count();
        state.PauseTiming();
        const QString picture = qEnvironmentVariable("WB_BENCH_PICTURE");
        if (!picture.isEmpty()) dlg->grab().save(picture);
        dlg.reset();  // closing is not part of opening
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_PeriodDialogOpen)->Unit(benchmark::kMillisecond)->Iterations(9);

// Each period report from the print button to its PDF written, with
// settings.ini's destination "pdf": view, rows, layout, every page.
void BM_PeriodReportPdf(benchmark::State& state, wb::PeriodKind kind) {
    if (qEnvironmentVariableIntValue("WB_BENCH_PERIOD_ROWS") <= 0) {
        state.SkipWithError("needs WB_BENCH_PERIOD_ROWS");
        return;
    }
    auto& f = fixture();
    const QString path = QDir(f.dir).filePath(QStringLiteral("out/period.pdf"));
    int pages = 0, rows = 0;
    for (auto _ : state) {
        auto report = f.prepare(kind, &rows);
        if (!report) {
            state.SkipWithError(f.prompter.last.toStdString().c_str());
            return;
        }
        const QString err = wb::reports::writePdf(*report, path, [](int, int) { return true; });
        if (!err.isEmpty()) {
            state.SkipWithError(err.toStdString().c_str());
            return;
        }
        pages = report->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = rows;
    state.counters["peak_MiB"] = peakMiB();
    QFile::remove(path);
}
BENCHMARK_CAPTURE(BM_PeriodReportPdf, Car, wb::PeriodKind::Car)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, CarCount, wb::PeriodKind::CarCount)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, Clint, wb::PeriodKind::Clint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, ClintS, wb::PeriodKind::ClintS)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, Cargo, wb::PeriodKind::Cargo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, CargoS, wb::PeriodKind::CargoS)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, InOut, wb::PeriodKind::InOut)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, DelWeight, wb::PeriodKind::DelWeight)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeriodReportPdf, WeightCount, wb::PeriodKind::WeightCount)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
