#include "reports/renderer.h"

#include "common/bidi.h"
#include "common/numeric.h"
#include "reports/expressions.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace wb::reports {

namespace {

constexpr double kPadMm = 1.0;
constexpr double kGapMm = 2.0;

// Thousands separators in the leading run of digits (after a sign).
QString groupThousands(QString s) {
    const qsizetype from = s.startsWith(u'-') ? 1 : 0;
    qsizetype intEnd = from;
    while (intEnd < s.size() && s[intEnd].isDigit()) ++intEnd;
    for (qsizetype i = intEnd - 3; i > from; i -= 3) s.insert(i, u',');
    return s;
}

QString formatNumber(double v, const QString& pattern) {
    // The weight display's own form: a weight in tonnes keeps its decimals.
    const QString named = pattern.trimmed().toLower();
    if (named == u"general") return generalNumber(v);
    if (named == u"#,general") return groupThousands(generalNumber(v));
    const qsizetype dot = pattern.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(pattern.mid(dot + 1).count(u'0') + pattern.mid(dot + 1).count(u'#'));
    const QString s = QLocale::c().toString(v, 'f', decimals);
    return pattern.contains(u',') ? groupThousands(s) : s;
}

QString formatDate(const QVariant& v, const QString& pattern) {
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(pattern);
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(pattern);
    const QString s = v.toString().trimmed();
    QDateTime t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (t.isValid()) return t.toString(pattern);
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (d.isValid()) return d.toString(pattern);
    return s;
}

Qt::Alignment physical(Align a, bool rtl) {
    // Absolute, so the painter does not flip it again for right-to-left text.
    switch (a) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Start: return Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    case Align::End: return Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    }
    return Qt::AlignHCenter;
}

}  // namespace

// ---------------------------------------------------------------- values

QString Renderer::formatValue(const QVariant& v, const ValueFormat& f) {
    if (!v.isValid() || v.isNull()) return QString();
    double num = 0;
    const bool isNum = toNumber(v, &num);
    if (!f.map.isEmpty()) {
        const QString key = isNum ? generalNumber(num) : v.toString().trimmed();
        const auto it = f.map.constFind(key);
        if (it != f.map.constEnd()) return *it;
    }
    if (f.hideZero && isNum && num == 0) return QString();
    if (!f.date.isEmpty()) return formatDate(v, f.date);
    if (isNum && !f.number.isEmpty()) return formatNumber(num, f.number);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return generalNumber(num);
    return v.toString();
}

Renderer::Renderer(const Layout& layout, const DataSet& data, const Formulas& formulas, const QDateTime& printedAt)
    : l_(layout), d_(data), f_(formulas), printedAt_(printedAt) {}

QVariant Renderer::lookup(const QString& name, const Ctx& c) const {
    const QString key = name.toLower();
    if (c.extra) {
        const auto it = c.extra->constFind(key);
        if (it != c.extra->constEnd()) return *it;
    }
    if (key == u"page") return c.page;
    if (key == u"pages") return c.pages;
    if (key == u"print_date") return printedAt_.toString(QStringLiteral("yyyy/MM/dd"));
    if (key == u"print_time") return printedAt_.toString(QStringLiteral("hh:mm AP"));
    if (auto it = f_.constFind(key); it != f_.constEnd()) return *it;
    const int col = d_.indexOf(name);
    if (col >= 0) return c.row >= 0 && c.row < d_.rows.size() ? d_.rows[c.row][col] : QVariant();
    if (auto it = l_.formulaDefaults.constFind(key); it != l_.formulaDefaults.constEnd()) return *it;
    return {};  // a column the source does not have (FName on some tickets) prints as nothing
}

QString Renderer::expand(const QString& text, const ValueFormat& f, const Ctx& c) const {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text[i];
        if (ch == u'{') {
            const qsizetype end = text.indexOf(u'}', i + 1);
            if (end > i) {
                // Digit runs inside a text value (remarks, credit line, dates in a
                // title) would otherwise be reordered by the Arabic around them.
                const QString v = isolateNumbers(formatValue(lookup(text.mid(i + 1, end - i - 1).trimmed(), c), f));
                // Each inserted value is isolated: it keeps its order inside Arabic text.
                if (!v.isEmpty()) out += firstStrongIsolate(v);
                i = end + 1;
                continue;
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

bool Renderer::visible(const std::optional<Condition>& when, const Ctx& c) const {
    return !when || when->matches(lookup(when->field(), c));
}

// ---------------------------------------------------------------- layout

double Renderer::lineHeight(const FontSpec& f) const {
    const double pt = f.size > 0 ? f.size : l_.fontSize;
    return pt * 25.4 / 72.0 * 1.8;  // room for Arabic ascenders and descenders
}

double Renderer::linesHeight(const QVector<TextLine>& lines) const {
    double h = 0;
    for (const TextLine& line : lines) {
        if (line.height > 0) {
            h += line.height;
            continue;
        }
        double lh = line.parts.isEmpty() ? lineHeight({}) : 0;
        for (const TextPart& p : line.parts) lh = std::max(lh, lineHeight(p.font));
        h += lh;
    }
    return h;
}

void Renderer::emitLines(QVector<PaintItem>& out, const QVector<TextLine>& lines, double& y, const Ctx& c) const {
    for (const TextLine& line : lines) {
        double lh = line.height;
        if (lh <= 0) {
            lh = line.parts.isEmpty() ? lineHeight({}) : 0;
            for (const TextPart& p : line.parts) lh = std::max(lh, lineHeight(p.font));
        }
        for (const TextPart& p : line.parts) {
            if (!visible(p.when, c)) continue;
            PaintItem it;
            it.rect = QRectF(0, y, contentW_, lh);
            it.text = expand(p.text, p.format, c);
            it.align = p.align;
            it.font = p.font;
            out << it;
        }
        y += lh;
    }
}

void Renderer::emitForm(QVector<PaintItem>& out, double y0, const Ctx& c) const {
    for (const FormItem& f : l_.form->items) {
        if (!visible(f.when, c)) continue;
        QRectF r = f.rect.translated(0, y0);
        switch (f.kind) {
        case FormItem::Kind::Box:
            out << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
            break;
        case FormItem::Kind::Line:
            out << PaintItem{PaintItem::Kind::Line, r, {}, Align::Start, {}};
            break;
        case FormItem::Kind::Label:
            if (f.box) out << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
            out << PaintItem{PaintItem::Kind::Text, r, expand(f.value, f.format, c), f.align, f.font};
            break;
        case FormItem::Kind::Field: {
            const QString value = expand(f.value, f.format, c);
            if (f.hideEmpty && value.isEmpty()) break;
            if (!f.label.isEmpty()) {
                const QRectF lr(r.x(), r.y(), f.labelWidth, r.height());
                out << PaintItem{PaintItem::Kind::Text, lr, f.label, Align::Start, {f.font.size, true}};
            }
            const QRectF vr(r.x() + f.labelWidth, r.y(), r.width() - f.labelWidth, r.height());
            if (f.box) out << PaintItem{PaintItem::Kind::Frame, vr, {}, Align::Start, {}};
            out << PaintItem{PaintItem::Kind::Text, vr, value, f.align, f.font};
            break;
        }
        }
    }
}

QVector<double> Renderer::columnEdges() const {
    double total = 0;
    for (const Column& c : l_.table->columns) total += c.width;
    QVector<double> edges{0};
    for (const Column& c : l_.table->columns) edges << edges.back() + c.width / total * contentW_;
    return edges;
}

void Renderer::newPage() {
    pages_.push_back({});
    pageRow_.push_back(-1);
    y_ = bodyTop_;
    pageHasBody_ = false;
    if (inTable_ && l_.table->repeatHeader) emitTableHeader();
}

void Renderer::ensure(double h) {
    if (pages_.isEmpty() || (y_ + h > bodyBottom_ + 1e-6 && pageHasBody_)) newPage();
}

void Renderer::emitTableHeader() {
    const Table& t = *l_.table;
    const double h = t.rowHeight > 0 ? t.rowHeight : lineHeight(t.headerFont);
    const QVector<double> e = columnEdges();
    auto& page = pages_.back();
    page << PaintItem{PaintItem::Kind::Fill, QRectF(0, y_, contentW_, h), {}, Align::Start, {}};
    for (int i = 0; i < t.columns.size(); ++i) {
        const QRectF r(e[i], y_, e[i + 1] - e[i], h);
        page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        page << PaintItem{PaintItem::Kind::Text, r, t.columns[i].title, Align::Center, t.headerFont};
    }
    y_ += h;
}

void Renderer::emitRow(int row) {
    const Table& t = *l_.table;
    const double h = t.rowHeight > 0 ? t.rowHeight : lineHeight(t.font);
    ensure(h);
    if (pageRow_.back() < 0) pageRow_.back() = row;
    const QVector<double> e = columnEdges();
    Ctx c;
    c.row = row;
    auto& page = pages_.back();
    for (int i = 0; i < t.columns.size(); ++i) {
        const Column& col = t.columns[i];
        const QRectF r(e[i], y_, e[i + 1] - e[i], h);
        page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        page << PaintItem{PaintItem::Kind::Text, r, expand(u'{' + col.field + u'}', col.format, c), col.align, t.font};
    }
    y_ += h;
    pageHasBody_ = true;
}

void Renderer::emitTotals(const TotalRow& t, const QVector<int>& rows, int contextRow, bool strong) {
    const Table& tab = *l_.table;
    const FontSpec font{tab.font.size, strong};
    const double h = tab.rowHeight > 0 ? tab.rowHeight : lineHeight(font);
    ensure(h);
    const QVector<double> e = columnEdges();
    Ctx c;
    c.row = contextRow;
    QString label = expand(t.label, {}, c);

    QHash<int, QString> cells;  // column index -> text
    for (const Aggregate& a : t.values) {
        double sum = 0;
        int count = 0;
        for (int r : rows) {
            const QVariant v = a.field.isEmpty() ? QVariant(1) : d_.value(r, a.field);
            if (v.isNull() || !v.isValid()) continue;
            ++count;
            double x = 0;
            if (toNumber(v, &x)) sum += x;
        }
        int colIdx = -1;
        for (int i = 0; i < tab.columns.size(); ++i)
            if (!a.field.isEmpty() && tab.columns[i].field.compare(a.field, Qt::CaseInsensitive) == 0) colIdx = i;
        ValueFormat fmt;
        if (a.format) fmt = *a.format;
        else if (colIdx >= 0 && a.kind == Aggregate::Kind::Sum) fmt.number = tab.columns[colIdx].format.number;
        const QString text = formatValue(a.kind == Aggregate::Kind::Sum ? QVariant(sum) : QVariant(count), fmt);
        if (colIdx < 0) {
            label += u' ' + firstStrongIsolate(text);
        } else {
            cells.insert(colIdx, firstStrongIsolate(text));
        }
    }
    // The label spans the first run of columns without a total, wherever it
    // is, so a total in the first column does not push the label out.
    const int n = int(tab.columns.size());
    int labelFrom = 0;
    while (labelFrom < n && cells.contains(labelFrom)) ++labelFrom;
    int labelTo = labelFrom;
    while (labelTo < n && !cells.contains(labelTo)) ++labelTo;
    if (labelFrom == n && !label.trimmed().isEmpty()) cells[0] = label + u' ' + cells[0];  // no free column
    auto& page = pages_.back();
    for (int i = 0; i < n; ++i) {
        if (i == labelFrom) {
            const QRectF r(e[labelFrom], y_, e[labelTo] - e[labelFrom], h);
            page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
            page << PaintItem{PaintItem::Kind::Text, r, label, Align::Start, font};
            i = labelTo - 1;
            continue;
        }
        const QRectF r(e[i], y_, e[i + 1] - e[i], h);
        page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        if (cells.contains(i)) page << PaintItem{PaintItem::Kind::Text, r, cells[i], tab.columns[i].align, font};
    }
    y_ += h;
    pageHasBody_ = true;
}

RenderedReport Renderer::render() {
    const QSizeF paper = l_.paperSizeMm();
    contentW_ = paper.width() - l_.marginsMm.left() - l_.marginsMm.right();
    contentH_ = paper.height() - l_.marginsMm.top() - l_.marginsMm.bottom();
    const double headerH = linesHeight(l_.pageHeader);
    const double footerH = linesHeight(l_.pageFooter);
    bodyTop_ = headerH > 0 ? headerH + kGapMm : 0;
    bodyBottom_ = contentH_ - (footerH > 0 ? footerH + kGapMm : 0);
    pages_.clear();
    pageRow_.clear();
    inTable_ = false;
    newPage();

    // Report header.
    if (!l_.reportHeader.isEmpty()) {
        Ctx c;
        c.row = d_.rows.isEmpty() ? -1 : 0;
        ensure(linesHeight(l_.reportHeader));
        emitLines(pages_.back(), l_.reportHeader, y_, c);
        pageHasBody_ = true;
    }

    if (l_.table) {
        if (l_.form) {  // a form above a table is printed once, from the first row
            Ctx c;
            c.row = d_.rows.isEmpty() ? -1 : 0;
            ensure(l_.form->height);
            emitForm(pages_.back(), y_, c);
            y_ += l_.form->height + kGapMm;
            pageHasBody_ = true;
        }
        // Rows in group order; the source order is kept inside a group.
        QVector<int> order(d_.rows.size());
        for (int i = 0; i < order.size(); ++i) order[i] = i;
        if (!l_.groups.isEmpty()) {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                for (const Group& g : l_.groups) {
                    const int c = compareValues(d_.value(a, g.by), d_.value(b, g.by));
                    if (c != 0) return c < 0;
                }
                return false;
            });
        }
        ensure(lineHeight(l_.table->headerFont) * 2);
        inTable_ = true;
        emitTableHeader();
        const int levels = int(l_.groups.size());
        QVector<QVector<int>> groupRows(levels);
        auto closeGroups = [&](int from, int lastRow) {
            for (int k = levels - 1; k >= from; --k) {
                if (l_.groups[k].footer) emitTotals(*l_.groups[k].footer, groupRows[k], lastRow, true);
                groupRows[k].clear();
            }
        };
        for (int i = 0; i < order.size(); ++i) {
            const int row = order[i];
            int changed = levels;
            if (i == 0) changed = 0;
            else
                for (int k = 0; k < levels; ++k)
                    if (compareValues(d_.value(row, l_.groups[k].by), d_.value(order[i - 1], l_.groups[k].by)) != 0) {
                        changed = k;
                        break;
                    }
            if (i > 0 && changed < levels) closeGroups(changed, order[i - 1]);
            for (int k = changed; k < levels; ++k) {
                const auto& header = l_.groups[k].header;
                if (header.isEmpty()) continue;
                ensure(linesHeight(header) + lineHeight(l_.table->font));
                Ctx c;
                c.row = row;
                emitLines(pages_.back(), header, y_, c);
                pageHasBody_ = true;
            }
            for (int k = 0; k < levels; ++k) groupRows[k] << row;
            emitRow(row);
        }
        if (!order.isEmpty()) closeGroups(0, order.back());
        if (l_.reportTotals) emitTotals(*l_.reportTotals, order, order.isEmpty() ? -1 : order.back(), true);
        inTable_ = false;
    } else if (l_.form) {
        for (int row = 0; row < d_.rows.size(); ++row) {
            ensure(l_.form->height);
            if (pageRow_.back() < 0) pageRow_.back() = row;
            Ctx c;
            c.row = row;
            emitForm(pages_.back(), y_, c);
            y_ += l_.form->height + kGapMm;
            pageHasBody_ = true;
        }
    }

    if (!l_.reportFooter.isEmpty()) {
        Ctx c;
        c.row = d_.rows.isEmpty() ? -1 : int(d_.rows.size()) - 1;
        ensure(linesHeight(l_.reportFooter));
        emitLines(pages_.back(), l_.reportFooter, y_, c);
    }

    // Page headers and footers, now that the page count is known.
    RenderedReport out;
    const int n = int(pages_.size());
    for (int p = 0; p < n; ++p) {
        Ctx c;
        c.page = p + 1;
        c.pages = n;
        c.row = pageRow_[p] >= 0 ? pageRow_[p] : (d_.rows.isEmpty() ? -1 : 0);
        double y = 0;
        emitLines(pages_[p], l_.pageHeader, y, c);
        y = contentH_ - linesHeight(l_.pageFooter);
        emitLines(pages_[p], l_.pageFooter, y, c);
    }
    out.layout_ = l_;
    out.pages_ = std::move(pages_);
    return out;
}

// ---------------------------------------------------------------- painting

QPageLayout RenderedReport::pageLayout() const {
    const QSizeF s = layout_.pageSizeMm;
    const QPageSize size(QSizeF(std::min(s.width(), s.height()), std::max(s.width(), s.height())),
                         QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const bool landscape = layout_.paperSizeMm().width() > layout_.paperSizeMm().height();
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void RenderedReport::paintPage(QPainter& p, int index) const {
    const Layout& l = layout_;
    const double dx = p.device()->logicalDpiX() / 25.4;
    const double dy = p.device()->logicalDpiY() / 25.4;
    const QSizeF paper = l.paperSizeMm();
    const double contentW = paper.width() - l.marginsMm.left() - l.marginsMm.right();

    // The one place where the reading direction turns into page coordinates.
    const auto toDevice = [&](const QRectF& r) {
        const double x = l.rtl ? contentW - r.x() - r.width() : r.x();
        return QRectF((l.marginsMm.left() + x) * dx, (l.marginsMm.top() + r.y()) * dy, r.width() * dx,
                      r.height() * dy);
    };

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::black);
    pen.setWidthF(0.25 * dx);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(l.rtl ? Qt::RightToLeft : Qt::LeftToRight);

    for (const PaintItem& it : pages_[index]) {
        const QRectF r = toDevice(it.rect);
        switch (it.kind) {
        case PaintItem::Kind::Fill:
            p.fillRect(r, QColor(225, 225, 225));
            break;
        case PaintItem::Kind::Frame:
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            break;
        case PaintItem::Kind::Line:
            p.setPen(pen);
            p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
            break;
        case PaintItem::Kind::Text: {
            if (it.text.isEmpty()) break;
            QFont font(l.fontFamily);
            double size = it.font.size > 0 ? it.font.size : l.fontSize;
            font.setPointSizeF(size);
            font.setBold(it.font.bold);
            const QRectF inner = r.adjusted(kPadMm * dx, 0, -kPadMm * dx, 0);
            QString text = it.text;
            QFontMetricsF fm(font, p.device());
            double advance = fm.horizontalAdvance(text);
            if (advance > inner.width() && advance > 0) {
                // Shrink a long value a little before cutting it.
                size = std::max(size * 0.7, size * inner.width() / advance * 0.98);
                font.setPointSizeF(size);
                fm = QFontMetricsF(font, p.device());
                if (fm.horizontalAdvance(text) > inner.width()) text = fm.elidedText(text, Qt::ElideRight, inner.width());
            }
            p.setFont(font);
            p.setPen(Qt::black);
            opt.setAlignment(physical(it.align, l.rtl) | Qt::AlignVCenter);
            p.drawText(inner, text, opt);
            break;
        }
        }
    }
    p.restore();
}

void RenderedReport::paintAll(QPainter& p, QPagedPaintDevice& device) const {
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0) device.newPage();
        paintPage(p, i);
    }
}

}  // namespace wb::reports
