#include "scale/segmentlabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace wb::scale {

SegmentLabel::SegmentLabel(QWidget* parent) : QLabel(parent) {
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setDisplayFont(font());
}

bool SegmentLabel::isSegmentFont(const QFont& f) {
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
    ascent_ = dm.ascent();
    const int width = digitsWidth_ + (suffix_.isEmpty() ? 0 : um.horizontalAdvance(suffix_));
    const QSize s(width, dm.height());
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
