/*
 * Focuses a line edit and selects its text, ignoring null.
 */
#include "shell/clsglobal.h"

#include <QLineEdit>

namespace wb {

void ClsGlobal::SelectText(QLineEdit* box) {
    if (!box) return;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

}  // namespace wb
