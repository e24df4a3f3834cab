#pragma once
#include "reports/dataset.h"
#include "reports/layout.h"
#include "reports/qrcode.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QVector>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace wb::reports {

// Formula values by lower-case name.
using Formulas = QHash<QString, QString>;

// One drawing instruction in millimetres; x is measured from the start edge
// of the printable area, so the same page serves both directions.
struct PaintItem {
    enum class Kind { Text, Frame, Fill, Line, Qr, Image };
    Kind kind = Kind::Text;
    QRectF rect;
    QString text;  // Qr: the encoded text
    Align align = Align::Start;
    FontSpec font;
    std::shared_ptr<const QrSymbol> qr;  // drawn square and centred in rect, never mirrored
    std::shared_ptr<const QImage> image;  // Image: fitted in rect keeping its proportions, centred, never mirrored
};

// A camera picture of the printed ticket, or the short note printed in its
// empty frame when the picture cannot be shown (gone, changed since saved).
struct PrintedPhoto {
    QImage image;
    QString note;
};
// By photoKey(step, camera); a picture the ticket never had is not there.
using Photos = QHash<QString, PrintedPhoto>;
inline QString photoKey(const QString& step, int camera) {
    return step + u'/' + QString::number(camera);
}

class Renderer;

// Called while pages are painted or written: pages done, pages in all.
// Returning false cancels.
using Progress = std::function<bool(int done, int total)>;

// A report laid out into pages, ready to be painted on any device (PDF
// writer, printer, preview). Table rows are kept as row numbers and turned
// into drawing instructions only when their page is painted, so a long
// report costs little memory and its first page shows at once.
class RenderedReport {
public:
    RenderedReport();
    ~RenderedReport();
    RenderedReport(RenderedReport&&) noexcept;
    RenderedReport& operator=(RenderedReport&&) noexcept;

    int pageCount() const { return int(pages_.size()); }
    const Layout& layout() const;
    // Every drawing instruction of a page, rows included.
    QVector<PaintItem> items(int page) const;
    // Paper size and orientation, margins zero (the layout places everything).
    QPageLayout pageLayout() const;

    // Paints one page; the painter's origin is the paper's top-left corner.
    void paintPage(QPainter& p, int index) const;
    // Paints every page, starting a new device page between them; false when
    // progress asked to stop.
    bool paintAll(QPainter& p, QPagedPaintDevice& device, const Progress& progress = {}) const;

    // The table as data, in printed order (titles, then one line per row);
    // a report without a table gives its source's columns and rows.
    QStringList csvHeader() const;
    int csvRowCount() const;
    QStringList csvRow(int i) const;

private:
    friend class Renderer;
    struct RowAt {
        int row;
        float y;
    };
    struct Page {
        QVector<PaintItem> items;
        QVector<RowAt> rows;
    };
    std::shared_ptr<const Renderer> src_;
    QVector<Page> pages_;
    QVector<int> order_;  // rows in printed order
    struct TextCache;
    std::unique_ptr<TextCache> cache_;
};

// Lays the rows out with the layout's sections.
class Renderer : public std::enable_shared_from_this<Renderer> {
public:
    // Lays out every page; rows are painted later. A picture that cannot be
    // made from its value (a text too long for a QR code) throws Failure
    // with the Arabic message and the layout's line.
    static RenderedReport render(const Layout& layout, const DataSet& data, const Formulas& formulas,
                                 const QDateTime& printedAt = QDateTime::currentDateTime(),
                                 const Photos& photos = {});

    // The text of a value as printed (exposed for tests).
    static QString formatValue(const QVariant& v, const ValueFormat& f);

    Renderer(const Layout& layout, const DataSet& data, const Formulas& formulas, const QDateTime& printedAt,
             const Photos& photos = {});

    const Layout& layout() const { return l_; }
    const DataSet& data() const { return d_; }
    // The instructions of one table row at height y.
    void emitRowItems(QVector<PaintItem>& out, int row, double y) const;

private:
    struct Ctx {
        int row = -1;
        int page = 0;
        int pages = 0;
        const QVector<int>* scope = nullptr;  // rows that totals inside texts add up
    };
    QVariant lookup(const QString& name, const Ctx& c) const;
    QVariant aggregate(const QString& key, const Ctx& c, ValueFormat* fmt) const;
    // isolate: each value kept in its own reading order inside Arabic text;
    // off for a picture's value, whose characters are taken as they are.
    QString expand(const QString& text, const ValueFormat& f, const Ctx& c, bool isolate = true) const;
    bool visible(const std::optional<Condition>& when, const Ctx& c) const;

    double lineHeight(const FontSpec& f) const;
    double linesHeight(const QVector<TextLine>& lines) const;
    void emitLines(QVector<PaintItem>& out, const QVector<TextLine>& lines, double& y, const Ctx& c) const;
    void emitForm(QVector<PaintItem>& out, double y, const Ctx& c) const;
    void emitPicture(QVector<PaintItem>& out, const QRectF& r, const QString& value, const Picture& pic,
                     const Ctx& c) const;

    // Body flow helpers.
    void layoutAll(RenderedReport& out);
    QVector<int> groupOrder(QVector<QVector<int>>* rank = nullptr) const;
    void newPage();
    void ensure(double h);
    void emitTableHeader();
    void emitGroupHeader(int level, int row);
    void emitRow(int row);
    void emitTotals(const TotalRow& t, const QVector<int>& rows, int contextRow, bool strong);

    Layout l_;
    DataSet d_;
    Formulas f_;
    QDateTime printedAt_;
    Photos photos_;
    double contentW_ = 0, contentH_ = 0, bodyTop_ = 0, bodyBottom_ = 0;
    QVector<double> edges_;
    QVector<int> cellCol_;  // per table column: its data column, or -1 when a formula or page value answers
    double rowH_ = 0;

    QVector<RenderedReport::Page>* pages_ = nullptr;
    QVector<int> pageRow_;  // the row that page headers and footers read
    QVector<int> openGroup_;  // per level: the row that opened the group still running, or -1
    double y_ = 0;
    bool pageHasBody_ = false;
    bool inTable_ = false;
};

}  // namespace wb::reports
