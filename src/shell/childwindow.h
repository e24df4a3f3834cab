#pragma once

class QString;
class QWidget;

namespace wb {

// What every child window of the main window does alike.

// A maximized, white, right-to-left child window named objectName, which
// tracks the mouse (its pictures show hover states).
void prepareChildWindow(QWidget* w, const QString& objectName, const QString& title);

// Sizes frame to its contents (within host) and centres it horizontally,
// with a third of the spare height above it.
void centreFrame(QWidget* host, QWidget* frame);

// Closes the MDI child that holds w (or w itself when it stands alone). False
// when the window refused to close (it asked, and the operator said No).
bool closeChild(QWidget* w);

}  // namespace wb
