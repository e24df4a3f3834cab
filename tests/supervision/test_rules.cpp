// The review rules: their settings, their flags and the supervisor's
// decisions, the deck's trace, and each rule firing once through the real
// saves while ordinary traffic stays unflagged.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "record/weighlog.h"
#include "review/ticketreview.h"
#include "supervision/flags.h"
#include "supervision/rulecheck.h"
#include "supervision/rules.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"

#include <QtTest>

using namespace wb;
using namespace wb::supervision;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Each test builds its own Site, so rules, flags and weighings from one test can't reach another.
// The helpers go through the real saves with the session and prompter held here, so a test can
// change the user or station in s between calls. Since t is declared first it is destroyed last,
// after the members declared below it.
struct Site {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    Clock clock;
    Site() {
        s.AppDir = t.dir();
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = QStringLiteral("3");
        s.StationName = QStringLiteral("محطة 1");
        record::startWeighLog(t.db(), s);
    }
    // Loads the stored set first, so rules switched on by an earlier call stay as they were. The
    // options of r are replaced as a whole, and a key left out falls back to its default. A failed
    // QVERIFY in here leaves only this helper: the test itself runs on.
    void rules(Rule r, QMap<QString, QString> options = {}, bool block = false) {
        RuleSet set = RuleStore::load(t.db());
        set[r].enabled = true;
        set[r].block = block;
        set[r].options = options;
        QVERIFY(RuleStore(t.db(), s, p).save(set));
    }
    qint64 flags(Rule r) {
        return t->scalar(QStringLiteral("select count(*) from flags where rule=?"), {ruleName(r)}).toLongLong();
    }
    qint64 allFlags() { return t->scalar(QStringLiteral("select count(*) from flags")).toLongLong(); }
    // A completed ticket of the car with the given tare (its first weight).
    void completed(int id, const QString& carNo, double tare, double gross = 30000) {
        // The first weight is the tare, so the defaults with a tare of 8000 give a net of 22000.
        // WNow rises by a minute per id (id 3 is stamped 10:03), which makes higher ids the later
        // weighings.
        t.addWeighing(QStringLiteral("weight"), id,
                      {{"Car_No", carNo}, {"Car_W1", tare}, {"Car_W2", gross}, {"Car_Net", gross - tare}, {"Total", gross - tare},
                       {"WNow", QDateTime(QDate(2026, 12, 1), QTime(10, 0)).addSecs(id * 60)}});
    }
    // Entered and captured weights are given the same text. QString::number keeps six significant
    // digits, so weights up to 999999 come out as plain whole numbers and larger ones would turn
    // into exponent form.
    bool firstWeighing(const QString& carNo, double w, bool fixed = false) {
        FirstWeighing fw(t.db(), s, p);
        FirstWeighingEntry e;
        e.carNo = carNo;
        e.carW1 = e.carCaptured = QString::number(w);
        e.makW1 = e.makCaptured = QStringLiteral("0");
        e.truckWeighed = true;
        e.fixedWeight = fixed;
        e.carDate = e.makDate = QDate::currentDate();
        e.carTime = e.makTime = QTime::currentTime();
        return fw.SaveFirstWeighing(e);
    }
    // Weighs the vehicle out under an existing pending ticket. A new Completion is made for each
    // call, so nothing is carried over from the save before. Without a step argument the entry
    // says that no deck step was seen.
    bool complete(int ticket, const QString& carNo, double w2, std::optional<DeckStep> step = std::nullopt) {
        Completion c(t.db(), s, p, clock);
        SecondWeighingEntry e;
        e.ticketId = ticket;
        e.carNo = carNo;
        e.carW2 = e.carCaptured = QString::number(w2);
        e.makW2 = e.makCaptured = QStringLiteral("0");
        e.carDate2 = e.makDate2 = QDate::currentDate();
        e.carTime2 = e.makTime2 = QTime::currentTime();
        e.deckStep = step;
        return c.save(e, true, nullptr);
    }
};

// A trace: a list of (ms, kg) readings.
using Trace = QList<QPair<qint64, double>>;

// Readings every 100 ms from `from` for `ms`, holding kg (with a ±noise wobble).
void hold(Trace& t, qint64& at, qint64 ms, double kg, double noise = 0) {
    // Even tenths of a second read low and odd ones high: 24000 with a noise of 5 gives 23995,
    // 24005, 23995 and so on. The end is exclusive and `at` is left on it, so the next segment
    // goes on without repeating a time. The alternation needs `at` to be a multiple of 100.
    for (qint64 end = at + ms; at < end; at += 100) t << qMakePair(at, kg + ((at / 100) % 2 ? noise : -noise));
}
void ramp(Trace& t, qint64& at, qint64 ms, double from, double to) {
    // The start has to be kept, because `at` moves while the slope is measured from it. The target
    // itself is not reached: 0 to 24000 over 3000 ms gives 30 readings, 0, 800 and on up to 23200,
    // and the hold that follows supplies the final weight.
    const qint64 start = at;
    for (qint64 end = at + ms; at < end; at += 100) t << qMakePair(at, from + (to - from) * double(at - start) / double(ms));
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name, which then runs once per row.
class TestRules : public QObject {
    Q_OBJECT
private slots:
    void settingsStoredAuditedAndChecked();
    void badSettingsRefused_data();
    void badSettingsRefused();
    void queuePagesNewestFirstAndDecisionsAreAudited();
    void deckTrace_data();
    void deckTrace();
    void passWithoutCapture();
    void tareRule();
    void tareRuleBlocks();
    void pendingTwice();
    void voidsPerShift();
    void longPending();
    void rulesOffFlagNothing();
};

void TestRules::settingsStoredAuditedAndChecked() {
    Site site;
    // Nothing stored: every rule off.
    QVERIFY(!RuleStore::load(site.t.db()).any());
    // Only two of the options are given, so that min_samples below has to come from its default
    // while kg and samples come back as stored.
    site.rules(Rule::Tare, {{"kg", "250"}, {"samples", "4"}}, true);
    const RuleSet back = RuleStore::load(site.t.db());
    QVERIFY(back.on(Rule::Tare) && back.of(Rule::Tare).block);
    QCOMPARE(back.number(Rule::Tare, QStringLiteral("kg")), 250.0);
    QCOMPARE(back.number(Rule::Tare, QStringLiteral("samples")), 4.0);
    QCOMPARE(back.number(Rule::Tare, QStringLiteral("min_samples")), 3.0);  // its default
    QVERIFY(!back.on(Rule::DeckPass));
    // Counts through the database at every call, so the same lambda shows whether the save just
    // made added an audit entry.
    const auto audits = [&] {
        return site.t->scalar(QStringLiteral("select count(*) from auditlog where Action=?"), {audit::ReviewRulesChanged}).toInt();
    };
    QCOMPARE(audits(), 1);
    // Saving the same settings again changes and records nothing.
    QVERIFY(RuleStore(site.t.db(), site.s, site.p).save(back));
    QCOMPARE(audits(), 1);
    // A rule that cannot refuse a save never stores "block".
    RuleSet pass = back;
    // Starts from the stored settings, so the tare rule is unchanged and the new audit entry can
    // only come from the deck pass rule.
    pass[Rule::DeckPass].enabled = true;
    pass[Rule::DeckPass].block = true;
    QVERIFY(RuleStore(site.t.db(), site.s, site.p).save(pass));
    QVERIFY(!RuleStore::load(site.t.db()).of(Rule::DeckPass).block);
    QCOMPARE(audits(), 2);
}

void TestRules::badSettingsRefused_data() {
    // The rule travels as an int and is cast back to Rule in the test.
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("not a number") << int(Rule::Tare) << "kg" << "abc";
    QTest::newRow("negative") << int(Rule::Tare) << "share" << "-5";
    QTest::newRow("share above 100") << int(Rule::Tare) << "share" << "150";
    QTest::newRow("unknown key") << int(Rule::LongPending) << "minutes" << "5";
    QTest::newRow("hour 24") << int(Rule::VoidsPerShift) << "shift_start" << "24";
    // Only the lower end is given here, so the refusal has to come from weighing it against the
    // defaults of the options left out.
    QTest::newRow("band upside down") << int(Rule::DeckStep) << "low" << "500";
}

void TestRules::badSettingsRefused() {
    QFETCH(int, rule);
    QFETCH(QString, key);
    QFETCH(QString, value);
    Site site;
    // Everything but weighlog is compared, so a refused save may not leave a setting or an audit
    // entry behind, while a new row in weighlog would not fail the test.
    const QString before = site.t.snapshot({QStringLiteral("weighlog")});
    RuleSet set;
    set[Rule(rule)].enabled = true;
    set[Rule(rule)].options.insert(key, value);
    site.p.expectContaining(QString());
    QVERIFY(!RuleStore(site.t.db(), site.s, site.p).save(set));
    // One prompt is scripted, so a refusal that tells the user nothing fails here, and so does a
    // second prompt.
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t.snapshot({QStringLiteral("weighlog")}), before);
}

void TestRules::queuePagesNewestFirstAndDecisionsAreAudited() {
    Site site;
    for (int i = 1; i <= 7; ++i) {
        Flag f;
        f.rule = Rule::Tare;
        f.ticket = 100 + i;
        f.carNo = QStringLiteral("CAR%1").arg(i);
        f.detail = QStringLiteral("تفصيل %1").arg(i);
        // Each flag is raised inside a transaction of its own, in ticket order, so ticket 107 ends
        // up with the newest flag.
        site.t->transaction([&] { FlagStore::raise(site.t.db(), site.s, f); });
    }
    FlagStore store(site.t.db(), site.s, site.p);
    QCOMPARE(store.openCount(), 7);
    // Paging goes by flag id and not by offset: 0 starts at the newest, and afterwards the id of
    // the last flag seen is passed in. With three to a page the seven flags come as 107 to 105,
    // 104 to 102, and then 101 alone. Flags decided or raised between two calls therefore don't
    // shift the next page.
    const QList<Flag> first = store.openPage(0, 3);
    QCOMPARE(first.size(), 3);
    QCOMPARE(first[0].ticket.toLongLong(), 107);
    QCOMPARE(first[2].ticket.toLongLong(), 105);
    QCOMPARE(first[0].station, QStringLiteral("محطة 1"));
    const QList<Flag> second = store.openPage(first.last().id, 3);
    QCOMPARE(second[0].ticket.toLongLong(), 104);
    QCOMPARE(store.openPage(second.last().id, 3).size(), 1);

    QVERIFY(store.decide(first[0].id, true, QStringLiteral("السائق نزل للتوقيع")));
    QVERIFY(store.decide(first[1].id, false, QString()));
    // Deciding 107 and 106 takes them off the queue, which leaves five open with 105 at the head.
    // The decided flag can still be read by its ticket.
    QCOMPARE(store.openCount(), 5);
    QCOMPARE(store.openPage(0, 1)[0].ticket.toLongLong(), 105);
    const QList<Flag> decided = store.ofTicket(107);
    QCOMPARE(decided.size(), 1);
    QCOMPARE(decided[0].status, int(Flag::Approved));
    QCOMPARE(decided[0].note, QStringLiteral("السائق نزل للتوقيع"));
    QVERIFY(decided[0].decidedAt.isValid());
    // Ticket 107 is already decided and still counts as flagged, 101 is open, and 999 never had a
    // flag and drops out of the answer.
    QCOMPARE(store.flagged({101, 107, 999}), (QSet<qint64>{101, 107}));

    // Seen from another station: both decisions in the audit trail.
    auto other = site.t.openAnother();
    // A second connection sees only committed data, so this also proves that the decisions don't
    // wait in an open transaction.
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from auditlog where Action=?"), {audit::FlagDecided}).toInt(), 2);
    QVERIFY(other->scalar(QStringLiteral("select After_Value from auditlog where Action=? and Ticket_No=107"),
                          {audit::FlagDecided})
                .toString()
                .contains(QStringLiteral("approved: السائق نزل للتوقيع")));
    // A flag another supervisor decided meanwhile is refused, and left as decided.
    other->execute(QStringLiteral("update flags set status=2 where id=?"), {first[2].id});
    site.p.expectContaining(QStringLiteral("قرر مشرف آخر"));
    // The store still holds ticket 105 as open in the page read earlier, so it has to go by the
    // stored status and not by what the caller last saw. The audit count stays at two, because a
    // refused decision is not a decision.
    QVERIFY(!store.decide(first[2].id, true, QString()));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(store.ofTicket(105)[0].status, int(Flag::Rejected));
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from auditlog where Action=?"), {audit::FlagDecided}).toInt(), 2);
}

// The first three rows share one growing trace. newRow stores a copy, so each row holds all that
// came before it plus one more level, and the order of these blocks matters. Later rows set `at`
// back to 0 and start a trace of their own.
void TestRules::deckTrace_data() {
    QTest::addColumn<Trace>("trace");
    QTest::addColumn<double>("step");  // 0: none expected
    qint64 at = 0;
    Trace t;
    // A truck drives on and settles: ordinary, no step.
    ramp(t, at, 3000, 0, 24000);
    hold(t, at, 5000, 24000, 5);
    QTest::newRow("ordinary") << t << 0.0;
    // Someone steps off the truck while it stands.
    hold(t, at, 3000, 23920, 5);
    QTest::newRow("stepped off") << t << -80.0;
    // Then back on: the last step counts.
    hold(t, at, 3000, 24015, 5);
    QTest::newRow("back on") << t << 95.0;
    at = 0;
    Trace big;
    ramp(big, at, 3000, 0, 18000);
    hold(big, at, 3000, 18000);
    hold(big, at, 3000, 18300);  // a second axle group rolling on: beyond the band
    QTest::newRow("beyond the band") << big << 0.0;
    at = 0;
    Trace noisy;
    ramp(noisy, at, 3000, 0, 18000);
    // Neighbouring readings lie 30 kg apart here, yet the level they swing around never moves.
    hold(noisy, at, 8000, 18000, 15);  // wobble within the tolerance
    QTest::newRow("noise") << noisy << 0.0;
    at = 0;
    Trace brief;
    ramp(brief, at, 3000, 0, 18000);
    hold(brief, at, 3000, 18000);
    // Four readings, 90 kg up and then back to the old level: the size alone would look like a
    // step, but it doesn't last long enough to count.
    hold(brief, at, 400, 18090);  // a moment's push, not a level
    hold(brief, at, 3000, 18000);
    QTest::newRow("a moment, not a level") << brief << 0.0;
    at = 0;
    Trace old;
    ramp(old, at, 3000, 0, 18000);
    hold(old, at, 3000, 18000);
    // The change comes at 6000 ms and the last reading at 205900 ms, so the step is nearly 200
    // seconds old when the trace is asked for it.
    hold(old, at, 200000, 18080);  // the step lies before the window
    QTest::newRow("outside the window") << old << 0.0;
}

void TestRules::deckTrace() {
    QFETCH(Trace, trace);
    QFETCH(double, step);
    DeckTrace deck;
    // add() hands back a pass once a vehicle has left the deck. These traces all end under load,
    // so it must return nothing for any reading, and the deck must still count as occupied
    // afterwards.
    for (const auto& [ms, kg] : trace) QVERIFY(!deck.add(ms, kg));
    QVERIFY(deck.occupied());
    const std::optional<DeckStep> seen = deck.stepBefore(trace.last().first);
    // The rows give a literal 0 for "no step", so the exact comparison of doubles holds.
    if (step == 0) {
        QVERIFY2(!seen, qPrintable(seen ? QStringLiteral("%1 -> %2").arg(seen->from).arg(seen->to) : QString()));
    } else {
        QVERIFY(seen);
        // Rounding to whole kilograms lets a level taken from wobbling readings, which may be off
        // by a fraction, still match the expected step.
        QCOMPARE(std::round(seen->to - seen->from), step);
    }
}

void TestRules::passWithoutCapture() {
    Site site;
    site.rules(Rule::DeckPass, {{"threshold", "400"}});
    // The tracker is given its settings directly and does not read them from the rule stored
    // above. The trace is a whole visit: empty for a second, up to 16050 by 3000 ms, standing
    // until 5000 ms, off again by 7000 ms and empty until 8000 ms.
    DeckTrace deck({400, 60, 120, 20, 1000, 120000});
    qint64 at = 0;
    Trace t;
    hold(t, at, 1000, 0);
    ramp(t, at, 2000, 0, 16000);
    hold(t, at, 2000, 16050);
    ramp(t, at, 2000, 16050, 0);
    hold(t, at, 1000, 0);
    std::optional<DeckPass> pass;
    int ended = 0;
    for (const auto& [ms, kg] : t)
        if (auto p = deck.add(ms, kg, QDateTime(QDate(2026, 12, 17), QTime(9, 0)).addMSecs(ms))) {
            pass = p;
            ++ended;
        }
    // The pass must be reported once only, not again with each empty reading that follows. This
    // check also guards the next lines, since it ends the test before an unset pass is read.
    QCOMPARE(ended, 1);
    QCOMPARE(pass->peak, 16050.0);
    QVERIFY(!pass->captured);
    // The picture taken as it came on is kept with the flag.
    const QByteArray jpeg("\xff\xd8 a picture of the deck \xff\xd9");
    const devices::Photo photo{7, QStringLiteral("كاميرا المدخل"), jpeg, devices::PhotoStore::sha256Of(jpeg), false};
    flagDeckPass(site.t.db(), site.s, *pass, {photo});
    QCOMPARE(site.flags(Rule::DeckPass), 1);
    QCOMPARE(site.t->scalar(QStringLiteral("select weight from flags")).toDouble(), 16050.0);
    // Nothing was saved for this vehicle, so the flag has a weight but no ticket.
    QVERIFY(site.t->scalar(QStringLiteral("select ticket from flags")).isNull());
    // The picture's file name is built from the flag's own id and the camera's number, 7, so the
    // id has to be read back before the name can be checked in the row and on disk.
    const qint64 id = site.t->scalar(QStringLiteral("select id from flags")).toLongLong();
    QCOMPARE(site.t->scalar(QStringLiteral("select photo from flags")).toString(),
             devices::PhotoStore::fileName(id, QStringLiteral("pass"), 7));
    QFile stored(QDir(devices::PhotoStore(site.s).folder()).filePath(devices::PhotoStore::fileName(id, QStringLiteral("pass"), 7)));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), jpeg);
    // The same pass with a capture is an ordinary weighing.
    at = 0;
    for (const auto& [ms, kg] : t) {
        // The same tracker takes the trace a second time, with times starting at 0 again. 4000 ms
        // falls in the middle of the standing phase, between 3000 and 5000 ms, so the capture
        // belongs to this pass. The flag count below must stay at the one from the first run.
        if (ms == 4000) deck.captured();
        if (auto p = deck.add(ms, kg)) flagDeckPass(site.t.db(), site.s, *p);
    }
    QCOMPARE(site.flags(Rule::DeckPass), 1);
}

void TestRules::tareRule() {
    Site site;
    site.p.allowAny();
    site.rules(Rule::Tare, {{"kg", "300"}, {"samples", "5"}});
    // The tares repeat as 8040, 8080, 8000. The latest five are 8080, 8000, 8040, 8080 and 8000,
    // whose mean and median are both 8040. The other vehicle's 15000 must not enter into it.
    for (int i = 1; i <= 6; ++i) site.completed(i, QStringLiteral("ABC"), 8000 + (i % 3) * 40);  // usual tare about 8040
    site.completed(7, QStringLiteral("OTHER"), 15000);
    // Ordinary: a tare close to the usual one, taken as the second weighing.
    site.t.addWeighing(QStringLiteral("Tempweight"), 20, {{"Car_No", "ABC"}, {"Car_W1", 31000}});
    // The truck came in loaded at 31000, so the second weight is the tare. 8100 is about 60 kg
    // from the usual one and within the 300 allowed.
    QVERIFY(site.complete(20, QStringLiteral("ABC"), 8100));
    QCOMPARE(site.allFlags(), 0);
    // A tare taken with someone still in the cab, or another truck: flagged once.
    site.t.addWeighing(QStringLiteral("Tempweight"), 21, {{"Car_No", "ABC"}, {"Car_W1", 31000}});
    // About 560 kg above the usual tare, so past the 300 kg limit. The rule doesn't block here:
    // the save succeeds and the flag is raised beside it.
    QVERIFY(site.complete(21, QStringLiteral("ABC"), 8600));
    QCOMPARE(site.flags(Rule::Tare), 1);
    QCOMPARE(site.t->scalar(QStringLiteral("select ticket from flags")).toInt(), 21);
    QVERIFY(site.t->scalar(QStringLiteral("select detail from flags")).toString().contains(QStringLiteral("8600")));
    // A vehicle with too few earlier tares is not judged.
    site.t.addWeighing(QStringLiteral("Tempweight"), 22, {{"Car_No", "NEW"}, {"Car_W1", 31000}});
    // This vehicle has no earlier tare at all, so even 2000 kg raises nothing, as the total at the
    // end of the test confirms.
    QVERIFY(site.complete(22, QStringLiteral("NEW"), 2000));
    // A fixed weight is a tare too.
    QVERIFY(site.firstWeighing(QStringLiteral("ABC"), 9500, true));
    QCOMPARE(site.flags(Rule::Tare), 2);
    QCOMPARE(site.allFlags(), 2);
}

void TestRules::tareRuleBlocks() {
    Site site;
    // Five percent of the usual 8000 is 400 kg: 8500 is 500 off (6.25 %) and is refused, 8300 is
    // 300 off (3.75 %) and passes. That it passes also shows that a kg of 0 is not taken as a
    // limit of zero kilograms. Three earlier tares are just enough for the default min_samples.
    site.rules(Rule::Tare, {{"share", "5"}, {"kg", "0"}}, true);
    for (int i = 1; i <= 3; ++i) site.completed(i, QStringLiteral("ABC"), 8000);
    site.t.addWeighing(QStringLiteral("Tempweight"), 20, {{"Car_No", "ABC"}, {"Car_W1", 31000}});
    const QString before = site.t.snapshot();
    site.p.expectContaining(QStringLiteral("تمنع قاعدة المراجعة"));
    QVERIFY(!site.complete(20, QStringLiteral("ABC"), 8500));  // 6 % off
    WB_VERIFY_PROMPTS(site.p);
    auto other = site.t.openAnother();
    // A refusal must leave the ticket pending and raise no flag, as another station sees it. The
    // full snapshot, weighlog included, and the transaction check then show that nothing was half
    // done, which is what lets the same ticket be saved below.
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from tempweight where id=20")).toInt(), 1);
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from flags")).toInt(), 0);
    QCOMPARE(site.t.snapshot(), before);
    QVERIFY(!site.t->inTransaction());
    // Within 5 % it saves.
    site.p.allowAny();
    QVERIFY(site.complete(20, QStringLiteral("ABC"), 8300));
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from weight where id=20")).toInt(), 1);
}

void TestRules::pendingTwice() {
    Site site;
    // Answering Yes carries the saves past any question they ask, such as one about a vehicle that
    // is already weighed in.
    site.p.allowAny(ScriptedPrompter::Answer::Yes);
    site.rules(Rule::PendingTwice);
    QVERIFY(site.firstWeighing(QStringLiteral("P1"), 12000));
    QVERIFY(site.firstWeighing(QStringLiteral("P2"), 12000));
    QCOMPARE(site.allFlags(), 0);
    // Read before the second weigh-in, because the flag's detail must name this earlier ticket,
    // while its ticket column must hold the one found afterwards.
    const int old = site.t->scalar(QStringLiteral("select ID from tempweight where Car_No='P1'")).toInt();
    // Another station weighs P1 in again while it is pending.
    site.s.StationName = QStringLiteral("محطة 2");
    QVERIFY(site.firstWeighing(QStringLiteral("P1"), 12500));
    QCOMPARE(site.flags(Rule::PendingTwice), 1);
    const int now = site.t->scalar(QStringLiteral("select ID from tempweight where Car_No='P1'")).toInt();
    QCOMPARE(site.t->scalar(QStringLiteral("select ticket from flags")).toInt(), now);
    const QString detail = site.t->scalar(QStringLiteral("select detail from flags")).toString();
    // The session now says station 2, so finding station 1 in the detail shows that it comes from
    // the earlier weighing and not from the current session.
    QVERIFY2(detail.contains(QString::number(old)) && detail.contains(QStringLiteral("محطة 1")), qPrintable(detail));
    QCOMPARE(site.allFlags(), 1);
}

void TestRules::voidsPerShift() {
    Site site;
    site.p.allowAny(ScriptedPrompter::Answer::Yes);
    // A shift of 24 hours from midnight makes the whole day one shift, so the hour at which the
    // test runs doesn't decide the count.
    site.rules(Rule::VoidsPerShift, {{"count", "2"}, {"shift_start", "0"}, {"shift_hours", "24"}});
    for (int i = 1; i <= 5; ++i) site.completed(i, QStringLiteral("V%1").arg(i), 8000);
    TicketReview review(site.t.db(), site.s, site.p);
    review.open();
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(review.search(QString::number(i)));
        // A reuse counts as a void does.
        QVERIFY(i == 2 ? review.reuse(ReusedWeighing::First) : review.voidCurrent());
        // Two are allowed: the void of 1 and the reuse of 2 raise nothing, the void of 3 raises
        // the flag, and the void of 4 adds no second one in the same shift.
        QCOMPARE(site.flags(Rule::VoidsPerShift), i <= 2 ? 0 : 1);
    }
    QCOMPARE(site.t->scalar(QStringLiteral("select ticket from flags")).toInt(), 3);
    // Another operator's voids are counted apart.
    site.s.CurUserID = QStringLiteral("2");
    QVERIFY(review.search(QStringLiteral("5")));
    QVERIFY(review.voidCurrent());
    QCOMPARE(site.allFlags(), 1);
    // The shift's start follows the settings.
    RuleSet set;
    // This set is handed straight to RuleCheck and never stored. Eight-hour shifts from 6 start at
    // 6:00, 14:00 and 22:00. So 5:00 belongs to the shift begun at 22:00 the day before, 6:00
    // sharp opens a new one, and 21:59 is still in the one from 14:00.
    set[Rule::VoidsPerShift].options = {{"shift_start", "6"}, {"shift_hours", "8"}};
    RuleCheck eight(site.t.db(), site.s, set);
    QCOMPARE(eight.shiftStart(QDateTime(QDate(2026, 12, 17), QTime(5, 0))), QDateTime(QDate(2026, 12, 16), QTime(22, 0)));
    QCOMPARE(eight.shiftStart(QDateTime(QDate(2026, 12, 17), QTime(6, 0))), QDateTime(QDate(2026, 12, 17), QTime(6, 0)));
    QCOMPARE(eight.shiftStart(QDateTime(QDate(2026, 12, 17), QTime(21, 59))), QDateTime(QDate(2026, 12, 17), QTime(14, 0)));
}

void TestRules::longPending() {
    Site site;
    site.p.allowAny();
    site.rules(Rule::LongPending, {{"hours", "24"}});
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
    // Weighed in two days ago and an hour ago, rows from before the weighing
    // record began (no entry): their stored date and time tell.
    const QString insert = QStringLiteral("insert into Tempweight (ID, Car_No, Car_W1, Car_Date1, Car_Time1) values (?, ?, 9000, ?, ?)");
    // Inserted directly because addWeighing would also write an entry in the weighing record. At
    // the fixed `now` of 12:00 on the 17th this row has waited 36.5 hours and the next one a
    // single hour, against a limit of 24.
    site.t->execute(insert, {30, QStringLiteral("OLD"), QDate(2026, 12, 15), QStringLiteral("11:30 PM")});
    site.t->execute(insert, {31, QStringLiteral("NEW"), QDate(2026, 12, 17), QStringLiteral("11:00 AM")});
    QCOMPARE(sweepLongPending(site.t.db(), site.s, now), 1);
    QCOMPARE(site.t->scalar(QStringLiteral("select ticket from flags")).toInt(), 30);
    // Once only.
    QCOMPARE(sweepLongPending(site.t.db(), site.s, now.addSecs(3600)), 0);
    // The other one's turn comes.
    QCOMPARE(sweepLongPending(site.t.db(), site.s, now.addDays(1)), 1);
    QCOMPARE(site.flags(Rule::LongPending), 2);
}

void TestRules::rulesOffFlagNothing() {
    // The default: a day of ordinary and suspect traffic alike leaves no flag
    // and no rule table rows.
    Site site;
    site.p.allowAny(ScriptedPrompter::Answer::Yes);
    for (int i = 1; i <= 5; ++i) site.completed(i, QStringLiteral("ABC"), 8000);
    // Each step from here on would suit one of the rules: the same vehicle weighed in twice, a
    // tare of 12000 against the usual 8000 with a drop of 80 kg on the deck, a ticket pending
    // since 2020, and five voids by one user.
    QVERIFY(site.firstWeighing(QStringLiteral("ABC"), 30000));
    QVERIFY(site.firstWeighing(QStringLiteral("ABC"), 30500));
    const int id = site.t->scalar(QStringLiteral("select ID from tempweight where Car_No='ABC'")).toInt();
    QVERIFY(site.complete(id, QStringLiteral("ABC"), 12000, DeckStep{12080, 12000, 0}));
    site.t.addWeighing(QStringLiteral("Tempweight"), 40, {{"Car_No", "OLD"}, {"Car_W1", 9000}, {"Car_Date1", QDate(2020, 1, 1)}});
    QCOMPARE(sweepLongPending(site.t.db(), site.s, QDateTime::currentDateTime()), 0);
    TicketReview review(site.t.db(), site.s, site.p);
    review.open();
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(review.search(QString::number(i)));
        QVERIFY(review.voidCurrent());
    }
    QCOMPARE(site.allFlags(), 0);
    // Loading and checking the rules must work without stored rows and must not write the defaults
    // back.
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from reviewrules")).toInt(), 0);
}

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestRules)
#include "test_rules.moc"
