/*
 * Shows the operator a modal, right-to-left message box and turns the button pressed into an
 * answer; ask() blocks its caller until the box is closed.
 */
#include "common/prompter.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace wb {

Prompter::Answer QtPrompter::ask(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    QMessageBox box(parent_);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(title.isEmpty() ? QStringLiteral(" ") : title);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // button() finds a button only after setStandardButtons() has created it, so the Arabic
        // captions must come second.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("نعم"));
        box.button(QMessageBox::No)->setText(QStringLiteral("لا"));
        // Anything but Yes, closing the box included, counts as No.
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("موافق"));
    box.exec();
    return Answer::Ok;
}

}  // namespace wb
