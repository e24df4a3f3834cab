/*
 * Computes the display's rectangles from its label sizes, with the zeros' label setting the
 * overall size.
 */
#include "scale/displaylayout.h"

#include <cmath>

namespace wb::scale {

namespace {
// At 96 dpi, 210 twips become 14 pixels.
int px(double twips, double dpi) { return int(std::lround(twips * dpi / 1440.0)); }
}  // namespace

DisplayGeometry layoutDisplay(QSize back, QSize gross, double dpi) {
    DisplayGeometry g;
    g.picture1 = QRect(0, 0, back.width() + px(210, dpi), back.height() + px(150, dpi));
    g.picture2 = QRect(px(30, dpi), px(30, dpi), g.picture1.width() - px(125, dpi), g.picture1.height() - px(120, dpi));
    g.lblBack = QRect(QPoint(0, px(-60, dpi)), back);
    // A reading wider than the zeros gets a negative x.
    g.lblGross = QRect(QPoint(back.width() - gross.width(), px(-60, dpi)), gross);
    g.control = g.picture1.size();
    return g;
}

}  // namespace wb::scale
