/*
 * Gathers the supervision figures in one read(): vehicles and tonnes of today and the week by
 * hour, cargo and customer, today's operators and average time on site, waiting vehicles and open
 * flags. One pass over the week's completed tickets fills the week's sums and, for today's rows,
 * the day's as well. Later queries name the operators and drop visits that began with a stored
 * fixed weight. The clock is read once, so day, week and waiting times rest on the same moment.
 */
#include "supervision/dashboard.h"

#include "common/appsession.h"
#include "common/clock.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "supervision/flags.h"
#include "supervision/weighedat.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace wb::supervision {

namespace {

// The week's completed tickets through the completion time's index; voided
// ones are left out here rather than in the statement, so no index on del
// competes with the range.
const QString kWeekTickets = QStringLiteral(
    "select WNow, del, Cargo, Cust_Name, Total, FIRST_USER, SECOND_USER, Car_Date1, Car_Time1, Car_Date2, Car_Time2, ID "
    "from weight where WNow>=? and WNow<?");
// The audit rows of a span of ticket numbers (a few per ticket), for those
// whose first weight was a stored fixed weight: their first date is the fixed
// weight's, not a visit's. The action is compared here, so no index on it
// competes with the span.
const QString kTicketActions = QStringLiteral("select Ticket_No, Action from auditlog where Ticket_No>=? and Ticket_No<=?");
const QString kUsers = QStringLiteral("select ID, User_Name from users");

// Blank names share one entry, and names differing only in outer spaces fall together.
QString orUnnamed(const QString& s) {
    const QString t = s.trimmed();
    return t.isEmpty() ? QStringLiteral("غير محدد") : t;
}

void add(QHash<QString, Tonnage>& to, const QString& name, double tonnes) {
    Tonnage& t = to[name];
    t.name = name;
    t.tonnes += tonnes;
    ++t.vehicles;
}

QList<Tonnage> sorted(const QHash<QString, Tonnage>& h) {
    QList<Tonnage> out = h.values();
    // Heaviest first. Names settle ties, since a hash has no fixed order and equal tonnages could
    // otherwise swap places between reads.
    std::sort(out.begin(), out.end(), [](const Tonnage& a, const Tonnage& b) {
        return a.tonnes != b.tonnes ? a.tonnes > b.tonnes : a.name < b.name;
    });
    return out;
}

}  // namespace

// The first day of the week comes from the default locale and is fixed when the object is built.
DashboardFigures::DashboardFigures(Database& db, AppSession& session, Prompter& prompter, Clock& clock)
    : db_(db), session_(session), prompter_(prompter), clock_(clock), firstDay_(QLocale().firstDayOfWeek()) {}

// Goes back to the latest first day of the week, which may be the day itself. With weeks from
// Saturday (6), a Monday (1) gives (1 - 6 + 7) % 7 = 2 days back; the + 7 keeps the remainder from
// going negative.
QDate DashboardFigures::weekStart(const QDate& day) const {
    const int back = (day.dayOfWeek() - int(firstDay_) + 7) % 7;
    return day.addDays(-back);
}

// The two statements bounded by a range; kUsers reads its whole table and is not among them.
QStringList DashboardFigures::statements() { return {kWeekTickets, kTicketActions}; }

DashboardData DashboardFigures::read() {
    DashboardData d;
    d.at = clock_.now();
    const QDate today = d.at.date();
    d.weekStart = weekStart(today);
    // Today counts too: 1 on the week's first day, 7 on its last.
    d.weekDays = int(d.weekStart.daysTo(today)) + 1;
    d.todayPerHour.fill(0, 24);
    d.weekPerHour.fill(0, 24);
    const QDateTime dayStart(today, QTime(0, 0));
    // Tomorrow's midnight, itself excluded by the statement.
    const QDateTime end(today.addDays(1), QTime(0, 0));

    QHash<QString, Tonnage> cargoToday, cargoWeek, custToday, custWeek;
    QHash<qint64, OperatorCount> ops;
    std::vector<std::pair<qint64, qint64>> visits;  // ticket, seconds on site
    {
        QSqlQuery q = db_.query(kWeekTickets, {QDateTime(d.weekStart, QTime(0, 0)), end});
        // The completion time stays the canonical text it is stored as: its
        // hour is two characters and today's begin compares as text (parsing
        // thousands of date-times would cost more than the read).
        const QString todayFrom = Database::canonicalDateTime(dayStart);
        while (q.next()) {
            if (q.value(1).toInt() != 0) continue;
            const QString doneText = db_.readable(q.value(0)).toString();
            bool hourOk = false;
            // The hour stands at positions 11 and 12: 2024-03-05 14:07:30 gives 14. It indexes the
            // 24 hourly slots, so a row with a short text or an hour outside 0 to 23 is left out
            // of both day and week.
            const int hour = QStringView(doneText).mid(11, 2).toInt(&hourOk);
            if (doneText.size() < 19 || !hourOk || hour < 0 || hour > 23) continue;
            const double tonnes = q.value(4).toDouble() / 1000.0;
            const QString cargo = orUnnamed(q.value(2).toString());
            const QString cust = orUnnamed(q.value(3).toString());
            ++d.weekVehicles;
            ++d.weekPerHour[hour];
            d.weekTonnes += tonnes;
            add(cargoWeek, cargo, tonnes);
            add(custWeek, cust, tonnes);
            // Earlier days stop here; operators and visits below are today's only.
            if (doneText < todayFrom) continue;
            ++d.todayVehicles;
            ++d.todayPerHour[hour];
            d.todayTonnes += tonnes;
            add(cargoToday, cargo, tonnes);
            add(custToday, cust, tonnes);
            const qint64 first = q.value(5).toLongLong();
            const qint64 second = q.value(6).toLongLong();
            // A ticket credits two operators, or one operator twice when both weights are theirs.
            ++ops[first].firsts;
            ops[first].userId = first;
            ++ops[second].seconds;
            ops[second].userId = second;
            // Minutes as the ticket stores them; a second time that cannot be
            // read is the completion's.
            const QDateTime in = storedDateTime(q.value(7), q.value(8).toString());
            QDateTime out = storedDateTime(q.value(9), q.value(10).toString());
            if (!out.isValid()) out = QDateTime::fromString(doneText.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // A visit without a readable arrival, or with one after its end, stays in the counts
            // above but not in the average.
            if (in.isValid() && in <= out) visits.emplace_back(q.value(11).toLongLong(), in.secsTo(out));
        }
    }
    d.cargoToday = sorted(cargoToday);
    d.cargoWeek = sorted(cargoWeek);
    d.customerToday = sorted(custToday);
    d.customerWeek = sorted(custWeek);
    if (!visits.empty()) {
        QSet<qint64> fromFixed;
        if (db_.hasTable(QStringLiteral("auditlog"))) {
            // One span from the lowest to the highest ticket replaces a query per visit. Rows of
            // other tickets in between do not matter, as only tickets in visits are looked up.
            qint64 lo = visits.front().first, hi = lo;
            for (const auto& v : visits) {
                lo = qMin(lo, v.first);
                hi = qMax(hi, v.first);
            }
            QSqlQuery q = db_.query(kTicketActions, {lo, hi});
            while (q.next())
                if (q.value(1).toString() == audit::FixedUsed) fromFixed.insert(q.value(0).toLongLong());
        }
        qint64 total = 0;
        for (const auto& [ticket, secs] : visits) {
            if (fromFixed.contains(ticket)) continue;
            ++d.onSiteVehicles;
            total += secs;
        }
        // Whole seconds: 1800 and 2701 give 2250. When all visits were dropped the average is 0,
        // not a division by zero.
        d.averageOnSiteSecs = d.onSiteVehicles ? total / d.onSiteVehicles : 0;
    }

    if (!ops.isEmpty()) {
        QSqlQuery q = db_.query(kUsers);
        while (q.next()) {
            const auto it = ops.find(q.value(0).toLongLong());
            if (it != ops.end()) it->name = q.value(1).toString();
        }
        // An operator missing from users, or nameless there, shows by number; 0, which an empty
        // field also reads as, shows as unknown.
        for (OperatorCount& o : ops)
            if (o.name.isEmpty()) o.name = o.userId ? QStringLiteral("مستخدم %1").arg(o.userId) : QStringLiteral("غير معروف");
        d.operators = ops.values();
        // Busiest first by both weights together, then by number.
        std::sort(d.operators.begin(), d.operators.end(), [](const OperatorCount& a, const OperatorCount& b) {
            const int ta = a.firsts + a.seconds, tb = b.firsts + b.seconds;
            return ta != tb ? ta > tb : a.userId < b.userId;
        });
    }

    {
        for (const WeighedIn& r : pendingVehicles(db_)) {
            PendingVehicle p;
            p.ticket = r.ticket;
            p.carNo = r.carNo;
            p.since = r.since;
            // An arrival that cannot be read, or lies after now, counts as no wait and so sorts
            // last.
            p.waitSecs = p.since.isValid() ? qMax<qint64>(0, p.since.secsTo(d.at)) : 0;
            d.pending << p;
        }
        std::sort(d.pending.begin(), d.pending.end(), [](const PendingVehicle& a, const PendingVehicle& b) {
            return a.waitSecs != b.waitSecs ? a.waitSecs > b.waitSecs : a.ticket < b.ticket;
        });
    }

    d.openFlags = FlagStore(db_, session_, prompter_).openCount();
    return d;
}

// Drops the seconds and shows at most two units: 93784 seconds are 1563 minutes, shown as 1 day 2
// hours without the remaining 3 minutes. Anything under a minute reads as 0 minutes.
QString durationText(qint64 secs) {
    const qint64 minutes = secs / 60;
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = (minutes / 60) % 24;
    const qint64 mins = minutes % 60;
    if (days > 0) return QStringLiteral("%1 يوم %2 ساعة").arg(days).arg(hours);
    if (hours > 0) return QStringLiteral("%1 ساعة %2 دقيقة").arg(hours).arg(mins);
    return QStringLiteral("%1 دقيقة").arg(mins);
}

}  // namespace wb::supervision
