/*
 * Holds the settings of the review rules and the limits on their figures. A static table lists
 * each rule's options with default and range; RuleSet falls back to it when an option is unset or
 * unreadable, and RuleStore checks against it before writing. Loading is lenient, so an unknown
 * row is skipped, while saving refuses the whole set at the first wrong figure. The stored rule
 * name ties a row of reviewrules to its enum value, so both directions go through ruleName.
 */
#include "supervision/rules.h"

#include "common/appsession.h"
#include "common/prompter.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "devices/deviceconfig.h"

#include <QSqlQuery>

#include <cmath>

namespace wb::supervision {

namespace {

// The key is compared as Latin-1 and the title is decoded as UTF-8. Both ends of the range are
// allowed values.
struct KeyInfo {
    const char* key;
    const char* title;
    double fallback;
    double low;   // allowed range
    double high;
};

// Every figure a rule takes: its default and the range a supervisor may set.
const QList<KeyInfo>& keysOf(Rule r) {
    // PendingTwice takes no figures, so any option given for it is refused by problem. "threshold"
    // stands under two rules with the same title, which keyTitle relies on, since it looks a key
    // up without its rule.
    static const QMap<Rule, QList<KeyInfo>> all = {
        {Rule::Tare,
         {{"samples", "عدد الأوزان الفارغة السابقة", 5, 1, 100},
          {"min_samples", "أقل عدد للمقارنة", 3, 1, 100},
          {"kg", "الفرق المسموح (كجم، 0 بلا حد)", 300, 0, 1e6},
          {"share", "الفرق المسموح (%، 0 بلا حد)", 0, 0, 100}}},
        {Rule::PendingTwice, {}},
        {Rule::DeckStep,
         {{"low", "أقل تغير مشتبه (كجم)", 60, 1, 1e5},
          {"high", "أكبر تغير مشتبه (كجم)", 120, 1, 1e5},
          {"tolerance", "ثبات القراءة (كجم)", 20, 0, 1e4},
          {"settle_s", "مدة الثبات (ث)", 1, 0.1, 60},
          {"window_s", "المدة قبل الالتقاط (ث)", 120, 1, 3600},
          {"threshold", "وزن وجود السيارة (كجم)", 500, 1, 1e6}}},
        {Rule::DeckPass, {{"threshold", "وزن وجود السيارة (كجم)", 500, 1, 1e6}}},
        {Rule::VoidsPerShift,
         {{"count", "الحد في الوردية", 3, 0, 1000},
          {"shift_start", "بداية أول وردية (ساعة)", 6, 0, 23},
          {"shift_hours", "طول الوردية (ساعات)", 8, 1, 24}}},
        {Rule::LongPending, {{"hours", "أقصى مدة انتظار (ساعات)", 24, 0.1, 24 * 365}}},
    };
    // Static because the function returns a reference, which must outlive the call.
    static const QList<KeyInfo> none;
    const auto it = all.find(r);
    return it == all.end() ? none : *it;
}

// Null when the rule does not take this key. The pointer goes into the static table, so it stays
// valid.
const KeyInfo* keyInfo(Rule r, const QString& key) {
    for (const KeyInfo& k : keysOf(r))
        if (key == QLatin1String(k.key)) return &k;
    return nullptr;
}

// One rule's setting as audit text: a blocking rule without options reads "tare: on, block". The
// four texts are filled in by one arg call, so a percent sign inside an option is not taken for a
// placeholder.
QString describe(Rule r, const RuleSetting& s) {
    return QStringLiteral("%1: %2%3%4")
        .arg(ruleName(r), s.enabled ? QStringLiteral("on") : QStringLiteral("off"),
             s.block ? QStringLiteral(", block") : QString(),
             s.options.isEmpty() ? QString() : QStringLiteral(" (") + devices::encodeOptions(s.options) + u')');
}

}  // namespace

// A rule missing from this list would not be found by ruleFromName, so load would skip its row,
// and neither problem nor save would look at it.
const QList<Rule>& allRules() {
    static const QList<Rule> all = {Rule::Tare,     Rule::PendingTwice,  Rule::DeckStep,
                                    Rule::DeckPass, Rule::VoidsPerShift, Rule::LongPending};
    return all;
}

// These names are the keys of the stored rows. Renaming one makes load skip the existing row, and
// the rule then reads as off.
QString ruleName(Rule r) {
    switch (r) {
    case Rule::Tare: return QStringLiteral("tare");
    case Rule::PendingTwice: return QStringLiteral("pending_twice");
    case Rule::DeckStep: return QStringLiteral("deck_step");
    case Rule::DeckPass: return QStringLiteral("deck_pass");
    case Rule::VoidsPerShift: return QStringLiteral("voids_shift");
    case Rule::LongPending: return QStringLiteral("long_pending");
    }
    return QString();
}

QString ruleTitle(Rule r) {
    switch (r) {
    case Rule::Tare: return QStringLiteral("وزن فارغ يختلف عن المعتاد للسيارة");
    case Rule::PendingTwice: return QStringLiteral("سيارة لها وزنة أولى معلقة مرتين");
    case Rule::DeckStep: return QStringLiteral("تغير صغير في الوزن قبل الالتقاط");
    case Rule::DeckPass: return QStringLiteral("مرور على الميزان دون وزن");
    case Rule::VoidsPerShift: return QStringLiteral("إلغاء وإعادة استخدام كثيرة في الوردية");
    case Rule::LongPending: return QStringLiteral("سيارة معلقة مدة طويلة");
    }
    return QString();
}

// *r is written only on a match, so a caller must test the result before using it.
bool ruleFromName(const QString& name, Rule* r) {
    for (Rule x : allRules())
        if (ruleName(x) == name) {
            *r = x;
            return true;
        }
    return false;
}

// The two left out are flagged in transactions of their own, where there is no save to undo.
bool canBlock(Rule r) {
    return r == Rule::Tare || r == Rule::PendingTwice || r == Rule::DeckStep || r == Rule::VoidsPerShift;
}

bool RuleSet::any() const {
    for (const RuleSetting& s : settings_)
        if (s.enabled) return true;
    return false;
}

double RuleSet::defaultNumber(Rule r, const QString& key) {
    const KeyInfo* k = keyInfo(r, key);
    return k ? k->fallback : 0;
}

double RuleSet::number(Rule r, const QString& key) const {
    bool ok = false;
    const double v = settings_.value(r).options.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : defaultNumber(r, key);
}

QStringList RuleSet::keys(Rule r) {
    QStringList out;
    for (const KeyInfo& k : keysOf(r)) out << QLatin1String(k.key);
    return out;
}

QString RuleSet::keyTitle(const QString& key) {
    for (Rule r : allRules())
        if (const KeyInfo* k = keyInfo(r, key)) return QString::fromUtf8(k->title);
    return key;
}

RuleSet RuleStore::load(Database& db) {
    RuleSet out;
    if (!db.hasTable(QStringLiteral("reviewrules"))) return out;
    QSqlQuery q = db.query(QStringLiteral("select rule, enabled, block, options from reviewrules"));
    while (q.next()) {
        Rule r;
        if (!ruleFromName(q.value(0).toString(), &r)) continue;
        RuleSetting& s = out[r];
        s.enabled = q.value(1).toInt() != 0;
        // A block stored for a rule that cannot block is dropped on reading.
        s.block = canBlock(r) && q.value(2).toInt() != 0;
        s.options = devices::decodeOptions(q.value(3).toString());
    }
    return out;
}

// Returns the first problem found. Rules that are switched off are checked too, so their figures
// are already valid when someone turns them on.
QString RuleStore::problem(const RuleSet& rules) {
    for (Rule r : allRules()) {
        const RuleSetting s = rules.of(r);
        for (auto it = s.options.begin(); it != s.options.end(); ++it) {
            const KeyInfo* k = keyInfo(r, it.key());
            if (!k) return QStringLiteral("إعداد غير معروف في قاعدة \"%1\": %2").arg(ruleTitle(r), it.key());
            // Blank means the default, which number supplies.
            if (it.value().trimmed().isEmpty()) continue;
            bool ok = false;
            const double v = it.value().toDouble(&ok);
            // NaN passes both comparisons, hence the separate finite test. With shift_start, 23 is
            // accepted and 24 refused.
            if (!ok || !std::isfinite(v) || v < k->low || v > k->high)
                return QStringLiteral("القيمة \"%1\" في \"%2\" من قاعدة \"%3\" يجب أن تكون رقما بين %4 و %5")
                    .arg(it.value(), QString::fromUtf8(k->title), ruleTitle(r))
                    .arg(k->low)
                    .arg(k->high);
        }
    }
    // Read through number so that defaults take part: "low" set to 150 with "high" left blank is
    // refused against the default 120.
    if (rules.number(Rule::DeckStep, QStringLiteral("low")) > rules.number(Rule::DeckStep, QStringLiteral("high")))
        return QStringLiteral("أقل تغير مشتبه يجب ألا يزيد على أكبر تغير مشتبه");
    if (rules.number(Rule::Tare, QStringLiteral("min_samples")) > rules.number(Rule::Tare, QStringLiteral("samples")))
        return QStringLiteral("أقل عدد للمقارنة يجب ألا يزيد على عدد الأوزان الفارغة السابقة");
    return QString();
}

bool RuleStore::save(const RuleSet& rules) {
    const QString why = problem(rules);
    if (!why.isEmpty()) {
        prompter_.critical(why);
        return false;
    }
    db_.transaction([&] {
        // Loaded inside the transaction, so the comparison and the audit's old values come from
        // the same rows that are rewritten.
        const RuleSet before = load(db_);
        QStringList was, now;
        for (Rule r : allRules()) {
            RuleSetting s = rules.of(r);
            if (!canBlock(r)) s.block = false;
            const RuleSetting old = before.of(r);
            // An unchanged rule keeps its row. One never stored equals the empty setting, so
            // leaving it off and without options creates no row.
            if (old.enabled == s.enabled && old.block == s.block && old.options == s.options) continue;
            was << describe(r, old);
            now << describe(r, s);
            // Delete and insert serve a first setting and a changed one alike.
            db_.execute(QStringLiteral("delete from reviewrules where rule=?"), {ruleName(r)});
            db_.execute(QStringLiteral("insert into reviewrules (rule, enabled, block, options) values (?, ?, ?, ?)"),
                        {ruleName(r), s.enabled ? 1 : 0, s.block ? 1 : 0, devices::encodeOptions(s.options)});
        }
        if (!now.isEmpty())
            writeAudit(db_, session_, {audit::ReviewRulesChanged, QVariant(), QString(), was.join(QStringLiteral("; ")),
                                        now.join(QStringLiteral("; "))});
    });
    return true;
}

}  // namespace wb::supervision
