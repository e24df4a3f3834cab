/*
 * Answers each prompt from the front of an ordered script or else with the blanket answer, and
 * keeps the unexpected ones so that problems() can report them with whatever the script still
 * holds.
 */
#include "support/scriptedprompter.h"

namespace wb::test {

ScriptedPrompter& ScriptedPrompter::expect(const QString& text, Answer answer, bool partial) {
    script_.append({text, answer, partial});
    return *this;
}

Prompter::Answer ScriptedPrompter::ask(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    shown_.append({text, buttons, icon, title});
    if (!script_.isEmpty()) {
        const Expected e = script_.front();
        // Only the front entry is compared, so prompts must come in the scripted order, and one
        // that doesn't match leaves that entry waiting.
        if (e.partial ? text.contains(e.text) : text == e.text) {
            script_.removeFirst();
            return e.answer;
        }
    }
    if (allowAny_) return anyAnswer_;
    unexpected_ << text;
    return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
}

QString ScriptedPrompter::problems() const {
    QStringList out;
    for (const QString& u : unexpected_) out << QStringLiteral("unexpected prompt: \"%1\"").arg(u);
    for (const Expected& e : script_) out << QStringLiteral("expected prompt never shown: \"%1\"").arg(e.text);
    return out.join(u'\n');
}

void ScriptedPrompter::clear() {
    script_.clear();
    shown_.clear();
    unexpected_.clear();
}

}  // namespace wb::test
