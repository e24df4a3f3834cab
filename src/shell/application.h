#pragma once
#include <QApplication>

namespace wb {

class Prompter;

// The application object. Every operator action catches its own failures;
// anything that still escapes an event handler is caught here, shown once,
// and the run goes on instead of ending without a word.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    // Where escaped failures are shown (default: a message box).
    void setPrompter(Prompter* prompter) { prompter_ = prompter; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Prompter* prompter_ = nullptr;
    bool reporting_ = false;
};

}  // namespace wb
