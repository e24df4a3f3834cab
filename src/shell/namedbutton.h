#pragma once
#include <QString>

class QPushButton;
class QWidget;

namespace wb {

// A dialog's push button named for tests and assistive technology; it never
// becomes the default button, so Enter does what the focused field says.
QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption);

}  // namespace wb
