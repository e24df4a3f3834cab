#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

#include "devices/photostore.h"
#include "supervision/flags.h"
#include "supervision/rules.h"

namespace wb::supervision {

// A step of the weight between two settled levels while the vehicle stood
// on the deck (someone stepped off or on).
struct DeckStep {
    double from = 0;
    double to = 0;
    qint64 atMs = 0;  // when the later level began
};

// A pass over the deck: the weight rose over the threshold and fell back.
struct DeckPass {
    double peak = 0;
    QDateTime at;      // when the peak was read
    bool captured = false;
};

// The recent weights of one scale's deck, as the screens read them: the
// step before a capture and the passes without one are read from it. Plain
// data, fed with (milliseconds, kg); nothing here reads a clock.
class DeckTrace {
public:
    struct Settings {
        double threshold = 500;   // above it the deck holds a vehicle
        double stepLow = 60;      // the band of a suspect step, kg
        double stepHigh = 120;
        double tolerance = 20;    // a settled level stays within this of its start
        qint64 settleMs = 1000;   // a level holds at least this long
        qint64 windowMs = 120000; // how far before the capture a step counts
    };
    DeckTrace() = default;
    explicit DeckTrace(Settings s) : s_(s) {}
    void setSettings(const Settings& s) { s_ = s; }
    const Settings& settings() const { return s_; }

    // A reading; returns the pass that ended with it, if one did.
    std::optional<DeckPass> add(qint64 ms, double kg, const QDateTime& wallTime = QDateTime());
    // A capture was taken: the vehicle on the deck is not a pass without one.
    void captured() { pass_.captured = true; }
    // The last suspect step among the levels since the vehicle came on,
    // within the window before nowMs.
    std::optional<DeckStep> stepBefore(qint64 nowMs) const;
    bool occupied() const { return onDeck_; }

private:
    struct Sample {
        qint64 ms;
        double kg;
    };
    Settings s_;
    std::vector<Sample> samples_;  // since the vehicle came on (bounded)
    bool onDeck_ = false;
    DeckPass pass_;
};

// The checks a save makes against the rules, inside the save's transaction
// after its lock: a hit becomes a flag in the same transaction, or, for a
// rule set to block, a Failure that undoes the save.
class RuleCheck {
public:
    RuleCheck(Database& db, const AppSession& session);
    RuleCheck(Database& db, const AppSession& session, RuleSet rules);
    const RuleSet& rules() const { return rules_; }

    // A first weighing replaced the car's pending ticket oldTicket.
    void pendingTwice(qint64 ticket, const QString& carNo, qint64 oldTicket, const QString& oldStation);
    // A completed ticket's tare, or a fixed weight's (ticket null), against
    // the median of the vehicle's last tares (this ticket's left out).
    void tare(const QVariant& ticket, const QString& carNo, double tare);
    // A void or a reuse, after its audit row was written.
    void voidOrReuse(qint64 ticket, const QString& carNo, const QDateTime& now);
    // A step the deck showed before this capture.
    void deckStep(const QVariant& ticket, const QString& carNo, const std::optional<DeckStep>& step);

    // When the operator's shift began (the rule's shift start and length).
    QDateTime shiftStart(const QDateTime& now) const;

private:
    void hit(Flag flag);

    Database& db_;
    const AppSession& session_;
    RuleSet rules_;
};

// The lower of a completed ticket's two weighings, truck and trailer together.
double ticketTare(double carW1, double carW2, double makW1, double makW2);
double median(std::vector<double> values);

// Flags each pending vehicle older than the rule's hours, once; its own
// transaction. Returns how many it flagged (0 with the rule off).
int sweepLongPending(Database& db, const AppSession& session, const QDateTime& now);
// The same, skipped at once when the rules a save has already read have it off.
int sweepLongPending(Database& db, const AppSession& session, const QDateTime& now, const RuleSet& rules);

// The sweep after a save has committed: a failure is only logged, never the
// save's.
void sweepAfterSave(Database& db, const AppSession& session, const QDateTime& now, const RuleSet& rules) noexcept;

// The station that weighed a pending ticket in, from its newest entry of the
// weighing record ("" when it has none).
QString pendingStation(Database& db, qint64 ticket);

// A pass without a capture, flagged in its own transaction (with the rule
// on); the cameras' pictures of it go to the photo folder once it is stored
// ("<flag>-pass-cam<id>.jpg"), the first one named by the flag.
void flagDeckPass(Database& db, const AppSession& session, const DeckPass& pass,
                  const QList<devices::Photo>& photos = {});

}  // namespace wb::supervision
