#pragma once
#include <QRect>
#include <QSize>

namespace wb::scale {

// Placement of the weight display's parts, from the sizes of its two labels
// (pixels) and the screen resolution; the fixed margins are twips.
struct DisplayGeometry {
    QRect picture1;  // in the control
    QRect picture2;  // in picture1
    QRect lblBack;   // in picture2
    QRect lblGross;  // in picture2, right edge on lblBack's
    QSize control;
};
DisplayGeometry layoutDisplay(QSize lblBack, QSize lblGross, double dpi);

}  // namespace wb::scale
