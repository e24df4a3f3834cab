/*
 * Sends a rendered report to a PDF file, the default printer or a preview window, and reads from
 * the settings which one is wanted. The PDF and printer paths both give RenderedReport::paintAll()
 * a painter and a Progress callback, and treat a false result as a cancel. Errors come back as
 * text; a cancel gives empty text, as success does, so writePdf() reports it separately through
 * its flag.
 */
#include "reports/output.h"

#include "common/inimodule.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "reports/preview.h"
#include "reports/renderer.h"

#include <QApplication>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QProgressDialog>
#include <QSaveFile>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

namespace wb::reports {

// The error pointer must not be null. An unknown destination sets the message but keeps the
// default one, and the PDF folder is still filled in.
OutputSettings readOutputSettings(const QString& appDir, QString* error) {
    const QString ini = settingsIniPath(appDir);
    OutputSettings s;
    error->clear();
    const QString value = ReadIniString(QStringLiteral("report"), QStringLiteral("destination"), ini).trimmed();
    const QString d = value.toLower();
    if (d == u"printer") s.destination = OutputSettings::Destination::Printer;
    else if (d == u"pdf") s.destination = OutputSettings::Destination::Pdf;
    else if (!d.isEmpty() && d != u"preview")
        *error = QStringLiteral("قيمة destination في القسم [report] من ملف settings.ini غير معروفة: \"%1\"\n"
                                "المسموح: preview أو printer أو pdf، والملاحظات تكتب في سطر مستقل يبدأ بالعلامة ;")
                     .arg(value);
    QString dir = ReadIniString(QStringLiteral("report"), QStringLiteral("pdfdir"), ini).trimmed();
    if (dir.isEmpty()) dir = QStringLiteral("pdf");
    s.pdfDir = QDir::cleanPath(QDir(appDir).absoluteFilePath(dir));
    return s;
}

QString pdfFilePath(const QString& dir, const QString& layoutName) {
    // Drops only the last suffix: "a.b.xml" gives "a.b".
    const QString base = QFileInfo(layoutName).completeBaseName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(dir).filePath(QStringLiteral("%1_%2.pdf").arg(base, stamp));
    // If the stamped name is taken, the suffixes -2, -3 and so on are tried until one is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("%1_%2-%3.pdf").arg(base, stamp).arg(n));
    return path;
}

namespace {
// Every page of a long report allocates and frees a few hundred kilobytes
// inside Qt's PDF and print engines; glibc would give that memory back to the
// system after each page and fault it in again for the next, a quarter of the
// writing time. While a report is written, freed memory is kept for reuse.
class KeepFreedMemory {
public:
    KeepFreedMemory() {
#ifdef __GLIBC__
        // Up to 256 MiB of free heap is held back from the system, and blocks below 32 MiB come
        // from the heap instead of their own mappings, so they can be reused.
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
    }
    ~KeepFreedMemory() {
#ifdef __GLIBC__
        // Puts back glibc's usual starting values, then malloc_trim() returns what was kept. The
        // settings apply to the whole process, not just this thread.
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        malloc_trim(0);
#endif
    }
};
}  // namespace

QString writePdf(const RenderedReport& report, const QString& path, const Progress& progress, bool* cancelled) {
    const KeepFreedMemory keep;
    if (cancelled) *cancelled = false;
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) return QStringLiteral("تعذر إنشاء المجلد:\n%1").arg(QDir::toNativeSeparators(dir));
    // Writes to a temporary file that takes the final name only at commit(), so an earlier file at
    // this path survives a failure or cancel.
    QSaveFile file(path);
    const QString cannot = QStringLiteral("تعذر كتابة الملف:\n%1").arg(QDir::toNativeSeparators(path));
    if (!file.open(QIODevice::WriteOnly)) return cannot;
    bool done = false;
    {
        // The writer holds a pointer to the file, so this block ends it before the file is
        // committed or cancelled.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setPageLayout(report.pageLayout());
        writer.setTitle(report.layout().name);
        writer.setCreator(QString::fromLatin1(kAppTitle));
        QPainter p;
        if (!p.begin(&writer)) return cannot;
        done = report.paintAll(p, writer, progress);
        p.end();
    }
    if (!done) {
        file.cancelWriting();  // nothing half-written is left behind
        if (cancelled) *cancelled = true;
        return {};
    }
    // commit() also fails if an earlier write did; the size test rejects an empty result.
    if (!file.commit() || QFileInfo(path).size() <= 0) return cannot;
    return {};
}

namespace {
void preparePrinter(QPrinter& printer, const RenderedReport& report) {
    // Puts the origin at the paper's corner instead of the printer's printable area.
    printer.setFullPage(true);  // the layout's own margins place everything
    printer.setPageLayout(report.pageLayout());
    printer.setDocName(report.layout().name);
}
}  // namespace

QString printToDefaultPrinter(const RenderedReport& report, const Progress& progress) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return QStringLiteral("لا توجد طابعة افتراضية معرفة على هذا الجهاز");
    const KeepFreedMemory keep;
    QPrinter printer(info, QPrinter::HighResolution);
    preparePrinter(printer, report);
    QPainter p;
    if (!p.begin(&printer)) return QStringLiteral("تعذر بدء الطباعة على الطابعة \"%1\"").arg(info.printerName());
    // Drops the print job on cancel, which is not reported as an error.
    if (!report.paintAll(p, printer, progress)) printer.abort();
    p.end();
    return {};
}

Progress progressWindow(QWidget* parent, const QString& label) {
    // Widgets need a QApplication; without one the callback returned is empty.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    // Shared, because the std::function holding the callback must be copyable; the dialog lives as
    // long as the last copy.
    auto dlg = std::make_shared<QProgressDialog>(label, QStringLiteral("الغاء"), 0, 100, parent);
    dlg->setObjectName(QStringLiteral("reportProgress"));
    dlg->setLayoutDirection(Qt::RightToLeft);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setMinimumDuration(500);
    dlg->setAutoClose(true);
    return [dlg](int done, int total) {
        // At least 1, since a range of 0 to 0 would show a busy indicator instead of progress.
        dlg->setMaximum(std::max(total, 1));
        dlg->setValue(std::min(done, total));
        QCoreApplication::processEvents();  // the window stays alive and the cancel button answers
        return !dlg->wasCanceled();
    };
}

std::unique_ptr<ReportPreview> makePreview(const RenderedReport& report, Prompter& prompter, QWidget* parent) {
    return std::make_unique<ReportPreview>(report, prompter, parent);
}

void showPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent) {
    // exec() blocks until the window is closed, and the preview is destroyed right after.
    makePreview(report, prompter, parent)->exec();
}

}  // namespace wb::reports
