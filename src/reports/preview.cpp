/*
 * Shows a finished report one page at a time in a dialog and sends it to a printer, a PDF or a CSV
 * file. The current page and the zoom are the shared state: buttons and the number box change them
 * through showPage and setZoom, which clamp the value and then have refresh paint that single page
 * into an image. Saving and printing work from the report itself and not from that image, so the
 * zoom does not affect them.
 */
#include "reports/preview.h"

#include "common/prompter.h"
#include "reports/csvexport.h"
#include "reports/output.h"
#include "reports/renderer.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace wb::reports {

ReportPreview::ReportPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent)
    : QDialog(parent), report_(report), prompter_(prompter) {
    setObjectName(QStringLiteral("reportPreview"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("معاينة الطباعة - %1").arg(report.layout().name));
    resize(900, 1000);

    auto* bar = new QToolBar(this);
    const auto add = [&](const char* name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("firstPage", QStringLiteral("الأولى"), [this] { showPage(0); });
    add("previousPage", QStringLiteral("السابقة"), [this] { showPage(page_ - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("pageNumber"));
    // The upper end stays at 1 for a report without pages, which keeps the range valid.
    pageBox_->setRange(1, std::max(1, report.pageCount()));
    bar->addWidget(pageBox_);
    pageCount_ = new QLabel(QStringLiteral(" / %1 ").arg(report.pageCount()), bar);
    bar->addWidget(pageCount_);
    // showPage() also sets this box, which fires the signal again. By then page_ already has the
    // new value, so the test ends the loop and spares a second paint: going to index 4 sets the
    // box to 5, and 5 - 1 equals page_.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != page_) showPage(v - 1);
    });
    add("nextPage", QStringLiteral("التالية"), [this] { showPage(page_ + 1); });
    add("lastPage", QStringLiteral("الأخيرة"), [this] { showPage(report_.pageCount() - 1); });
    bar->addSeparator();
    add("zoomIn", QStringLiteral("تكبير"), [this] { setZoom(zoom_ * 1.25); });
    add("zoomOut", QStringLiteral("تصغير"), [this] { setZoom(zoom_ / 1.25); });
    bar->addSeparator();
    add("print", QStringLiteral("طباعة"), [this] { print(); });
    add("savePdf", QStringLiteral("حفظ PDF"), [this] { savePdf(); });
    add("saveCsv", QStringLiteral("حفظ CSV"), [this] { saveCsv(); });

    pageView_ = new QLabel;
    pageView_->setObjectName(QStringLiteral("pageView"));
    pageView_->setAlignment(Qt::AlignCenter);
    scroll_ = new QScrollArea(this);
    // The scroll area takes ownership of the label, which is why it was made without a parent.
    scroll_->setWidget(pageView_);
    // Lets the label grow to the visible area, so a page smaller than the window sits centred.
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(bar);
    v->addWidget(scroll_, 1);
    if (report.pageCount() > 0) showPage(0);
}

// Callers may pass an index past either end, as the previous and next buttons do; it is clamped to
// the nearest page. The empty report is turned away first because clamp needs an upper bound not
// below the lower one.
void ReportPreview::showPage(int index) {
    if (report_.pageCount() == 0) return;
    // Must be set before the number box, whose signal handler compares against it.
    page_ = std::clamp(index, 0, report_.pageCount() - 1);
    if (pageBox_->value() != page_ + 1) pageBox_->setValue(page_ + 1);
    refresh();
}

// Limits the scale to between a quarter and four times: a step in from 3.5 would give 4.375 and
// ends at 4.
void ReportPreview::setZoom(double z) {
    zoom_ = std::clamp(z, 0.25, 4.0);
    refresh();
}

void ReportPreview::refresh() {
    const double dpi = 96.0 * zoom_;
    const QSizeF mm = report_.layout().paperSizeMm();
    // Millimetres become pixels at 96 dpi times the zoom: a sheet 210 mm wide is 794 pixels at
    // zoom 1 and 1587 at zoom 2.
    image_ = QImage(QSize(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi)),
                    QImage::Format_ARGB32_Premultiplied);
    // paintPage() scales by the device's resolution, so the image must carry it before the painter
    // starts; otherwise the page would not fit the pixel size computed above.
    image_.setDotsPerMeterX(qRound(dpi / 0.0254));
    image_.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new QImage has undefined contents, and paintPage() draws no paper background.
    image_.fill(Qt::white);
    QPainter p(&image_);
    report_.paintPage(p, page_);
    p.end();
    ++painted_;
    pageView_->setPixmap(QPixmap::fromImage(image_));
}

// True only for a completely written file. Cancelling gives false without a message, since the
// operator chose it.
bool ReportPreview::savePdfTo(const QString& path) {
    bool cancelled = false;
    const QString err = writePdf(report_, path, progressWindow(this, QStringLiteral("جارى حفظ التقرير...")), &cancelled);
    if (!err.isEmpty()) prompter_.critical(err);
    return err.isEmpty() && !cancelled;
}

bool ReportPreview::saveCsvTo(const QString& path) {
    const QString err = writeCsv(report_, path);
    if (!err.isEmpty()) prompter_.critical(err);
    return err.isEmpty();
}

namespace {
// Replaces the last extension of the layout's name: Car.rpt is offered as Car.pdf in the documents
// folder.
QString startPath(const RenderedReport& r, const char* ext) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QFileInfo(r.layout().name).completeBaseName() + QLatin1String(ext));
}
}  // namespace

void ReportPreview::savePdf() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("حفظ PDF"), startPath(report_, ".pdf"),
                                                      QStringLiteral("PDF (*.pdf)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty()) savePdfTo(path);
}

void ReportPreview::saveCsv() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("حفظ CSV"), startPath(report_, ".csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty()) saveCsvTo(path);
}

void ReportPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    // paintPage() adds the margins itself, measured from the paper's corner; an origin at the
    // printable area would shift the page by the margin twice.
    printer.setFullPage(true);
    // Set before the dialog opens so that it starts from the report's own page layout.
    printer.setPageLayout(report_.pageLayout());
    printer.setDocName(report_.layout().name);
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted) return;
    QPainter p;
    if (!p.begin(&printer)) {
        prompter_.critical(QStringLiteral("تعذر بدء الطباعة"));
        return;
    }
    // The abort comes while the painter is still active, because ending it first would complete
    // the job with only part of the pages.
    if (!report_.paintAll(p, printer, progressWindow(this, QStringLiteral("جارى الطباعة...")))) printer.abort();
    p.end();
}

}  // namespace wb::reports
