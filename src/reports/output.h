#pragma once
#include "reports/renderer.h"

#include <QString>
#include <memory>

class QWidget;

namespace wb {
class Prompter;
}

namespace wb::reports {

class ReportPreview;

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

// Each returns an empty text on success, else an Arabic description. A PDF
// is written to a temporary file and moved into place only when complete:
// when progress cancels, no file is left and *cancelled is set.
QString writePdf(const RenderedReport& report, const QString& path, const Progress& progress = {},
                 bool* cancelled = nullptr);
QString printToDefaultPrinter(const RenderedReport& report, const Progress& progress = {});

// A progress window with a cancel button for long runs (shown only when a
// run lasts), or nothing without a window system.
Progress progressWindow(QWidget* parent, const QString& label);

// The preview: pages painted only when shown, print, PDF and CSV. The report
// and prompter must outlive the dialog.
std::unique_ptr<ReportPreview> makePreview(const RenderedReport& report, Prompter& prompter, QWidget* parent);
// Shows it modally.
void showPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent);

}  // namespace wb::reports
