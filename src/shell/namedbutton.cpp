/*
 * Builds a push button whose caption doubles as its accessible name; the parent, when given, owns
 * it.
 */
#include "shell/namedbutton.h"

#include <QPushButton>

namespace wb {

QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    return b;
}

}  // namespace wb
