#pragma once
#include <QList>
#include <QMap>
#include <QString>

namespace wb {
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::supervision {

// The rules that flag suspect weighings. Each is off until a supervisor
// switches it on in "قواعد المراجعة"; a hit is a flag for the supervisor's
// queue and blocks the save only when the rule is set to block.
enum class Rule {
    Tare,           // a tare far from the vehicle's usual one
    PendingTwice,   // a car weighed in again while already pending (perhaps at another station)
    DeckStep,       // a small step of the weight while the vehicle stood on the deck before its capture
    DeckPass,       // the weight rose over the deck and fell back without a capture
    VoidsPerShift,  // an operator's voids and reuses in one shift above a count
    LongPending,    // a vehicle pending longer than a set number of hours
};
const QList<Rule>& allRules();
QString ruleName(Rule r);   // as stored: "tare", "pending_twice", "deck_step", "deck_pass", "voids_shift", "long_pending"
QString ruleTitle(Rule r);  // as shown
bool ruleFromName(const QString& name, Rule* r);
// Whether the rule is judged at a save, so that it can refuse it.
bool canBlock(Rule r);

struct RuleSetting {
    bool enabled = false;
    bool block = false;
    QMap<QString, QString> options;
};

// Every rule's setting, with its figures read through typed accessors that
// fall back to sensible defaults.
class RuleSet {
public:
    RuleSetting& operator[](Rule r) { return settings_[r]; }
    RuleSetting of(Rule r) const { return settings_.value(r); }
    bool on(Rule r) const { return settings_.value(r).enabled; }
    bool any() const;
    double number(Rule r, const QString& key) const;  // the option, or its default
    static double defaultNumber(Rule r, const QString& key);
    // The figures each rule takes, in the order the dialog shows them.
    static QStringList keys(Rule r);
    static QString keyTitle(const QString& key);

private:
    QMap<Rule, RuleSetting> settings_;
};

// Table reviewrules: one row per rule that was ever set.
class RuleStore {
public:
    RuleStore(Database& db, AppSession& session, Prompter& prompter) : db_(db), session_(session), prompter_(prompter) {}

    // Every rule off when the table is missing or empty.
    static RuleSet load(Database& db);
    RuleSet load() { return load(db_); }
    // What is wrong with the settings ("" when nothing is).
    static QString problem(const RuleSet& rules);
    // One transaction: the rows and one audit entry naming what changed.
    // Refused with a message when a figure is wrong; false then, nothing written.
    bool save(const RuleSet& rules);

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
};

}  // namespace wb::supervision
