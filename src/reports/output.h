#pragma once
#include <QString>
#include <memory>

class QPrintPreviewDialog;
class QPrinter;

class QWidget;

namespace wb {
class Prompter;
}

namespace wb::reports {

class RenderedReport;

// Where a report goes: settings.ini beside the program, section [report],
// destination=preview|printer|pdf and pdfdir= (relative to the program's folder).
struct OutputSettings {
    enum class Destination { Preview, Printer, Pdf };
    Destination destination = Destination::Preview;
    QString pdfDir;  // absolute
};
// An empty destination means preview; any other unknown value sets *error
// (Arabic) rather than quietly falling back.
OutputSettings readOutputSettings(const QString& appDir, QString* error);

// A new file name in dir for one run of the layout, e.g. Lzrfirst_20240501-101500-123.pdf.
QString pdfFilePath(const QString& dir, const QString& layoutName);

// Each returns an empty text on success, else an Arabic description.
QString writePdf(const RenderedReport& report, const QString& path);
QString printToDefaultPrinter(const RenderedReport& report);
// The print preview: zoom, pages, print through the system dialog, export to
// PDF. The report and prompter must outlive the dialog.
std::unique_ptr<QPrintPreviewDialog> makePreview(const RenderedReport& report, QPrinter& printer, Prompter& prompter,
                                                 QWidget* parent);
// Shows it modally.
void showPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent);

}  // namespace wb::reports
