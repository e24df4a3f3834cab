#pragma once
#include "reports/dataset.h"
#include "reports/layout.h"

#include <QDateTime>
#include <QHash>
#include <QPageLayout>
#include <QVector>

class QPainter;
class QPagedPaintDevice;

namespace wb::reports {

// Formula values by lower-case name.
using Formulas = QHash<QString, QString>;

// One drawing instruction in millimetres; x is measured from the start edge
// of the printable area, so the same page serves both directions.
struct PaintItem {
    enum class Kind { Text, Frame, Fill, Line };
    Kind kind = Kind::Text;
    QRectF rect;
    QString text;
    Align align = Align::Start;
    FontSpec font;
};

// A report laid out into pages, ready to be painted on any device (PDF
// writer, printer, preview).
class RenderedReport {
public:
    int pageCount() const { return int(pages_.size()); }
    const Layout& layout() const { return layout_; }
    const QVector<PaintItem>& items(int page) const { return pages_[page]; }
    // Paper size and orientation, margins zero (the layout places everything).
    QPageLayout pageLayout() const;

    // Paints one page; the painter's origin is the paper's top-left corner.
    void paintPage(QPainter& p, int index) const;
    // Paints every page, starting a new device page between them.
    void paintAll(QPainter& p, QPagedPaintDevice& device) const;

private:
    friend class Renderer;
    Layout layout_;
    QVector<QVector<PaintItem>> pages_;
};

// Lays the rows out with the layout's sections.
class Renderer {
public:
    Renderer(const Layout& layout, const DataSet& data, const Formulas& formulas,
             const QDateTime& printedAt = QDateTime::currentDateTime());
    RenderedReport render();

    // The text of a value as printed (exposed for tests).
    static QString formatValue(const QVariant& v, const ValueFormat& f);

private:
    struct Ctx {
        int row = -1;
        int page = 0;
        int pages = 0;
        const QHash<QString, QVariant>* extra = nullptr;
    };
    QVariant lookup(const QString& name, const Ctx& c) const;
    QString expand(const QString& text, const ValueFormat& f, const Ctx& c) const;
    bool visible(const std::optional<Condition>& when, const Ctx& c) const;

    double lineHeight(const FontSpec& f) const;
    double linesHeight(const QVector<TextLine>& lines) const;
    void emitLines(QVector<PaintItem>& out, const QVector<TextLine>& lines, double& y, const Ctx& c) const;
    void emitForm(QVector<PaintItem>& out, double y, const Ctx& c) const;

    // Body flow helpers.
    void newPage();
    void ensure(double h);
    void emitTableHeader();
    void emitRow(int row);
    void emitTotals(const TotalRow& t, const QVector<int>& rows, int contextRow, bool strong);
    QVector<double> columnEdges() const;

    const Layout& l_;
    const DataSet& d_;
    const Formulas& f_;
    QDateTime printedAt_;
    double contentW_ = 0, contentH_ = 0, bodyTop_ = 0, bodyBottom_ = 0;

    QVector<QVector<PaintItem>> pages_;
    QVector<int> pageRow_;  // the row that page headers and footers read
    double y_ = 0;
    bool pageHasBody_ = false;
    bool inTable_ = false;
};

}  // namespace wb::reports
