/*
 * Browses the tickets of the weight table that are not voided, one row at a time, and voids,
 * reuses or prints the one on show. The moves and the search find a ticket number with step and
 * load its row with show, which keeps currentId_ and current_ in agreement; the other operations
 * start from that pair and do nothing without it. Voiding and reuse run in one transaction under
 * the numbering lock, check the ticket's row before changing anything, and flush the office export
 * after the transaction has ended.
 */
#include "review/ticketreview.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "record/weighlog.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/numbering.h"
#include "data/weighingrecord.h"
#include "reports/officeexport.h"
#include "supervision/rulecheck.h"

#include <QSqlQuery>
#include <cmath>
#include <limits>

namespace wb {

namespace {
const QString kNotFound = QStringLiteral("رقم تذكرة غير موجود");
const QString kSure = QStringLiteral("هل انت متاكد؟");
// Asked when the car has a row in Tempweight; kFixedExists is its counterpart for Fixedweight.
const QString kPendingExists = QStringLiteral("يوجد وزن أول لهذه السيارة هل تريد الغائه ?");
const QString kFixedExists = QStringLiteral("يوجد وزن ثابت لهذه السيارة هل تريد الغائه ?");
const QString kDone = QStringLiteral("تمت العملية بنجاح");

QString appTitle() { return QString::fromLatin1(kAppTitle); }

// The columns a reused weighing fills; every other column takes its default.
QString reuseStatement(ReusedWeighing which) {
    using namespace wcol;
    // For the second weighing the Car_*2 and Mak_*2 columns are read into the Car_*1 and Mak_*1
    // columns, so Car_W2 arrives as Car_W1.
    const bool second = which == ReusedWeighing::Second;
    const QLatin1String same[] = {Cust_Name, Driver_Name, In_Out_ext, Car_No, Car_Type, Cargo, City, Rmk, Mak_No};
    const std::pair<QLatin1String, QLatin1String> moved[] = {
        {Car_W1, second ? Car_W2 : Car_W1},       {Car_Date1, second ? Car_Date2 : Car_Date1},
        {Car_Time1, second ? Car_Time2 : Car_Time1}, {Mak_W1, second ? Mak_W2 : Mak_W1},
        {Mak_Date1, second ? Mak_Date2 : Mak_Date1}, {Mak_Time1, second ? Mak_Time2 : Mak_Time1}};
    // The two lists must stay in step, as the select fills the columns by position. The leading
    // "?" puts the new ticket number into ID instead of the source's own.
    QStringList into{ID}, from{QStringLiteral("?")};
    for (QLatin1String c : same) {
        into << c;
        from << c;
    }
    for (const auto& [to, src] : moved) {
        into << to;
        from << src;
    }
    // Two values are bound, in this order: the new ticket number, then the ID of the source row.
    // With no such source row nothing is inserted, which reuse detects by the row count.
    return QStringLiteral("insert into Tempweight (%1) select %2 from weight where %3=?")
        .arg(into.join(u','), from.join(u','), ID);
}
}  // namespace

QList<devices::PhotoStore::Stored> TicketReview::photos() {
    if (current_.isEmpty()) return {};
    const qint64 id = current_.value(QStringLiteral("ID")).toLongLong();
    return devices::PhotoStore(session_).ofTicket(db_, id);
}

QStringList TicketReview::plateWarnings() {
    if (current_.isEmpty()) return {};
    const qint64 id = current_.value(QStringLiteral("ID")).toLongLong();
    const QString typed = current_.value(wcol::Car_No).toString().trimmed();
    QStringList out;
    // Each number isolated: a plate keeps its own order inside the Arabic line.
    const auto iso = [](const QString& t) { return QChar(0x2068) + t + QChar(0x2069); };
    for (const auto& m : devices::PhotoStore::plateMarksOf(db_, id))
        out << QStringLiteral("رقم السيارة المكتوب (%1) يختلف عن قراءة الكاميرا (%2)").arg(iso(typed), iso(m.cameraPlate));
    // The typed number is the same in every line, so two marks with the same camera reading give
    // identical text and are shown once.
    out.removeDuplicates();
    return out;
}

QList<supervision::Flag> TicketReview::flags() {
    if (current_.isEmpty()) return {};
    const qint64 id = current_.value(QStringLiteral("ID")).toLongLong();
    return supervision::FlagStore(db_, session_, prompter_).ofTicket(id);
}

// Keeps references to all three arguments, which must outlive this object. No ticket is current
// until open, a move or a search has loaded one.
TicketReview::TicketReview(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter), print_(db, session, prompter) {}

// The condition is appended to the del=0 test, so it must be empty or begin with "and", and its
// "?" marks are filled from params. The order picks the nearest match: "and ID > ?" with "asc"
// gives the next ticket, "and ID < ?" with "desc" the previous one.
std::optional<int> TicketReview::step(const QString& condition, const char* order, const QVariantList& params) {
    // One step along the ID index; voided tickets are skipped, not read.
    const QVariant id = db_.scalar(QStringLiteral("select %1 from weight where %2=0 %3 order by %1 %4 limit 1")
                                       .arg(wcol::ID, wcol::del, condition, QLatin1String(order)),
                                   params);
    if (!id.isValid() || id.isNull()) return std::nullopt;
    return id.toInt();
}

// Clears the old ticket before reading, so a row that vanished between step and this query leaves
// no current ticket rather than a stale one.
void TicketReview::show(std::optional<int> id) {
    currentId_ = std::nullopt;
    current_ = QSqlRecord();
    if (!id) return;
    QSqlQuery q = db_.query(QStringLiteral("select * from weight where %1=?").arg(wcol::ID), {*id});
    if (!q.next()) return;
    current_ = q.record();
    currentId_ = id;
}

// Clearing first matters for an empty list: moveFirst leaves the current ticket alone when step
// finds none.
void TicketReview::open() {
    show(std::nullopt);
    moveFirst();
}

void TicketReview::moveFirst() {
    if (auto id = step({}, "asc", {})) show(id);
}

void TicketReview::moveLast() {
    if (auto id = step({}, "desc", {})) show(id);
}

// With tickets 3, 5 and 8, next from 5 gives 8. From 8 the first step finds nothing and the
// fallback reads 8 again.
void TicketReview::moveNext() {
    std::optional<int> id;
    if (currentId_) id = step(QStringLiteral("and %1 > ?").arg(wcol::ID), "asc", {*currentId_});
    if (!id) id = step({}, "desc", {});
    if (id) show(id);
}

void TicketReview::movePrevious() {
    std::optional<int> id;
    if (currentId_) {
        id = step(QStringLiteral("and %1 < ?").arg(wcol::ID), "desc", {*currentId_});
        if (!id) id = step({}, "asc", {});
    } else {
        // From behind the last ticket the previous one is the last.
        id = step({}, "desc", {});
    }
    if (id) show(id);
}

bool TicketReview::search(const QString& text) {
    const double wanted = numericValue(text);
    std::optional<int> id;
    // Fractions such as 12.5 and numbers beyond the int range count as not found, which also keeps
    // the cast below within range. NaN fails the first comparison.
    if (wanted == std::floor(wanted) && wanted >= 0 && wanted <= std::numeric_limits<int>::max())
        id = step(QStringLiteral("and %1 = ?").arg(wcol::ID), "asc", {qint64(wanted)});
    if (id) {
        // show can still come back empty if the row has gone since step found it, hence the second
        // look at currentId_.
        show(id);
        if (currentId_) return true;
    }
    // The list ends up behind its last ticket: nothing is current.
    show(std::nullopt);
    prompter_.ask(kNotFound, Prompter::Buttons::Ok, Prompter::Icon::None, appTitle());
    return false;
}

bool TicketReview::canVoid() const { return numericValue(session_.CurUserPerm) != 1; }

// Any answer other than Yes counts as a refusal.
bool TicketReview::ask(const QString& question) {
    return prompter_.ask(question, Prompter::Buttons::YesNo, Prompter::Icon::None, appTitle()) == Prompter::Answer::Yes;
}

void TicketReview::say(const QString& text) {
    prompter_.ask(text, Prompter::Buttons::Ok, Prompter::Icon::None, QString());
}

bool TicketReview::voidCurrent() {
    // The permission is tested here as well as offered through canVoid, so a caller that skips the
    // test still cannot void.
    if (!currentId_ || !canVoid()) return false;
    if (prompter_.ask(kSure, Prompter::Buttons::YesNo, Prompter::Icon::None, QString()) != Prompter::Answer::Yes)
        return false;
    const int id = *currentId_;
    const QString carNo = current_.value(wcol::Car_No).toString();
    OfficeExport office(db_, session_, prompter_);
    try {
        db_.transaction([&] {
            db_.lock(Database::Lock::Numbering);
            // Checked before the update, so a row with a problem leaves the lambda by the throw
            // with nothing written yet.
            if (const QString problem = record::rowProblem(db_, QStringLiteral("weight"), id); !problem.isEmpty())
                throw record::MismatchFound{id, carNo, problem};
            // Only a ticket still valid changes: two stations voiding it at once void it once.
            if (db_.executeCount(QStringLiteral("update weight set %1=1 where %2=? and %1=0").arg(wcol::del, wcol::ID), {id}) != 1)
                throw Failure(QStringLiteral("التذكرة رقم %1 ملغاة من قبل أو لم تعد موجودة (ربما من جهاز آخر)").arg(id));
            writeAudit(db_, session_, {audit::TicketVoided, id, carNo, QStringLiteral("del=0"), QStringLiteral("del=1")});
            // Gets the table and ID rather than values, so it has to follow the update for the row
            // to be the voided one.
            record::recordRow(db_, session_, record::kind::Void, QStringLiteral("weight"), id);
            office.queue(id, OfficeExport::Event::Voided);
            supervision::RuleCheck(db_, session_).voidOrReuse(id, carNo, QDateTime::currentDateTime());
        });
        office.flush();
    } catch (const record::MismatchFound& m) {
        // Reported here, after the throw has left the transaction, so the report is not part of
        // the work that was abandoned.
        prompter_.critical(record::reportMismatch(db_, session_, m));
        return false;
    }
    // Restarts from the front: with tickets 3, 5 and 8, voiding 5 shows 3 and then 8. If no ticket
    // is left, both calls leave nothing current.
    open();
    moveNext();
    return true;
}

bool TicketReview::reuse(ReusedWeighing which) {
    if (!currentId_) return false;
    const int source = *currentId_;
    const QString carNo = current_.value(wcol::Car_No).toString();
    const auto rowsOfCar = [&](const char* table) {
        return db_.scalar(QStringLiteral("select count(*) from %1 where %2=?").arg(QLatin1String(table), wcol::Car_No),
                          {carNo})
                   .toInt() > 0;
    };
    try {
        const bool pending = rowsOfCar("Tempweight");
        const bool fixed = rowsOfCar("Fixedweight");
        // A pending row takes precedence: when the car has both kinds, one question is asked, and
        // the fixed row is neither mentioned nor dropped.
        if (pending && !ask(kPendingExists)) return false;
        if (!pending && fixed && !ask(kFixedExists)) return false;
        OfficeExport office(db_, session_, prompter_);
        // The old weighing goes only together with the new ticket's arrival.
        db_.transaction([&] {
            // The car's rows are read again under the numbering lock: what is
            // dropped must be what the operator agreed to drop.
            db_.lock(Database::Lock::Numbering);
            if (const QString problem = record::rowProblem(db_, QStringLiteral("weight"), source); !problem.isEmpty())
                throw record::MismatchFound{source, carNo, problem};
            // Getting this far means the question, if there was one, was answered Yes, so the
            // flags name the table whose row may go.
            const char* agreed = pending ? "Tempweight" : fixed ? "Fixedweight" : nullptr;
            const bool pendingNow = rowsOfCar("Tempweight");
            const char* drop = pendingNow ? "Tempweight" : rowsOfCar("Fixedweight") ? "Fixedweight" : nullptr;
            // Stops when a row has appeared that was not asked about, or when the pending row has
            // gone and a fixed one would now be dropped. If nothing is left to drop, the reuse
            // goes on.
            if (drop && (!agreed || qstrcmp(drop, agreed) != 0))
                throw Failure(QStringLiteral("تغيرت وزنات السيارة رقم \"%1\" من جهاز آخر الآن، اعد المحاولة").arg(carNo));
            if (drop) {
                // Description and removal record are made before the delete, while the row can
                // still be read; the audit entry below needs the old text.
                const StoredWeighing old = describeStored(db_, QLatin1String(drop), carNo);
                record::recordRemoval(db_, session_, QLatin1String(drop), carNo);
                db_.execute(QStringLiteral("delete from %1 where %2=?").arg(QLatin1String(drop), wcol::Car_No), {carNo});
                writeAudit(db_, session_,
                           {pendingNow ? audit::PendingDeleted : audit::FixedDeleted, pendingNow ? old.id : QVariant(), carNo,
                            old.text, QString()});
            }
            const int ticket = GetId(db_);
            // With new number 120 and source 87 this binds 120 as the ID and 87 in the where
            // clause. A count other than 1 throws, which also abandons the delete above.
            if (db_.executeCount(reuseStatement(which), {ticket, source}) != 1)
                throw Failure(QStringLiteral("التذكرة %1 لم تعد موجودة").arg(source));
            record::recordRow(db_, session_, record::kind::Reuse, QStringLiteral("Tempweight"), ticket, std::nullopt,
                              QStringLiteral("source=%1;weighing=%2").arg(source).arg(which == ReusedWeighing::Second ? 2 : 1));
            // The old value names the source and the weighing taken, such as "ID=87; 2", and the
            // new value the ticket made from it, "ID=120".
            writeAudit(db_, session_,
                       {audit::WeighingReused, ticket, carNo,
                        QStringLiteral("ID=%1; %2").arg(source).arg(which == ReusedWeighing::Second ? 2 : 1),
                        QStringLiteral("ID=%1").arg(ticket)});
            office.queue(source, OfficeExport::Event::Reused, ticket);
            supervision::RuleCheck(db_, session_).voidOrReuse(ticket, carNo, QDateTime::currentDateTime());
        });
        office.flush();
    } catch (const record::MismatchFound& m) {
        prompter_.critical(record::reportMismatch(db_, session_, m));
        return false;
    } catch (const Failure& e) {
        prompter_.critical(QStringLiteral("لم تتم العملية بنجاح:\n%1").arg(e.message()));
        return false;
    }
    // No move follows: the source ticket stays current, as its row in weight was only read.
    say(kDone);
    return true;
}

// Checks the row in the database now, not the copy in current_, which may be older; the copy
// supplies just the car number for the report.
bool TicketReview::print() {
    if (!currentId_) return false;
    // A reprint is what the record holds, or nothing.
    if (const QString problem = record::rowProblem(db_, QStringLiteral("weight"), *currentId_); !problem.isEmpty()) {
        prompter_.critical(record::reportMismatch(
            db_, session_, {*currentId_, current_.value(wcol::Car_No).toString(), problem}));
        return false;
    }
    return print_.printReviewed(QString::number(*currentId_));
}

}  // namespace wb
