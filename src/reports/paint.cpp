// Painting laid-out pages. Text is the costly part: each distinct text is
// shaped once per report and device, texts of plain digits and Latin letters
// are put together from cached glyphs, and a page's glyphs go to the device
// in one run per font.
#include "reports/renderer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace wb::reports {

namespace {

constexpr double kPadMm = 1.0;

Qt::Alignment physical(Align a, bool rtl) {
    switch (a) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Start: return Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    case Align::End: return Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    }
    return Qt::AlignHCenter;
}

bool isIsolateMark(char16_t c) { return c >= 0x2066 && c <= 0x2069; }

// A text that reads left to right whatever surrounds it and needs no shaping:
// Latin letters, digits and a few marks inside, a letter or digit at both ends.
bool isPlain(const QString& text, QString* bare) {
    bare->clear();
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isIsolateMark(c)) continue;
        const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (!alnum && c != u' ' && c != u'.' && c != u',' && c != u':' && c != u'/' && c != u'-' && c != u'\'')
            return false;
        *bare += ch;
    }
    if (bare->isEmpty()) return false;
    const auto edge = [](QChar c) { return c.isLetterOrNumber(); };
    return edge(bare->front()) && edge(bare->back());
}

// A QR code as one filled path: each run of dark modules in a row is one
// rectangle, so the code stays vector (crisp on any printer) and no seams
// show between neighbouring modules. side: the square, quiet zone included.
void paintQr(QPainter& p, const QrSymbol& qr, const QRectF& side) {
    const int n = qr.size + 2 * kQrQuietZone;
    const double mw = side.width() / n, mh = side.height() / n;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size;) {
            if (!qr.at(x, y)) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < qr.size && qr.at(x, y)) ++x;
            // Columns run left to right on the paper whatever the layout's direction.
            path.addRect(QRectF(side.left() + (kQrQuietZone + from) * mw, side.top() + (kQrQuietZone + y) * mh,
                                (x - from) * mw, mh));
        }
    p.fillRect(side, Qt::white);
    p.fillPath(path, Qt::black);
}

// One font's glyphs gathered over a page.
struct Batch {
    QRawFont font;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
};

void add(QVector<Batch>& batches, const QRawFont& font, const QVector<quint32>& glyphs,
         const QVector<QPointF>& positions, QPointF offset) {
    auto it = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) { return b.font == font; });
    if (it == batches.end()) {
        batches.push_back({font, {}, {}});
        it = batches.end() - 1;
    }
    it->glyphs += glyphs;
    for (const QPointF& p : positions) it->positions << p + offset;
}

// The frames of a page as few lines as possible: a table's cells share their
// edges, so a page of 400 cells becomes some 60 lines instead of 400 boxes.
QVector<QLineF> gridLines(const QVector<QRectF>& frames) {
    struct Edge {
        qint64 at;  // 1/100 device pixel
        double from, to;
        bool operator<(const Edge& o) const { return at != o.at ? at < o.at : from < o.from; }
    };
    std::vector<Edge> rows, cols;
    rows.reserve(frames.size() * 2);
    cols.reserve(frames.size() * 2);
    for (const QRectF& r : frames) {
        rows.push_back({qRound64(r.top() * 100), r.left(), r.right()});
        rows.push_back({qRound64(r.bottom() * 100), r.left(), r.right()});
        cols.push_back({qRound64(r.left() * 100), r.top(), r.bottom()});
        cols.push_back({qRound64(r.right() * 100), r.top(), r.bottom()});
    }
    QVector<QLineF> out;
    const auto merge = [&](std::vector<Edge>& edges, bool horizontal) {
        std::sort(edges.begin(), edges.end());
        for (size_t i = 0; i < edges.size();) {
            const qint64 at = edges[i].at;
            double from = edges[i].from, to = edges[i].to;
            for (++i; i < edges.size() && edges[i].at == at && edges[i].from <= to + 0.5; ++i)
                to = std::max(to, edges[i].to);
            const double p = at / 100.0;
            out << (horizontal ? QLineF(from, p, to, p) : QLineF(p, from, p, to));
        }
    };
    merge(rows, true);
    merge(cols, false);
    return out;
}

}  // namespace

struct RenderedReport::TextCache {
    struct Shaped {
        struct Run {
            QRawFont font;
            QVector<quint32> glyphs;
            QVector<QPointF> positions;  // from the top-left of the text's box
        };
        QVector<Run> runs;
    };
    // Per font size and weight on one device: the font and its plain glyphs.
    struct Face {
        QFont font;
        QRawFont raw;  // empty when plain texts cannot be put together
        QHash<char16_t, std::pair<quint32, double>> glyphs;  // glyph and advance
    };
    QHash<QString, Shaped> shaped;
    QHash<qint64, Face> faces;

    Face& face(const Layout& l, double size, bool bold, QPaintDevice* device) {
        const qint64 key = (qint64(qRound(size * 100)) << 33) | (qint64(bold) << 32) |
                           (qint64(device->logicalDpiX()) << 16) | qint64(device->logicalDpiY());
        auto it = faces.find(key);
        if (it != faces.end()) return *it;
        Face f;
        f.font = QFont(l.fontFamily);
        f.font.setPointSizeF(size);
        f.font.setBold(bold);
        QTextLayout probe(QStringLiteral("0123456789"), f.font, device);
        probe.beginLayout();
        probe.createLine();
        probe.endLayout();
        const auto runs = probe.glyphRuns();
        if (runs.size() == 1) f.raw = runs.first().rawFont();
        return *faces.insert(key, f);
    }

    // Glyphs of a plain text from the cache, or false when one is missing.
    bool compose(Face& f, const QString& bare, QVector<quint32>* glyphs, QVector<double>* advances) {
        if (!f.raw.isValid()) return false;
        for (QChar ch : bare) {
            auto it = f.glyphs.constFind(ch.unicode());
            if (it == f.glyphs.constEnd()) {
                if (!f.raw.supportsCharacter(ch)) return false;
                const QList<quint32> g = f.raw.glyphIndexesForString(QString(ch));
                if (g.size() != 1 || g.first() == 0) return false;
                const QList<QPointF> adv = f.raw.advancesForGlyphIndexes(g);
                it = f.glyphs.insert(ch.unicode(), {g.first(), adv.first().x()});
            }
            *glyphs << it->first;
            *advances << it->second;
        }
        return true;
    }
};

RenderedReport::RenderedReport() : cache_(std::make_unique<TextCache>()) {}
RenderedReport::~RenderedReport() = default;
RenderedReport::RenderedReport(RenderedReport&&) noexcept = default;
RenderedReport& RenderedReport::operator=(RenderedReport&&) noexcept = default;

void RenderedReport::paintPage(QPainter& p, int index) const {
    const Layout& l = layout();
    QPaintDevice* device = p.device();
    const double dx = device->logicalDpiX() / 25.4;
    const double dy = device->logicalDpiY() / 25.4;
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
    QVector<QRectF> frames;
    QVector<QLineF> lines;
    QVector<Batch> batches;
    const QString deviceKey = QString::number(device->logicalDpiX());
    QString bare;
    QVector<quint32> glyphs;
    QVector<double> advances;

    const QVector<PaintItem> all = items(index);
    for (const PaintItem& it : all) {
        const QRectF r = toDevice(it.rect);
        switch (it.kind) {
        case PaintItem::Kind::Fill:
            p.fillRect(r, QColor(225, 225, 225));
            break;
        case PaintItem::Kind::Frame:
            frames << r;
            break;
        case PaintItem::Kind::Line:
            lines << QLineF(r.left(), r.top(), r.right(), r.top());
            break;
        case PaintItem::Kind::Qr: {
            if (!it.qr || it.qr->size == 0) break;
            // Square on the paper (a device's two resolutions may differ), centred in its box.
            const double sideMm = std::min(it.rect.width(), it.rect.height());
            const QSizeF side(sideMm * dx, sideMm * dy);
            paintQr(p, *it.qr, QRectF(r.center() - QPointF(side.width() / 2, side.height() / 2), side));
            break;
        }
        case PaintItem::Kind::Image: {
            if (!it.image || it.image->isNull()) break;
            QSizeF size = QSizeF(it.image->size()).scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size), *it.image);
            break;
        }
        case PaintItem::Kind::Text: {
            if (it.text.isEmpty()) break;
            const QRectF inner = r.adjusted(kPadMm * dx, 0, -kPadMm * dx, 0);
            const double size = it.font.size > 0 ? it.font.size : l.fontSize;
            TextCache::Face& face = cache_->face(l, size, it.font.bold, device);

            // Numbers, dates and Latin names: glyphs side by side, no shaping.
            if (isPlain(it.text, &bare)) {
                glyphs.clear();
                advances.clear();
                if (cache_->compose(face, bare, &glyphs, &advances)) {
                    double width = 0;
                    for (double a : advances) width += a;
                    if (width <= inner.width()) {
                        const Qt::Alignment a = physical(it.align, l.rtl);
                        double x = a & Qt::AlignRight ? inner.width() - width
                                   : a & Qt::AlignLeft ? 0
                                                       : (inner.width() - width) / 2;
                        const double asc = face.raw.ascent(), desc = face.raw.descent();
                        const double base = (inner.height() - (asc + desc)) / 2 + asc;
                        QVector<QPointF> pos;
                        pos.reserve(glyphs.size());
                        for (double adv : advances) {
                            pos << QPointF(x, base);
                            x += adv;
                        }
                        add(batches, face.raw, glyphs, pos, inner.topLeft());
                        break;
                    }
                }
            }

            const QString key = it.text + u'\x1f' + QString::number(qRound(size * 100)) + (it.font.bold ? u'b' : u'n') +
                                QString::number(int(it.align)) + u'\x1f' + QString::number(qRound(inner.width())) +
                                u'x' + QString::number(qRound(inner.height())) + u'@' + deviceKey;
            auto found = cache_->shaped.constFind(key);
            if (found == cache_->shaped.constEnd()) {
                QTextOption opt;
                opt.setWrapMode(QTextOption::NoWrap);
                opt.setTextDirection(l.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                opt.setAlignment(physical(it.align, l.rtl));
                QFont font = face.font;
                QString text = it.text;
                QTextLayout tl;
                const auto shape = [&] {
                    tl.clearLayout();
                    tl.setText(text);
                    tl.setFont(QFont(font, device));
                    tl.setTextOption(opt);
                    tl.beginLayout();
                    QTextLine line = tl.createLine();
                    line.setLineWidth(inner.width());
                    line.setPosition(QPointF(0, (inner.height() - line.height()) / 2));
                    tl.endLayout();
                    return line.naturalTextWidth();
                };
                const double advance = shape();
                if (advance > inner.width() && advance > 0) {
                    // Shrink a long value a little before cutting it.
                    font.setPointSizeF(std::max(size * 0.7, size * inner.width() / advance * 0.98));
                    if (shape() > inner.width())
                        text = QFontMetricsF(font, device).elidedText(it.text, Qt::ElideRight, inner.width());
                    shape();
                }
                TextCache::Shaped s;
                for (const QGlyphRun& run : tl.glyphRuns())
                    s.runs.push_back({run.rawFont(), run.glyphIndexes(), run.positions()});
                // A report of a hundred thousand different names must not keep them all.
                if (cache_->shaped.size() > 20000) cache_->shaped.clear();
                found = cache_->shaped.insert(key, s);
            }
            for (const auto& run : found->runs) add(batches, run.font, run.glyphs, run.positions, inner.topLeft());
            break;
        }
        }
    }
    p.setPen(Qt::black);
    for (const Batch& b : batches) {
        QGlyphRun run;
        run.setRawFont(b.font);
        run.setGlyphIndexes(b.glyphs);
        run.setPositions(b.positions);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    QPen pen(Qt::black);
    pen.setWidthF(0.25 * dx);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (!frames.isEmpty()) lines += gridLines(frames);
    if (!lines.isEmpty()) p.drawLines(lines.constData(), int(lines.size()));
    p.restore();
}

}  // namespace wb::reports
