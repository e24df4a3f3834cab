/*
 * Finds weighings and deck movements that break a review rule and records them as flags. The
 * RuleCheck methods return early when their rule is off, otherwise build a Flag and pass it to
 * hit(), which either stops the save by throwing or raises the flag. DeckTrace works on the live
 * readings: it yields a pass when a vehicle leaves the deck, and finds weight steps while it still
 * stands there. The long-pending sweep and flagDeckPass() raise their flags directly, so they do
 * not block a save through hit().
 */
#include "supervision/rulecheck.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "record/weighlog.h"
#include "supervision/weighedat.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace wb::supervision {

namespace {

QString kg(double v) { return QString::number(v, 'f', v == std::floor(v) ? 0 : 1); }

// How long a vehicle's readings are kept while it stands on the deck.
constexpr std::size_t kMaxSamples = 20000;

}  // namespace

// Takes the vector by value because it sorts it. For 14800, 15000, 15100 and 15400 the two middle
// values give 15050; an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Taking the smaller of each pair makes the order of the weighings irrelevant: 42000 and 15000
// with 18000 and 7000 give 15000 + 7000 = 22000.
double ticketTare(double carW1, double carW2, double makW1, double makW2) {
    return std::min(carW1, carW2) + std::min(makW1, makW2);
}

// A pass opens with the first reading above the threshold and closes with the first one at or
// below it. Only that closing call returns a pass, holding the highest reading and the time it was
// reached. Readings are expected in time order, since stepBefore() relies on it.
std::optional<DeckPass> DeckTrace::add(qint64 ms, double w, const QDateTime& wallTime) {
    if (!onDeck_) {
        if (w <= s_.threshold) return std::nullopt;
        onDeck_ = true;
        samples_.clear();
        pass_ = DeckPass{w, wallTime.isValid() ? wallTime : QDateTime::currentDateTime(), false};
    }
    if (w > s_.threshold) {
        // When full, the oldest 10000 readings are dropped at once, which bounds memory without
        // moving the vector on each new reading.
        if (samples_.size() >= kMaxSamples) samples_.erase(samples_.begin(), samples_.begin() + kMaxSamples / 2);
        samples_.push_back({ms, w});
        if (w > pass_.peak) {
            pass_.peak = w;
            pass_.at = wallTime.isValid() ? wallTime : QDateTime::currentDateTime();
        }
        return std::nullopt;
    }
    // Back under the threshold: the vehicle has left.
    onDeck_ = false;
    samples_.clear();
    return pass_;
}

std::optional<DeckStep> DeckTrace::stepBefore(qint64 nowMs) const {
    // The settled levels within the window: runs of readings that stay within
    // the tolerance of their mean so far for at least the settling time.
    struct Level {
        qint64 from;
        double kg;
    };
    std::vector<Level> levels;
    // Readings older than the window are left out, so a level that began earlier is measured only
    // from its first reading inside the window.
    const qint64 since = nowMs - s_.windowMs;
    std::size_t i = 0;
    while (i < samples_.size() && samples_[i].ms < since) ++i;
    while (i < samples_.size()) {
        std::size_t j = i + 1;
        double sum = samples_[i].kg;
        while (j < samples_.size() && std::abs(samples_[j].kg - sum / double(j - i)) <= s_.tolerance) sum += samples_[j++].kg;
        // A run lasts until the reading that broke it, or until now if none did. With 12000 read
        // at 0, 1000 and 2000 ms and 12500 at 3000 ms, the first level lasts 3000 ms, not 2000.
        const qint64 end = j < samples_.size() ? samples_[j].ms : std::max(nowMs, samples_[j - 1].ms);
        if (end - samples_[i].ms >= s_.settleMs) {
            levels.push_back({samples_[i].ms, sum / double(j - i)});
            i = j;
        } else {
            // Too short to be settled: the search moves on by one reading only, because a level
            // may begin inside the failed run.
            ++i;
        }
    }
    // Neighbouring levels are compared from the newest pair back, so the latest matching step is
    // returned. With three levels k takes 2 and then 1; with fewer than two the loop does not run.
    for (std::size_t k = levels.size(); k-- > 1;) {
        const double d = std::abs(levels[k].kg - levels[k - 1].kg);
        if (d >= s_.stepLow && d <= s_.stepHigh) return DeckStep{levels[k - 1].kg, levels[k].kg, levels[k].from};
    }
    return std::nullopt;
}

RuleCheck::RuleCheck(Database& db, const AppSession& session) : RuleCheck(db, session, RuleStore::load(db)) {}

RuleCheck::RuleCheck(Database& db, const AppSession& session, RuleSet rules)
    : db_(db), session_(session), rules_(std::move(rules)) {}

// Throws before raising, so a blocked save leaves no flag from here. canBlock() is tested too, so
// a block setting on a rule that cannot block has no effect.
void RuleCheck::hit(Flag f) {
    if (rules_.of(f.rule).block && canBlock(f.rule))
        throw Failure(QStringLiteral("تمنع قاعدة المراجعة \"%1\" هذا الحفظ: %2").arg(ruleTitle(f.rule), f.detail));
    FlagStore::raise(db_, session_, f);
}

void RuleCheck::pendingTwice(qint64 ticket, const QString& carNo, qint64 oldTicket, const QString& oldStation) {
    if (!rules_.on(Rule::PendingTwice)) return;
    Flag f;
    f.rule = Rule::PendingTwice;
    f.ticket = ticket;
    f.carNo = carNo;
    // An unknown station counts as this one, so the message names another device only when one was
    // recorded.
    const bool elsewhere = !oldStation.isEmpty() && oldStation != record::recordStation(session_);
    f.detail = elsewhere ? QStringLiteral("السيارة %1 لها وزنة أولى معلقة (تذكرة %2) من جهاز آخر (%3) حلت محلها هذه الوزنة")
                               .arg(carNo)
                               .arg(oldTicket)
                               .arg(oldStation)
                         : QStringLiteral("السيارة %1 لها وزنة أولى معلقة (تذكرة %2) حلت محلها هذه الوزنة").arg(carNo).arg(oldTicket);
    hit(f);
}

void RuleCheck::tare(const QVariant& ticket, const QString& carNo, double tare) {
    if (!rules_.on(Rule::Tare) || carNo.trimmed().isEmpty()) return;
    const int samples = int(rules_.number(Rule::Tare, QStringLiteral("samples")));
    const int least = int(rules_.number(Rule::Tare, QStringLiteral("min_samples")));
    // A weighing without a ticket uses -1 here. Otherwise the query leaves out the ticket's own
    // row, so its tare does not shift the median it is compared with.
    const qint64 self = ticket.isValid() && !ticket.isNull() ? ticket.toLongLong() : -1;
    // The vehicle's newest completed tickets through the (del, Car_No) index.
    QSqlQuery q = db_.query(QStringLiteral("select Car_W1, Car_W2, Mak_W1, Mak_W2 from weight where del=0 and Car_No=? "
                                           "and ID<>? order by ID desc limit %1")
                                .arg(qMax(1, samples)),
                            {carNo, self});
    std::vector<double> tares;
    while (q.next())
        tares.push_back(ticketTare(q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()));
    if (int(tares.size()) < least) return;
    const double usual = median(tares);
    const double diff = std::abs(tare - usual);
    const double kgLimit = rules_.number(Rule::Tare, QStringLiteral("kg"));
    const double share = rules_.number(Rule::Tare, QStringLiteral("share"));
    // Either limit is enough, and a limit of 0 is switched off. With a usual tare of 15000 and a
    // share of 5, the allowed difference is 750, so a tare of 15900 is over.
    const bool over = (kgLimit > 0 && diff > kgLimit) || (share > 0 && usual > 0 && diff > usual * share / 100.0);
    if (!over) return;
    Flag f;
    f.rule = Rule::Tare;
    f.ticket = self >= 0 ? QVariant(self) : QVariant();
    f.carNo = carNo;
    f.weight = tare;
    f.detail = QStringLiteral("الوزن الفارغ %1 كجم والمعتاد للسيارة %2 كجم (وسيط آخر %3 أوزان)، الفرق %4 كجم")
                   .arg(kg(tare), kg(usual))
                   .arg(tares.size())
                   .arg(kg(diff));
    hit(f);
}

// With a start at 7 and 8-hour shifts, 02:00 is before today's 07:00, so the count begins at
// yesterday's 07:00 and steps to 15:00 and 23:00, which is the result. If the hours do not divide
// the day, the last shift is cut short at the next start hour.
QDateTime RuleCheck::shiftStart(const QDateTime& now) const {
    const int start = int(rules_.number(Rule::VoidsPerShift, QStringLiteral("shift_start")));
    const int hours = qMax(1, int(rules_.number(Rule::VoidsPerShift, QStringLiteral("shift_hours"))));
    // Shifts follow one another from the first one's hour each day.
    QDateTime s(now.date(), QTime(start, 0));
    if (s > now) s = s.addDays(-1);
    while (s.addSecs(qint64(hours) * 3600) <= now) s = s.addSecs(qint64(hours) * 3600);
    return s;
}

void RuleCheck::voidOrReuse(qint64 ticket, const QString& carNo, const QDateTime& now) {
    if (!rules_.on(Rule::VoidsPerShift) || session_.CurUserID.trimmed().isEmpty()) return;
    const QDateTime from = shiftStart(now);
    const qint64 user = session_.CurUserID.toLongLong();
    // The shift's rows through the audit trail's time index.
    const qint64 n = db_.scalar(QStringLiteral("select count(*) from auditlog where Act_Time>=? and User_ID=? and "
                                               "Action in (?, ?)"),
                                {from, user, audit::TicketVoided, audit::WeighingReused})
                         .toLongLong();
    const int limit = int(rules_.number(Rule::VoidsPerShift, QStringLiteral("count")));
    // The limit itself is allowed: with a count of 3, the fourth row in the shift is the first to
    // go on.
    if (n <= limit) return;
    // Once per operator and shift.
    if (db_.scalar(QStringLiteral("select 1 from flags where raised_at>=? and rule=? and user_id=?"),
                   {from, ruleName(Rule::VoidsPerShift), user})
            .isValid())
        return;
    Flag f;
    f.rule = Rule::VoidsPerShift;
    f.ticket = ticket;
    f.carNo = carNo;
    // Set to the same moment the shift was worked out from, so the check above finds this flag for
    // the rest of the shift.
    f.raisedAt = now;
    f.detail = QStringLiteral("ألغى المستخدم %1 أو أعاد استخدام %2 تذكرة في الوردية التي بدأت %3 (الحد %4)")
                   .arg(session_.CurUserName)
                   .arg(n)
                   .arg(from.toString(QStringLiteral("yyyy/MM/dd HH:mm")))
                   .arg(limit);
    hit(f);
}

// The flag carries the weight after the step. The difference keeps its sign, so a drop from 15000
// to 14200 is written as -800, although stepBefore() matches on size alone.
void RuleCheck::deckStep(const QVariant& ticket, const QString& carNo, const std::optional<DeckStep>& step) {
    if (!rules_.on(Rule::DeckStep) || !step) return;
    Flag f;
    f.rule = Rule::DeckStep;
    f.ticket = ticket;
    f.carNo = carNo;
    f.weight = step->to;
    f.detail = QStringLiteral("تغير الوزن من %1 إلى %2 كجم (%3 كجم) والسيارة على الميزان قبل الالتقاط")
                   .arg(kg(step->from), kg(step->to), kg(step->to - step->from));
    hit(f);
}

int sweepLongPending(Database& db, const AppSession& session, const QDateTime& now) {
    return sweepLongPending(db, session, now, RuleStore::load(db));
}

int sweepLongPending(Database& db, const AppSession& session, const QDateTime& now, const RuleSet& known) {
    // The rules a save has just read spare the sweep with the rule off.
    if (!known.on(Rule::LongPending)) return 0;
    int flagged = 0;
    db.transaction([&] {
        // Stations sweep at once after their saves: the rule, the check for an
        // existing flag and its insert go under one lock, so each ticket is
        // flagged once and only as the rule now stands.
        db.lock(Database::Lock::Numbering);
        const RuleSet rules = RuleStore::load(db);
        if (!rules.on(Rule::LongPending)) return;
        const double hours = rules.number(Rule::LongPending, QStringLiteral("hours"));
        // Each pending vehicle is looked up once in the flags' ticket index.
        for (const WeighedIn& r : pendingVehicles(db)) {
            if (FlagStore::has(db, Rule::LongPending, r.ticket)) continue;
            const QDateTime at = r.since;
            // Vehicles without a valid time are passed over. The hours may be fractional: 1.5
            // gives 5400 seconds.
            if (!at.isValid() || at.secsTo(now) < qint64(hours * 3600)) continue;
            Flag f;
            f.rule = Rule::LongPending;
            f.ticket = r.ticket;
            f.carNo = r.carNo;
            f.raisedAt = now;
            f.detail = QStringLiteral("السيارة %1 معلقة منذ %2 (أكثر من %3 ساعة)")
                           .arg(r.carNo, at.toString(QStringLiteral("yyyy/MM/dd HH:mm")))
                           .arg(hours);
            FlagStore::raise(db, session, f);
            ++flagged;
        }
    });
    return flagged;
}

// Runs after a save, so a failed sweep is only logged and does not make the save look failed.
void sweepAfterSave(Database& db, const AppSession& session, const QDateTime& now, const RuleSet& rules) noexcept {
    try {
        sweepLongPending(db, session, now, rules);
    } catch (const std::exception& e) {
        qWarning("the long-pending sweep failed: %s", e.what());
    }
}

// The row with the highest seq is the ticket's latest. The result is empty when the table or a
// matching row is absent, which pendingTwice() takes as station unknown.
QString pendingStation(Database& db, qint64 ticket) {
    if (!db.hasTable(QStringLiteral("weighlog"))) return QString();
    return db.scalar(QStringLiteral("select station from weighlog where ticket=? and tbl='Tempweight' order by seq desc limit 1"),
                     {ticket})
        .toString();
}

// The flag is raised before the pictures are saved because their names need its id. Only the first
// file's name is stored, without its folder, which FrmReview adds again when it shows the picture.
void flagDeckPass(Database& db, const AppSession& session, const DeckPass& pass, const QList<devices::Photo>& photos) {
    if (pass.captured || !RuleStore::load(db).on(Rule::DeckPass)) return;
    Flag f;
    f.rule = Rule::DeckPass;
    f.weight = pass.peak;
    f.raisedAt = pass.at.isValid() ? pass.at : QDateTime::currentDateTime();
    f.detail = QStringLiteral("مرت مركبة على الميزان بأعلى وزن %1 كجم في %2 دون وزنة")
                   .arg(kg(pass.peak), f.raisedAt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    const qint64 id = FlagStore::raise(db, session, f);
    if (photos.isEmpty()) return;
    // Stored: the pictures follow, named by the flag.
    QStringList failures;
    const QStringList written = devices::PhotoStore(session).save(id, QStringLiteral("pass"), photos, &failures);
    if (!written.isEmpty())
        db.execute(QStringLiteral("update flags set photo=? where id=?"), {QFileInfo(written.first()).fileName(), id});
}

}  // namespace wb::supervision
