#pragma once
#include "common/prompter.h"

#include <QList>
#include <QStringList>

namespace wb::test {

// A Prompter that answers from a script. Any prompt that was not expected,
// or expected and never shown, is reported by problems().
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        Buttons buttons;
        Icon icon;
        QString title;
    };

    // Expect a prompt whose text equals `text` (or contains it, when partial).
    ScriptedPrompter& expect(const QString& text, Answer answer = Answer::Ok, bool partial = false);
    ScriptedPrompter& expectContaining(const QString& text, Answer answer = Answer::Ok) {
        return expect(text, answer, true);
    }
    // Prompts that may come any number of times are answered without a script.
    void allowAny(Answer answer = Answer::Ok) { allowAny_ = true; anyAnswer_ = answer; }

    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& title) override;

    QString problems() const;
    const QList<Shown>& shown() const { return shown_; }
    void clear();

private:
    struct Expected {
        QString text;
        Answer answer;
        bool partial;
    };
    QList<Expected> script_;
    QList<Shown> shown_;
    QStringList unexpected_;
    bool allowAny_ = false;
    Answer anyAnswer_ = Answer::Ok;
};

}  // namespace wb::test

// Fails the current test when the script was not followed exactly.
#define WB_VERIFY_PROMPTS(p) QVERIFY2((p).problems().isEmpty(), qPrintable((p).problems()))
