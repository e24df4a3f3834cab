#pragma once
#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>

namespace wb {

class Prompter;

// An error meant for the operator: message() is already a sentence to show
// (Arabic, or the engine's own description after an Arabic lead).
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The sentence to show for whatever was thrown.
QString failureText(std::exception_ptr error);

// Runs an operator action; anything it throws is shown once through the
// prompter and the window stays usable. False when the action failed.
bool guarded(Prompter& prompter, const std::function<void()>& action);

}  // namespace wb
