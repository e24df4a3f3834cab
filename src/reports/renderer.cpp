/*
 * Lays a report out into pages of paint items, measured in millimetres from the top left of the
 * area inside the margins. render() runs layoutAll() once: it fixes the column edges and the body
 * area, fills pages from top to bottom, and adds page headers and footers last. Body rows of a
 * table are stored as a row number and a y position; items() turns them into frames and text when
 * a page is asked for. So the report keeps its Renderer alive, and the geometry must not change
 * after layout. Text goes through expand(), which fills placeholders from lookup() or aggregate()
 * and formats them with formatValue().
 */
#include "reports/renderer.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "reports/expressions.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <QCollator>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace wb::reports {

namespace {

constexpr double kPadMm = 1.0;
// Kept between the page header and the body, between the body and the page footer, and after each
// form.
constexpr double kGapMm = 2.0;

// Thousands separators in the leading run of digits (after a sign).
QString groupThousands(QString s) {
    const qsizetype from = s.startsWith(u'-') ? 1 : 0;
    qsizetype intEnd = from;
    while (intEnd < s.size() && s[intEnd].isDigit()) ++intEnd;
    // Works from the right, so an insertion does not shift the positions still to come: 1234567.5
    // gets a comma at 4, then at 1, giving 1,234,567.5. Stopping at from keeps -123 from becoming
    // -,123.
    for (qsizetype i = intEnd - 3; i > from; i -= 3) s.insert(i, u',');
    return s;
}

QString formatNumber(double v, const QString& pattern) {
    // The weight display's own form: a weight in tonnes keeps its decimals.
    const QString named = pattern.trimmed().toLower();
    if (named == u"general") return generalNumber(v);
    if (named == u"#,general") return groupThousands(generalNumber(v));
    // The pattern only yields a count of decimals and whether to group. A # after the point counts
    // like a 0, so 0.## prints 1.5 as 1.50, and #,##0.00 prints 1234.5 as 1,234.50.
    const qsizetype dot = pattern.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(pattern.mid(dot + 1).count(u'0') + pattern.mid(dot + 1).count(u'#'));
    // The C locale gives plain digits and a point with no separators, which is the form
    // groupThousands() expects.
    const QString s = QLocale::c().toString(v, 'f', decimals);
    return pattern.contains(u',') ? groupThousands(s) : s;
}

QString formatDate(const QVariant& v, const QString& pattern) {
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(pattern);
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(pattern);
    // Text from the source is tried as ISO, then with a space before the time, then as a date in
    // its first ten characters. Text that fits none of these is printed as it stands, trimmed.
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
    // The checks below run in order of precedence: null, map, hidden zero, date pattern, number
    // pattern, then the plain form. Moving one changes what prints when a format sets several.
    if (!v.isValid() || v.isNull()) return QString();
    double num = 0;
    const bool isNum = toNumber(v, &num);
    if (!f.map.isEmpty()) {
        // A numeric value is looked up by its generalNumber() form, so map keys must be written
        // that way. The map comes before hideZero: a mapped 0 prints its text even when zeros are
        // hidden.
        const QString key = isNum ? generalNumber(num) : v.toString().trimmed();
        const auto it = f.map.constFind(key);
        if (it != f.map.constEnd()) return *it;
    }
    if (f.hideZero && isNum && num == 0) return QString();
    if (!f.date.isEmpty()) return formatDate(v, f.date);
    if (isNum && !f.number.isEmpty()) return formatNumber(num, f.number);
    // Floating-point values without a pattern use the same general form as the map keys; other
    // types print their own text.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return generalNumber(num);
    return v.toString();
}

Renderer::Renderer(const Layout& layout, const DataSet& data, const Formulas& formulas, const QDateTime& printedAt,
                   const Photos& photos)
    : l_(layout), d_(data), f_(formulas), printedAt_(printedAt), photos_(photos) {}

QVariant Renderer::lookup(const QString& name, const Ctx& c) const {
    // Names resolve without regard to case for the built-ins, formulas and defaults, so those two
    // tables must have lower-case keys. The first match wins: a formula hides a data column of the
    // same name.
    const QString key = name.toLower();
    if (key == u"page") return c.page;
    if (key == u"pages") return c.pages;
    if (key == u"print_date") return printedAt_.toString(QStringLiteral("yyyy/MM/dd"));
    if (key == u"print_time") return printedAt_.toString(QStringLiteral("hh:mm AP"));
    if (auto it = f_.constFind(key); it != f_.constEnd()) return *it;
    const int col = d_.indexOf(name);
    // A column that exists but has no row in context gives null and does not fall through to the
    // formula defaults.
    if (col >= 0) return c.row >= 0 && c.row < d_.rows.size() ? d_.rows[c.row][col] : QVariant();
    if (auto it = l_.formulaDefaults.constFind(key); it != l_.formulaDefaults.constEnd()) return *it;
    return {};  // a column the source does not have (FName on some tickets) prints as nothing
}

// {sum(Field)}, {count()} and {count(Field)} inside a text: the rows in scope
// (the group in its footer, every row elsewhere).
QVariant Renderer::aggregate(const QString& key, const Ctx& c, ValueFormat* fmt) const {
    static const QRegularExpression re(QStringLiteral("^(sum|count)\\s*\\(\\s*([A-Za-z0-9_]*)\\s*\\)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(key);
    // A null value, which formatValue() turns into empty text, so an unknown function in a
    // placeholder prints nothing.
    if (!m.hasMatch()) return QVariant(QMetaType(QMetaType::QString));  // not an aggregate
    const bool sum = m.captured(1).compare(QStringLiteral("sum"), Qt::CaseInsensitive) == 0;
    const QString field = m.captured(2);
    const int col = field.isEmpty() ? -1 : d_.indexOf(field);
    double total = 0;
    int count = 0;
    const auto add = [&](int r) {
        if (col < 0) {
            // count() without a field counts rows, while count(Field) counts the rows where the
            // field is not null. With the values 5, null and 7, count(Field) is 2 and sum(Field)
            // is 12.
            if (!field.isEmpty()) return;  // a field the source lacks adds nothing
            ++count;
            return;
        }
        const QVariant& v = d_.rows[r][col];
        if (v.isNull() || !v.isValid()) return;
        ++count;
        double x = 0;
        // A value that is not a number is still counted but leaves the sum as it was.
        if (toNumber(v, &x)) total += x;
    };
    // A null scope means every row of the data set; totals and group footers point it at their own
    // rows.
    if (c.scope) {
        for (int r : *c.scope) add(r);
    } else {
        for (int r = 0; r < d_.rows.size(); ++r) add(r);
    }
    // A sum without a number pattern of its own takes the one of the table column showing the same
    // field, so a total looks like the figures above it. This is why fmt is passed by pointer.
    if (sum && fmt->number.isEmpty() && l_.table)
        for (const Column& colDef : l_.table->columns)
            if (colDef.field.compare(field, Qt::CaseInsensitive) == 0) fmt->number = colDef.format.number;
    return sum ? QVariant(total) : QVariant(count);
}

QString Renderer::expand(const QString& text, const ValueFormat& f, const Ctx& c, bool isolate) const {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text[i];
        if (ch == u'{') {
            // A brace that is never closed is copied as ordinary text. Inserted values are not
            // scanned again, so braces inside data stay as they are.
            const qsizetype end = text.indexOf(u'}', i + 1);
            if (end > i) {
                const QString name = text.mid(i + 1, end - i - 1).trimmed();
                // A fresh copy for each placeholder, because aggregate() may fill in a pattern
                // that must not carry over to the next one.
                ValueFormat fmt = f;
                QVariant v = name.contains(u'(') ? aggregate(name, c, &fmt) : lookup(name, c);
                // Pictures use this path: a QR payload or a photo key must hold the bare value,
                // without the invisible direction marks added below.
                if (!isolate) {
                    out += formatValue(v, fmt);
                    i = end + 1;
                    continue;
                }
                // Digit runs inside a text value (remarks, credit line, dates in a
                // title) would otherwise be reordered by the Arabic around them.
                const QString s = isolateNumbers(formatValue(v, fmt));
                // Each inserted value is isolated: it keeps its order inside Arabic text.
                if (!s.isEmpty()) out += firstStrongIsolate(s);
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
    // A size of zero or less means the layout's default font size. A 10 pt line is 10 * 25.4 / 72
    // * 1.8 = 6.35 mm high.
    const double pt = f.size > 0 ? f.size : l_.fontSize;
    return pt * 25.4 / 72.0 * 1.8;  // room for Arabic ascenders and descenders
}

// Must measure lines just as emitLines() advances y, since ensure() and the page footer's position
// rely on it. Parts hidden by a condition still count, so a line keeps its height whatever the
// data says.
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

// The parts of one line share the same band and differ by alignment, so a start, a centre and an
// end text can sit side by side. y is moved past each line, even when its parts are all hidden.
void Renderer::emitLines(QVector<PaintItem>& out, const QVector<TextLine>& lines, double& y, const Ctx& c) const {
    for (const TextLine& line : lines) {
        double lh = line.height;
        if (lh <= 0) {
            lh = line.parts.isEmpty() ? lineHeight({}) : 0;
            for (const TextPart& p : line.parts) lh = std::max(lh, lineHeight(p.font));
        }
        for (const TextPart& p : line.parts) {
            if (!visible(p.when, c)) continue;
            if (p.picture) {
                const QSizeF size = p.picture->size;
                // With a content width of 190 and a picture 30 wide, x is 0 for Start, 160 for End
                // and 80 for Center. The picture's height does not enter lh, so the line's own
                // height has to make room for it.
                const double x = p.align == Align::Start ? 0
                                 : p.align == Align::End ? contentW_ - size.width()
                                                         : (contentW_ - size.width()) / 2;
                emitPicture(out, QRectF(QPointF(x, y), size), p.text, *p.picture, c);
                continue;
            }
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

// Item rectangles are relative to the top of the form, and y0 moves them to their place on the
// page. Nothing here advances y_ or checks for room; the caller does both.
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
        case FormItem::Kind::Image:
            emitPicture(out, r, f.value, f.picture, c);
            break;
        case FormItem::Kind::Label:
            if (f.box) out << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
            out << PaintItem{PaintItem::Kind::Text, r, expand(f.value, f.format, c), f.align, f.font};
            break;
        case FormItem::Kind::Field: {
            const QString value = expand(f.value, f.format, c);
            // Leaves before the label and the frame are added, so an empty field vanishes as a
            // whole.
            if (f.hideEmpty && value.isEmpty()) break;
            if (!f.label.isEmpty()) {
                const QRectF lr(r.x(), r.y(), f.labelWidth, r.height());
                out << PaintItem{PaintItem::Kind::Text, lr, f.label, Align::Start, {f.font.size, true}};
            }
            // The label takes its width from the start of the rectangle: a field 80 wide with a
            // label width of 25 leaves 55 for the value. Only the value part is framed.
            const QRectF vr(r.x() + f.labelWidth, r.y(), r.width() - f.labelWidth, r.height());
            if (f.box) out << PaintItem{PaintItem::Kind::Frame, vr, {}, Align::Start, {}};
            out << PaintItem{PaintItem::Kind::Text, vr, value, f.align, f.font};
            break;
        }
        }
    }
}

void Renderer::emitPicture(QVector<PaintItem>& out, const QRectF& r, const QString& value, const Picture& pic,
                           const Ctx& c) const {
    const QString text = expand(value, {}, c, false);
    if (text.isEmpty()) return;  // an empty value draws nothing
    switch (pic.kind) {
    case Picture::Kind::Qr: {
        QString err;
        auto qr = std::make_shared<QrSymbol>(encodeQr(text, &err));
        // A value that cannot be encoded stops the whole rendering, because the exception leaves
        // render(). The message carries the line of the layout that asked for the code.
        if (qr->size == 0) throw Failure(QStringLiteral("%1 (السطر %2)").arg(err).arg(pic.line));
        out << PaintItem{PaintItem::Kind::Qr, r, text, Align::Center, {}, std::move(qr)};
        break;
    }
    case Picture::Kind::Photo: {
        const auto it = photos_.constFind(photoKey(text.trimmed(), pic.camera));
        // Two cases differ here: no entry draws nothing at all, while an entry with a null image
        // draws a frame with its note.
        if (it == photos_.cend()) break;  // the step had no picture from that camera
        if (!it->image.isNull()) {
            out << PaintItem{PaintItem::Kind::Image, r, {}, Align::Center, {}, {},
                             std::make_shared<const QImage>(it->image)};
            break;
        }
        // Never a reason to hold the ticket back: an empty frame says why.
        out << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        out << PaintItem{PaintItem::Kind::Text, r, it->note, Align::Center, {8, false}};
        break;
    }
    }
}

// pages_ and pageRow_ grow together, one entry per page; -1 marks a page on which no data row has
// started yet. The repeated headers below move y_ but leave pageHasBody_ false, which ensure()
// depends on.
void Renderer::newPage() {
    pages_->push_back({});
    pageRow_.push_back(-1);
    y_ = bodyTop_;
    pageHasBody_ = false;
    // Set only between the first table header and the report totals, so pages started before or
    // after the table carry no column titles.
    if (!inTable_) return;
    if (l_.table->repeatHeader) emitTableHeader();
    // A group that goes on over the page break shows its header again.
    for (int k = 0; k < openGroup_.size(); ++k)
        if (openGroup_[k] >= 0) emitGroupHeader(k, openGroup_[k]);
}

// Call this before taking a reference to the current page's items or using y_, as it may append a
// page. A block taller than the body is placed on a fresh page and runs over, since breaking again
// would never make it fit. The small tolerance absorbs rounding when a block fits exactly.
void Renderer::ensure(double h) {
    if (pages_->isEmpty() || (y_ + h > bodyBottom_ + 1e-6 && pageHasBody_)) newPage();
}

void Renderer::emitTableHeader() {
    const Table& t = *l_.table;
    const double h = t.rowHeight > 0 ? t.rowHeight : lineHeight(t.headerFont);
    auto& page = pages_->back().items;
    // The fill goes in before the frames and titles so that they are painted over it.
    page << PaintItem{PaintItem::Kind::Fill, QRectF(0, y_, contentW_, h), {}, Align::Start, {}};
    for (int i = 0; i < t.columns.size(); ++i) {
        const QRectF r(edges_[i], y_, edges_[i + 1] - edges_[i], h);
        page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        page << PaintItem{PaintItem::Kind::Text, r, t.columns[i].title, Align::Center, t.headerFont};
    }
    y_ += h;
}

void Renderer::emitGroupHeader(int level, int row) {
    const auto& header = l_.groups[level].header;
    if (header.isEmpty()) return;
    // The context is the row that opened the group. Page numbers are not set here, as the page
    // count is still unknown.
    Ctx c;
    c.row = row;
    emitLines(pages_->back().items, header, y_, c);
}

// Runs from items(), after layout, and uses the edges_, rowH_ and cellCol_ that layoutAll() left
// behind. It changes no state of the renderer, so a page can be built again at any time.
void Renderer::emitRowItems(QVector<PaintItem>& out, int row, double y) const {
    const Table& t = *l_.table;
    Ctx c;
    c.row = row;
    for (int i = 0; i < t.columns.size(); ++i) {
        const Column& col = t.columns[i];
        const QRectF r(edges_[i], y, edges_[i + 1] - edges_[i], rowH_);
        out << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        QString text;
        if (cellCol_[i] >= 0) {  // the usual cell: one column's value, read directly
            const QString v = isolateNumbers(formatValue(d_.rows[row][cellCol_[i]], col.format));
            if (!v.isEmpty()) text = firstStrongIsolate(v);
        } else {
            // Reached for built-in names, formulas and fields the data lacks, which need the full
            // search in lookup().
            text = expand(u'{' + col.field + u'}', col.format, c);
        }
        out << PaintItem{PaintItem::Kind::Text, r, text, col.align, t.font};
    }
}

void Renderer::emitRow(int row) {
    ensure(rowH_);
    // The first row on a page supplies the field values for that page's header and footer.
    if (pageRow_.back() < 0) pageRow_.back() = row;
    // Only the position is stored; the cells are built on demand, which keeps a report of many
    // rows small and quick to lay out.
    pages_->back().rows.push_back({row, float(y_)});
    y_ += rowH_;
    pageHasBody_ = true;
}

void Renderer::emitTotals(const TotalRow& t, const QVector<int>& rows, int contextRow, bool strong) {
    const Table& tab = *l_.table;
    const FontSpec font{tab.font.size, strong};
    const double h = tab.rowHeight > 0 ? tab.rowHeight : lineHeight(font);
    ensure(h);
    Ctx c;
    c.row = contextRow;
    // Aggregates cover the given rows, while plain fields in the label come from contextRow.
    c.scope = &rows;
    QString label = expand(t.label, {}, c);

    QHash<int, QString> cells;  // column index -> text
    for (const Aggregate& a : t.values) {
        int colIdx = -1;
        for (int i = 0; i < tab.columns.size(); ++i)
            if (!a.field.isEmpty() && tab.columns[i].field.compare(a.field, Qt::CaseInsensitive) == 0) colIdx = i;
        ValueFormat fmt;
        if (a.format) fmt = *a.format;
        const QString key = (a.kind == Aggregate::Kind::Sum ? QStringLiteral("sum(") : QStringLiteral("count(")) +
                            a.field + u')';
        if (a.kind == Aggregate::Kind::Count && !a.format) fmt.number.clear();
        const QString text = formatValue(aggregate(key, c, &fmt), fmt);
        if (colIdx < 0) {
            // A total whose field has no column in the table has no cell to go to, so it is added
            // to the label text.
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
    // With five columns and totals in columns 0 and 3, labelFrom is 1 and labelTo is 3: the label
    // covers columns 1 and 2, and column 4 gets an empty frame.
    int labelTo = labelFrom;
    while (labelTo < n && !cells.contains(labelTo)) ++labelTo;
    if (labelFrom == n && !label.trimmed().isEmpty()) cells[0] = label + u' ' + cells[0];  // no free column
    auto& page = pages_->back().items;
    for (int i = 0; i < n; ++i) {
        if (i == labelFrom) {
            const QRectF r(edges_[labelFrom], y_, edges_[labelTo] - edges_[labelFrom], h);
            page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
            page << PaintItem{PaintItem::Kind::Text, r, label, Align::Start, font};
            // The loop's own increment then lands on labelTo, the first column after the label.
            i = labelTo - 1;
            continue;
        }
        const QRectF r(edges_[i], y_, edges_[i + 1] - edges_[i], h);
        page << PaintItem{PaintItem::Kind::Frame, r, {}, Align::Start, {}};
        if (cells.contains(i)) page << PaintItem{PaintItem::Kind::Text, r, cells[i], tab.columns[i].align, font};
    }
    y_ += h;
    pageHasBody_ = true;
}

// Rows gathered by group, groups in the order an Arabic reader expects
// (numbers by value); the source order is kept inside a group.
QVector<int> Renderer::groupOrder(QVector<QVector<int>>* rankOut) const {
    QVector<int> order(d_.rows.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // rankOut is left untouched here. The caller reads ranks only per group level, so with no
    // levels it never looks at them.
    if (l_.groups.isEmpty()) return order;
    QCollator coll{QLocale(QLocale::Arabic)};
    coll.setNumericMode(true);
    const int levels = int(l_.groups.size());
    // Rank each distinct key once instead of comparing texts row by row.
    QVector<QVector<int>> rank(levels, QVector<int>(d_.rows.size()));
    for (int k = 0; k < levels; ++k) {
        const int col = d_.indexOf(l_.groups[k].by);
        QHash<QString, int> keyOf;
        QVector<QVariant> keys;
        QVector<int> idx(d_.rows.size());
        for (int r = 0; r < d_.rows.size(); ++r) {
            // When the grouping column does not exist, every row gets the same null key and falls
            // into one group.
            const QVariant v = col >= 0 ? d_.rows[r][col] : QVariant();
            // Keys are told apart by their text, so null and empty text share a group.
            const QString s = v.toString();
            auto it = keyOf.constFind(s);
            if (it == keyOf.constEnd()) {
                it = keyOf.insert(s, int(keys.size()));
                keys << v;
            }
            idx[r] = *it;
        }
        QVector<int> sorted(keys.size());
        for (int i = 0; i < sorted.size(); ++i) sorted[i] = i;
        // Keys that both read as numbers compare by value, so 9 comes before 10; other pairs use
        // Arabic collation. Keys that compare equal keep the order in which they first appear and
        // still get separate ranks.
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            double x = 0, y = 0;
            if (toNumber(keys[a], &x) && toNumber(keys[b], &y)) return x < y;
            return coll.compare(keys[a].toString(), keys[b].toString()) < 0;
        });
        QVector<int> rankOfKey(keys.size());
        // Inverts the sort: sorted maps a place to a key, rankOfKey a key to its place. Keys 20,
        // 5, 10 sort to indices 1, 2, 0, so their ranks are 2, 0, 1.
        for (int i = 0; i < sorted.size(); ++i) rankOfKey[sorted[i]] = i;
        for (int r = 0; r < d_.rows.size(); ++r) rank[k][r] = rankOfKey[idx[r]];
    }
    // Compares the outermost level first. The stable sort is what keeps the source order inside a
    // group.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int k = 0; k < levels; ++k)
            if (rank[k][a] != rank[k][b]) return rank[k][a] < rank[k][b];
        return false;
    });
    if (rankOut) *rankOut = std::move(rank);
    return order;
}

RenderedReport Renderer::render(const Layout& layout, const DataSet& data, const Formulas& formulas,
                                const QDateTime& printedAt, const Photos& photos) {
    auto r = std::make_shared<Renderer>(layout, data, formulas, printedAt, photos);
    RenderedReport out;
    r->layoutAll(out);
    // The report shares ownership of the renderer, because items() and the CSV methods still read
    // the layout and the data through it.
    out.src_ = r;
    return out;
}

void Renderer::layoutAll(RenderedReport& out) {
    const QSizeF paper = l_.paperSizeMm();
    contentW_ = paper.width() - l_.marginsMm.left() - l_.marginsMm.right();
    contentH_ = paper.height() - l_.marginsMm.top() - l_.marginsMm.bottom();
    const double headerH = linesHeight(l_.pageHeader);
    const double footerH = linesHeight(l_.pageFooter);
    // A 10 mm page header makes the body start at 12 mm; without a header it starts at 0. Both
    // bands are reserved now although their content is added at the end.
    bodyTop_ = headerH > 0 ? headerH + kGapMm : 0;
    bodyBottom_ = contentH_ - (footerH > 0 ? footerH + kGapMm : 0);
    pages_ = &out.pages_;
    pages_->clear();
    pageRow_.clear();
    inTable_ = false;
    if (l_.table) {
        double total = 0;
        for (const Column& c : l_.table->columns) total += c.width;
        edges_ = {0};
        // Column widths are shares of the content width, not millimetres: 20, 30 and 50 over 200
        // mm give the edges 0, 40, 100 and 200. There is one more edge than there are columns.
        for (const Column& c : l_.table->columns) edges_ << edges_.back() + c.width / total * contentW_;
        rowH_ = l_.table->rowHeight > 0 ? l_.table->rowHeight : lineHeight(l_.table->font);
        // Must list the same built-in names as lookup(). A data column with one of these names, or
        // with a formula's name, would otherwise be read directly and skip the precedence set
        // there.
        static const QStringList special{"page", "pages", "print_date", "print_time"};
        for (const Column& c : l_.table->columns) {
            const QString key = c.field.toLower();
            cellCol_ << (special.contains(key) || f_.contains(key) ? -1 : d_.indexOf(c.field));
        }
    }
    // Opens the first page unconditionally, so a report without data still has one page with its
    // headers and footers.
    newPage();

    // Report header.
    if (!l_.reportHeader.isEmpty()) {
        Ctx c;
        c.row = d_.rows.isEmpty() ? -1 : 0;
        ensure(linesHeight(l_.reportHeader));
        emitLines(pages_->back().items, l_.reportHeader, y_, c);
        pageHasBody_ = true;
    }

    QVector<int> order;
    if (l_.table) {
        if (l_.form) {  // a form above a table is printed once, from the first row
            Ctx c;
            c.row = d_.rows.isEmpty() ? -1 : 0;
            ensure(l_.form->height);
            emitForm(pages_->back().items, y_, c);
            y_ += l_.form->height + kGapMm;
            pageHasBody_ = true;
        }
        QVector<QVector<int>> rank;  // per level and row: the group's place; equal ranks, same group
        order = groupOrder(&rank);
        // Makes room for the column titles and about one more line. It comes before inTable_ is
        // set: otherwise a page break here would print the titles in newPage() and again just
        // below.
        ensure(lineHeight(l_.table->headerFont) * 2);
        inTable_ = true;
        emitTableHeader();
        const int levels = int(l_.groups.size());
        openGroup_ = QVector<int>(levels, -1);
        QVector<QVector<int>> groupRows(levels);
        // Closes the inner levels before the outer ones. A level stays open while its footer is
        // laid out, so a footer pushed to a new page still gets its group header, while inner
        // groups already closed do not reappear.
        auto closeGroups = [&](int from, int lastRow) {
            for (int k = levels - 1; k >= from; --k) {
                const Group& g = l_.groups[k];
                if (g.footer) emitTotals(*g.footer, groupRows[k], lastRow, true);
                if (!g.footerTexts.isEmpty()) {
                    Ctx c;
                    c.row = lastRow;
                    c.scope = &groupRows[k];
                    ensure(linesHeight(g.footerTexts));
                    emitLines(pages_->back().items, g.footerTexts, y_, c);
                    pageHasBody_ = true;
                }
                groupRows[k].clear();
                openGroup_[k] = -1;
            }
        };
        for (int i = 0; i < order.size(); ++i) {
            const int row = order[i];
            // The outermost level that changed; levels means none did. With city and gate as
            // levels, a new city gives 0, so both groups close and reopen even if the gate has the
            // same value.
            int changed = levels;
            if (i == 0) changed = 0;
            else
                for (int k = 0; k < levels; ++k)
                    if (rank[k][row] != rank[k][order[i - 1]]) {
                        changed = k;
                        break;
                    }
            if (i > 0 && changed < levels) closeGroups(changed, order[i - 1]);
            for (int k = changed; k < levels; ++k) {
                const auto& header = l_.groups[k].header;
                if (!header.isEmpty()) {
                    // The header never stands alone at the foot of a page.
                    ensure(linesHeight(header) + rowH_);
                    emitGroupHeader(k, row);
                    pageHasBody_ = true;
                }
                // Marked open only after its header is out. Set earlier, a page break in ensure()
                // would print the header once in newPage() and once more here.
                openGroup_[k] = row;
            }
            for (int k = 0; k < levels; ++k) groupRows[k] << row;
            emitRow(row);
        }
        if (!order.isEmpty()) closeGroups(0, order.back());
        if (l_.reportTotals) emitTotals(*l_.reportTotals, order, order.isEmpty() ? -1 : order.back(), true);
        // Cleared before the report footer, whose page must not start with column titles.
        inTable_ = false;
    } else if (l_.form) {
        for (int row = 0; row < d_.rows.size(); ++row) {
            ensure(l_.form->height);
            // Comes after ensure(), so the row is credited to the page that its form really lands
            // on.
            if (pageRow_.back() < 0) pageRow_.back() = row;
            Ctx c;
            c.row = row;
            emitForm(pages_->back().items, y_, c);
            y_ += l_.form->height + kGapMm;
            pageHasBody_ = true;
        }
    }

    if (!l_.reportFooter.isEmpty()) {
        Ctx c;
        c.row = d_.rows.isEmpty() ? -1 : int(d_.rows.size()) - 1;
        ensure(linesHeight(l_.reportFooter));
        emitLines(pages_->back().items, l_.reportFooter, y_, c);
    }

    // Page headers and footers, now that the page count is known.
    const int n = int(pages_->size());
    for (int p = 0; p < n; ++p) {
        Ctx c;
        c.page = p + 1;
        c.pages = n;
        // A page without a row of its own, such as one holding only totals, falls back to the
        // first row of the data, or to none when there is no data.
        c.row = pageRow_[p] >= 0 ? pageRow_[p] : (d_.rows.isEmpty() ? -1 : 0);
        double y = 0;
        emitLines((*pages_)[p].items, l_.pageHeader, y, c);
        // Measured up from the bottom, so the last footer line ends at the bottom margin however
        // short the body is.
        y = contentH_ - linesHeight(l_.pageFooter);
        emitLines((*pages_)[p].items, l_.pageFooter, y, c);
    }
    // Without a table no order was worked out; the source order stands in, so that the CSV export
    // still covers every row.
    if (order.isEmpty()) {
        order.resize(d_.rows.size());
        for (int i = 0; i < order.size(); ++i) order[i] = i;
    }
    out.order_ = std::move(order);
    // The pointer led into the caller's report, which may be moved once layout is over.
    pages_ = nullptr;
}

// ---------------------------------------------------------------- pages (painting: paint.cpp)

const Layout& RenderedReport::layout() const { return src_->layout(); }

// Returns a new list on each call, with the table rows after the stored items. The page index is
// not checked, so it must be from 0 up to the page count, exclusive.
QVector<PaintItem> RenderedReport::items(int page) const {
    const Page& p = pages_[page];
    QVector<PaintItem> out = p.items;
    for (const RowAt& r : p.rows) src_->emitRowItems(out, r.row, r.y);
    return out;
}

QPageLayout RenderedReport::pageLayout() const {
    const QSizeF s = layout().pageSizeMm;
    // QPageLayout wants the portrait size and turns it by the orientation, so a sheet of 297 by
    // 210 is passed as 210 by 297 with Landscape. The device margins are zero because layoutAll()
    // already takes the layout's own margins off the content area.
    const QPageSize size(QSizeF(std::min(s.width(), s.height()), std::max(s.width(), s.height())),
                         QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const bool landscape = layout().paperSizeMm().width() > layout().paperSizeMm().height();
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool RenderedReport::paintAll(QPainter& p, QPagedPaintDevice& device, const Progress& progress) const {
    for (int i = 0; i < pageCount(); ++i) {
        // Asked before each page with the number of pages done so far; false stops here and leaves
        // the earlier pages painted. The answer to the final call, after the last page, is
        // ignored.
        if (progress && !progress(i, pageCount())) return false;
        // The device already stands on its first page when painting begins, so a new one is needed
        // only from the second on.
        if (i > 0) device.newPage();
        paintPage(p, i);
    }
    if (progress) progress(pageCount(), pageCount());
    return true;
}

// ---------------------------------------------------------------- data

QStringList RenderedReport::csvHeader() const {
    const Layout& l = layout();
    QStringList out;
    if (l.table) {
        for (const Column& c : l.table->columns) out << c.title;
    } else {
        out = src_->data().columns;
    }
    return out;
}

int RenderedReport::csvRowCount() const { return int(order_.size()); }

QStringList RenderedReport::csvRow(int i) const {
    const Layout& l = layout();
    const DataSet& d = src_->data();
    // i counts in printed order, so the CSV rows follow the grouping seen on the pages.
    const int row = order_[i];
    QStringList out;
    if (l.table) {
        // Uses the column's display format but adds no direction marks, which would end up as
        // stray characters in the exported file.
        for (const Column& c : l.table->columns) out << Renderer::formatValue(d.value(row, c.field), c.format);
    } else {
        for (const QVariant& v : d.rows[row]) out << Renderer::formatValue(v, {});
    }
    return out;
}

}  // namespace wb::reports
