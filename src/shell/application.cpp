/*
 * Catches exceptions that escape event handlers and shows their text through the set prompter, or
 * in a message box when none is set.
 */
#include "shell/application.h"

#include "common/failure.h"
#include "common/prompter.h"
#include "shell/accessible.h"

namespace wb {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) { installAccessibleControls(); }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        // A failure while the message itself is up is not shown twice.
        if (!reporting_) {
            // A message box runs its own event loop, so notify can be entered again before
            // critical returns.
            reporting_ = true;
            if (prompter_) {
                prompter_->critical(text);
            } else {
                QtPrompter(activeWindow()).critical(text);
            }
            reporting_ = false;
        }
        return false;
    }
}

}  // namespace wb
