// One ticket PDF end to end (view re-created, layout read, rows read,
// pages laid out and painted, PDF written), and a long period-style table.
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/database.h"
#include "reports/reportrequest.h"
#include "ticketgen.h"
#include "reports/ticketprint.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Any prompt means the run failed; the benchmark reports it.
class FailingPrompter : public wb::Prompter {
public:
    // Keeps only the latest message and answers Ok whatever buttons were offered, so a run never
    // waits for input. The benchmarks read `last` once a call has reported failure.
    Answer ask(const QString& text, Buttons, Icon, const QString&) override {
        last = text;
        return Answer::Ok;
    }
    QString last;
};

// A throwaway program folder with its own database, settings and layouts. `tmp` is declared first,
// so it is destroyed last: the database object is gone before the directory beneath it is deleted.
struct Folder {
    QTemporaryDir tmp;
    std::unique_ptr<wb::Database> db;
    wb::AppSession s;
    FailingPrompter prompter;

    // The database file has to exist before it is opened, and the settings and layouts are in
    // place before a benchmark builds its report object on this folder.
    explicit Folder(int tickets) {
        wb::bench::createDatabaseWithTickets(tmp.path(), tickets);
        db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), tmp.path());
        QFile ini(QDir(tmp.path()).filePath(QStringLiteral("settings.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[report]\ndestination=pdf\npdfdir=out\n");
        ini.close();
        const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
        QDir(tmp.path()).mkpath(QStringLiteral("layouts"));
        // Works on copies, so a benchmark can overwrite a layout, as the period table does with
        // CLINTs.rpt, without touching the source tree.
        for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
            QFile::copy(src.filePath(f), QDir(tmp.path()).filePath(QStringLiteral("layouts/") + f));
        s.AppDir = tmp.path();
        s.DbFile = QStringLiteral("bench.db");
        s.ComName = QStringLiteral("شركة النيل للموازين");
        s.ComName2 = QStringLiteral("قسم الموازين");
        s.CreditLine = QStringLiteral("برامج النخبة 0123456");
    }
    // `out` must match `pdfdir` in the settings.ini written by the constructor.
    void clearOutput() { QDir(QDir(tmp.path()).filePath(QStringLiteral("out"))).removeRecursively(); }
};

void BM_TicketPdf(benchmark::State& state, const char* kind) {
    Folder f(10000);
    f.s.PrinterKind = QString::fromLatin1(kind);
    wb::TicketPrint tp(*f.db, f.s, f.prompter);
    int id = 1;
    for (auto _ : state) {
        // On failure the text of the last prompt becomes the benchmark's error message.
        if (!tp.printReviewed(QString::number(id))) {
            state.SkipWithError(f.prompter.last.toStdString().c_str());
            break;
        }
        // Cycles through the ids 1 to 10000, the count given to Folder: 1 gives 2, 9999 gives
        // 10000, and 10000 gives 0 + 1 = 1.
        id = id % 10000 + 1;
    }
    // The size of the last PDF only, not a sum or an average. It has to be read before
    // clearOutput() deletes the file.
    state.counters["pdf_bytes"] = double(QFileInfo(tp.Crpt().lastResult().pdfFile).size());
    f.clearOutput();
}
BENCHMARK_CAPTURE(BM_TicketPdf, laser, "Lzr")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_TicketPdf, dot_matrix, "Mtx")->Unit(benchmark::kMillisecond)->MinTime(3);

// A period report over every completed ticket of the view, grouped by customer.
void BM_PeriodTablePdf(benchmark::State& state) {
    const int rows = int(state.range(0));
    Folder f(rows);
    QFile l(QDir(f.tmp.path()).filePath(QStringLiteral("layouts/CLINTs.rpt")));
    l.open(QIODevice::WriteOnly);
    // Replaces the copied layout of that name, since WriteOnly truncates. {Com_Name} and {TITLE}
    // match the names set through setFormulas below, and vweight is the view created below.
    l.write(R"(<report page="A4" direction="rtl" size="10">
      <source query="vweight" order-by="ID"/>
      <page-header><text align="center" size="14">{Com_Name}</text><text align="center">{TITLE}</text></page-header>
      <table><column field="ID" title="مسلسل" width="10"/><column field="Car_No" title="رقم السيارة" width="20"/>
        <column field="Cust_Name" title="العميل" width="30"/><column field="Cargo" title="الشحنة" width="15"/>
        <column field="Total" title="الاجمالى" width="15" format="#,##0" align="end"/></table>
      <group by="Cust_Name"><footer label="جملة {Cust_Name}"><sum field="Total"/><count field="ID"/></footer></group>
      <report-footer label="الجملة العامة"><sum field="Total"/><count field="ID"/></report-footer>
      <page-footer><text align="end">{PAGE} / {PAGES}</text></page-footer></report>)");
    l.close();
    // Must exist before the first setAction, as the layout's source names it. Tickets with a
    // nonzero `del` stay out of the table.
    f.db->execute(QStringLiteral("create view vweight as select * from weight where del=0"));
    wb::reports::ReportRequest r(*f.db, f.s, f.prompter);
    r.setReportFileName(QStringLiteral("CLINTs.rpt"));
    r.setFormulas(0, QStringLiteral("TITLE='تقرير عن العملاء خلال الفترة'"));
    r.setFormulas(50, QStringLiteral("Com_Name='شركة النيل'"));
    for (auto _ : state) {
        // The outcome is read from lastResult(), not from this call.
        r.setAction(1);
        if (!r.lastResult().ok) {
            state.SkipWithError(f.prompter.last.toStdString().c_str());
            break;
        }
    }
    state.counters["pages"] = r.lastResult().pages;
    f.clearOutput();
}
BENCHMARK(BM_PeriodTablePdf)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
