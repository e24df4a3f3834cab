#include "reports/output.h"

#include "common/inimodule.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "reports/renderer.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QToolBar>

namespace wb::reports {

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
    const QString base = QFileInfo(layoutName).completeBaseName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(dir).filePath(QStringLiteral("%1_%2.pdf").arg(base, stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("%1_%2-%3.pdf").arg(base, stamp).arg(n));
    return path;
}

QString writePdf(const RenderedReport& report, const QString& path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) return QStringLiteral("تعذر إنشاء المجلد:\n%1").arg(QDir::toNativeSeparators(dir));
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageLayout(report.pageLayout());
    writer.setTitle(report.layout().name);
    writer.setCreator(QString::fromLatin1(kAppTitle));
    QPainter p;
    if (!p.begin(&writer)) return QStringLiteral("تعذر كتابة الملف:\n%1").arg(QDir::toNativeSeparators(path));
    report.paintAll(p, writer);
    p.end();
    if (QFileInfo(path).size() <= 0) return QStringLiteral("تعذر كتابة الملف:\n%1").arg(QDir::toNativeSeparators(path));
    return {};
}

namespace {
void preparePrinter(QPrinter& printer, const RenderedReport& report) {
    printer.setFullPage(true);  // the layout's own margins place everything
    printer.setPageLayout(report.pageLayout());
    printer.setDocName(report.layout().name);
}
}  // namespace

QString printToDefaultPrinter(const RenderedReport& report) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return QStringLiteral("لا توجد طابعة افتراضية معرفة على هذا الجهاز");
    QPrinter printer(info, QPrinter::HighResolution);
    preparePrinter(printer, report);
    QPainter p;
    if (!p.begin(&printer)) return QStringLiteral("تعذر بدء الطباعة على الطابعة \"%1\"").arg(info.printerName());
    report.paintAll(p, printer);
    p.end();
    return {};
}

std::unique_ptr<QPrintPreviewDialog> makePreview(const RenderedReport& report, QPrinter& printer, Prompter& prompter,
                                                 QWidget* parent) {
    preparePrinter(printer, report);
    auto dlg = std::make_unique<QPrintPreviewDialog>(&printer, parent);
    QPrintPreviewDialog* d = dlg.get();
    d->setObjectName(QStringLiteral("reportPreview"));
    d->setLayoutDirection(Qt::RightToLeft);
    d->setWindowTitle(QStringLiteral("معاينة الطباعة - %1").arg(report.layout().name));
    QObject::connect(d, &QPrintPreviewDialog::paintRequested, d, [&report](QPrinter* pr) {
        QPainter p(pr);
        report.paintAll(p, *pr);
    });
    if (auto* bar = d->findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(QStringLiteral("حفظ PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, d, [&report, &prompter, d] {
            const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                      .filePath(QFileInfo(report.layout().name).completeBaseName() + ".pdf");
            const QString path = QFileDialog::getSaveFileName(d, QStringLiteral("حفظ PDF"), start,
                                                              QStringLiteral("PDF (*.pdf)"));
            if (path.isEmpty()) return;
            const QString err = writePdf(report, path);
            if (!err.isEmpty())
                prompter.critical(err);
        });
    }
    return dlg;
}

void showPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    makePreview(report, printer, prompter, parent)->exec();
}

}  // namespace wb::reports
