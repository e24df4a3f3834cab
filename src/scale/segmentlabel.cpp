/*
 * Paints a number and its suffix side by side on one baseline, the suffix in a plain face when the
 * digits use a seven-segment one. A new text or font goes through measure(), which caches the
 * digit width, baseline and size that paintEvent() and the size hints rely on; new colours only
 * repaint.
 */
#include "scale/segmentlabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wb::scale {

SegmentLabel::SegmentLabel(QWidget* parent) : QLabel(parent) {
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setDisplayFont(font());
}

bool SegmentLabel::isSegmentFont(const QFont& f) {
    // QFontInfo names the face actually matched, so a segment font that is requested but not
    // installed does not count.
    const QString family = QFontInfo(f).family();
    return family.startsWith(QLatin1String("DSEG"), Qt::CaseInsensitive) ||
           family.startsWith(QLatin1String("Digiface"), Qt::CaseInsensitive);
}

bool SegmentLabel::setParts(const QString& digits, const QString& suffix) {
    if (digits == digits_ && suffix == suffix_) return false;
    digits_ = digits;
    suffix_ = suffix;
    setText(digits_ + suffix_);
    measure();
    update();
    return true;
}

void SegmentLabel::setDisplayFont(const QFont& f) {
    setFont(f);
    if (isSegmentFont(f)) {
        unitFont_ = QFont(QStringLiteral("DejaVu Sans"));
        unitFont_.setStyleHint(QFont::SansSerif);
        // A font sized in pixels reports a point size of -1, hence the fixed 12; a 20 point
        // display font gives a 16 point unit.
        unitFont_.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.8 : 12);
        unitFont_.setBold(f.bold());
    } else {
        unitFont_ = f;
    }
    measure();
    update();
}

void SegmentLabel::setColors(const QColor& fore, const QColor& back) {
    fore_ = fore;
    back_ = back;
    update();
}

void SegmentLabel::measure() {
    const QFontMetrics dm(font());
    const QFontMetrics um(unitFont_);
    digitsWidth_ = dm.horizontalAdvance(digits_);
    // The display shifts its labels up by 60 twips, which a text face hides
    // in its internal leading; a seven-segment face has none, so it gets the
    // room above its glyphs here. The unit's descender must fit as well.
    int pad = 0;
    // At 96 dpi 60 twips are 4 pixels, so a descent of 1 gives a pad of 4 + 2 = 6.
    if (isSegmentFont(font())) pad = int(std::lround(60 * logicalDpiY() / 1440.0)) + std::max(2, dm.descent());
    const bool unit = !suffix_.isEmpty();
    const int ascent = unit ? std::max(dm.ascent(), um.ascent()) : dm.ascent();
    const int descent = unit ? std::max(dm.descent(), um.descent()) : dm.descent();
    ascent_ = pad + ascent;
    const int width = digitsWidth_ + (unit ? um.horizontalAdvance(suffix_) : 0);
    const QSize s(width, std::max(dm.height(), pad + ascent + descent));
    // Layouts are told only when the size really changed, not for each new reading of equal width.
    if (s != size_) {
        size_ = s;
        updateGeometry();
    }
}

void SegmentLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), back_);
    p.setPen(fore_);
    p.setFont(font());
    p.drawText(QPoint(0, ascent_), digits_);
    if (!suffix_.isEmpty()) {
        p.setFont(unitFont_);
        p.drawText(QPoint(digitsWidth_, ascent_), suffix_);
    }
}

}  // namespace wb::scale
