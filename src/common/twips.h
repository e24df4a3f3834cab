#pragma once
#include <QWidget>
#include <cmath>

namespace wb {

// Lengths in the stored layouts are twips (1/1440 inch).
inline int twipsToPixels(double twips, double dpi) { return int(std::lround(twips * dpi / 1440.0)); }
inline int twipsToPixels(double twips, const QWidget* w) {
    return twipsToPixels(twips, w ? double(w->logicalDpiX()) : 96.0);
}
inline double pixelsToTwips(double px, double dpi) { return px * 1440.0 / dpi; }

}  // namespace wb
