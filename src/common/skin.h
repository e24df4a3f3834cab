#pragma once

class QWidget;
class QApplication;

namespace wb {

// The application's look: right-to-left, Arabic-capable font, one stylesheet.
void applyApplicationLook(QApplication& app);
// Applied by each window when it loads (cosmetic; the stylesheet is global).
void applySkin(QWidget* w);

}  // namespace wb
