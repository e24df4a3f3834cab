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

OutputSettings readOutputSettings(const QString& appDir) {
    const QString ini = settingsIniPath(appDir);
    OutputSettings s;
    const QString d = ReadIniString(QStringLiteral("report"), QStringLiteral("destination"), ini).trimmed().toLower();
    if (d == u"printer") s.destination = OutputSettings::Destination::Printer;
    else if (d == u"pdf") s.destination = OutputSettings::Destination::Pdf;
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

void showPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, report);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setLayoutDirection(Qt::RightToLeft);
    dlg.setWindowTitle(QStringLiteral("معاينة الطباعة - %1").arg(report.layout().name));
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&report](QPrinter* pr) {
        QPainter p(pr);
        report.paintAll(p, *pr);
    });
    if (auto* bar = dlg.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(QStringLiteral("حفظ PDF"));
        QObject::connect(pdf, &QAction::triggered, &dlg, [&] {
            const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                      .filePath(QFileInfo(report.layout().name).completeBaseName() + ".pdf");
            const QString path = QFileDialog::getSaveFileName(&dlg, QStringLiteral("حفظ PDF"), start,
                                                              QStringLiteral("PDF (*.pdf)"));
            if (path.isEmpty()) return;
            const QString err = writePdf(report, path);
            if (!err.isEmpty())
                prompter.ask(err, Prompter::Buttons::Ok, Prompter::Icon::Critical, QString::fromLatin1(kAppTitle));
        });
    }
    dlg.exec();
}

}  // namespace wb::reports
