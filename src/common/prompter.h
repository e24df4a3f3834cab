#pragma once
#include <QString>

class QWidget;

namespace wb {

// The application's own title, used on message boxes and for the per-user store.
inline const char* const kAppTitle = "Weighbridge";

// Every message box of the system goes through a Prompter, so logic classes
// can be driven by tests that script the operator's answers.
class Prompter {
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Information, Question, Critical };
    enum class Answer { Ok, Yes, No };

    virtual ~Prompter() = default;
    // title is either empty or the application title.
    virtual Answer ask(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                       const QString& title = QString()) = 0;

    // An error: OK button, critical icon, the application's title.
    void critical(const QString& text) { ask(text, Buttons::Ok, Icon::Critical, QString::fromLatin1(kAppTitle)); }
};

// Right-to-left QMessageBox.
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    void setParent(QWidget* p) { parent_ = p; }

private:
    QWidget* parent_;
};

}  // namespace wb
