/*
 * Stores the hits of the review rules in the table flags and takes the supervisors' decisions on
 * them. A flag is inserted with status 0 by raise(), listed by openPage() while it stays open, and
 * closed once by decide(), which writes the audit entry in the same transaction. The queries that
 * return whole flags share one column list and one row reader. The member queries that list or
 * count flags treat a database without the table as one without flags.
 */
#include "supervision/flags.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "record/weighlog.h"

#include <QSqlQuery>

namespace wb::supervision {

namespace {

// read() takes these columns by position, 0 for id up to 13 for photo. A change of order here
// needs the same change there.
const QString kColumns = QStringLiteral(
    "id, ticket, car_no, rule, detail, weight, raised_at, station, user_id, status, decided_by, decided_at, note, photo");

QVariant nullIfEmpty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The value may come back as a date and time or as text, and both are accepted. Null, or text in
// another form, gives an invalid QDateTime.
QDateTime dateTimeOf(Database& db, const QVariant& v) {
    const QVariant r = db.readable(v);
    if (r.isNull()) return QDateTime();
    if (r.typeId() == QMetaType::QDateTime) return r.toDateTime();
    return QDateTime::fromString(r.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Ticket, weight and the two users stay null when the column is null, so that a missing value is
// not taken for 0.
Flag read(Database& db, const QSqlQuery& q) {
    Flag f;
    f.id = q.value(0).toLongLong();
    f.ticket = q.value(1).isNull() ? QVariant() : QVariant(q.value(1).toLongLong());
    f.carNo = q.value(2).toString();
    ruleFromName(q.value(3).toString(), &f.rule);
    f.detail = q.value(4).toString();
    f.weight = q.value(5).isNull() ? QVariant() : QVariant(q.value(5).toDouble());
    f.raisedAt = dateTimeOf(db, q.value(6));
    f.station = q.value(7).toString();
    f.userId = q.value(8).isNull() ? QVariant() : QVariant(q.value(8).toLongLong());
    f.status = q.value(9).toInt();
    f.decidedBy = q.value(10).isNull() ? QVariant() : QVariant(q.value(10).toLongLong());
    f.decidedAt = dateTimeOf(db, q.value(11));
    f.note = q.value(12).toString();
    f.photo = q.value(13).toString();
    return f;
}

}  // namespace

QString statusTitle(int status) {
    switch (status) {
    case Flag::Open: return QStringLiteral("مفتوحة");
    case Flag::Approved: return QStringLiteral("مقبولة");
    case Flag::Rejected: return QStringLiteral("مرفوضة");
    }
    // Reached for a number outside the enum, which the status column could hold since Flag keeps
    // it as a plain int.
    return QString();
}

qint64 FlagStore::raise(Database& db, const AppSession& session, Flag f) {
    if (!f.raisedAt.isValid()) f.raisedAt = QDateTime::currentDateTime();
    // A session without a user id stores null rather than user 0.
    const QVariant user = session.CurUserID.trimmed().isEmpty() ? QVariant() : QVariant(session.CurUserID.toLongLong());
    qint64 id = 0;
    db.transaction([&] {
        // The returning clause hands back the new id from the insert itself, so no second query is
        // needed. If no row comes back, the result stays 0.
        QSqlQuery q = db.query(QStringLiteral("insert into flags (ticket, car_no, rule, detail, weight, raised_at, station, "
                                  "user_id, status, photo) values (?, ?, ?, ?, ?, ?, ?, ?, 0, ?) returning id"),
                   {f.ticket.isNull() || !f.ticket.isValid() ? QVariant() : QVariant(f.ticket.toLongLong()),
                    nullIfEmpty(f.carNo), ruleName(f.rule), f.detail,
                    f.weight.isNull() || !f.weight.isValid() ? QVariant() : QVariant(f.weight.toDouble()), f.raisedAt,
                    record::recordStation(session), user, nullIfEmpty(f.photo)});
        if (q.next()) id = q.value(0).toLongLong();
    });
    return id;
}

// The status is not tested, so a flag already approved or rejected counts too.
bool FlagStore::has(Database& db, Rule rule, qint64 ticket) {
    return db.scalar(QStringLiteral("select 1 from flags where ticket=? and rule=?"), {ticket, ruleName(rule)}).isValid();
}

// Pages by id rather than by offset: if a page ends at id 120, the next call passes 120 and gets
// the open flags below it. Flags raised or decided in between do not shift the rows. A limit below
// 1 is read as 1.
QList<Flag> FlagStore::openPage(qint64 beforeId, int limit) {
    QList<Flag> out;
    if (!db_.hasTable(QStringLiteral("flags"))) return out;
    QSqlQuery q = beforeId > 0
                      ? db_.query(QStringLiteral("select %1 from flags where status=0 and id<? order by id desc "
                                                 "limit %2")
                                      .arg(kColumns)
                                      .arg(qMax(1, limit)),
                                  {beforeId})
                      : db_.query(QStringLiteral("select %1 from flags where status=0 order by id desc limit %2")
                                      .arg(kColumns)
                                      .arg(qMax(1, limit)));
    while (q.next()) out << read(db_, q);
    return out;
}

qint64 FlagStore::openCount() {
    if (!db_.hasTable(QStringLiteral("flags"))) return 0;
    return db_.scalar(QStringLiteral("select count(*) from flags where status=0")).toLongLong();
}

// A Failure thrown in the transaction ends up as a message and false; exceptions of other types go
// on to the caller.
bool FlagStore::decide(qint64 id, bool approve, const QString& note) {
    try {
        db_.transaction([&] {
            QSqlQuery q = db_.query(QStringLiteral("select %1 from flags where id=?").arg(kColumns), {id});
            if (!q.next()) throw Failure(QStringLiteral("هذه الملاحظة لم تعد موجودة"));
            const Flag f = read(db_, q);
            // Closes the select before the update runs on the same database; f already holds the
            // values needed below.
            q.finish();
            const int status = approve ? Flag::Approved : Flag::Rejected;
            // Another supervisor may have decided it since the queue was read:
            // the update only takes a flag that is still open.
            const QVariant user =
                session_.CurUserID.trimmed().isEmpty() ? QVariant() : QVariant(session_.CurUserID.toLongLong());
            // A count of 0 means the status was no longer 0, and the throw then keeps the audit
            // entry from being written.
            if (db_.executeCount(QStringLiteral("update flags set status=?, decided_by=?, decided_at=?, note=? "
                                                "where id=? and status=0"),
                                 {status, user, QDateTime::currentDateTime(), nullIfEmpty(note.trimmed()), id}) != 1)
                throw Failure(QStringLiteral("قرر مشرف آخر في هذه الملاحظة الآن (%1)").arg(statusTitle(f.status)));
            // Written after the update has succeeded and inside its transaction, so decision and
            // trail belong together. The last text is "approved: weighed again" with such a note,
            // and plain "approved" when the note is blank.
            writeAudit(db_, session_,
                       {audit::FlagDecided, f.ticket, f.carNo,
                        QStringLiteral("flag %1: %2; %3").arg(f.id).arg(ruleName(f.rule), f.detail),
                        QStringLiteral("%1%2").arg(approve ? QStringLiteral("approved") : QStringLiteral("rejected"),
                                                   note.trimmed().isEmpty() ? QString()
                                                                            : QStringLiteral(": ") + note.trimmed())});
        });
        return true;
    } catch (const Failure& e) {
        prompter_.critical(e.message());
        return false;
    }
}

QList<Flag> FlagStore::ofTicket(qint64 ticket) {
    QList<Flag> out;
    if (!db_.hasTable(QStringLiteral("flags"))) return out;
    QSqlQuery q = db_.query(QStringLiteral("select %1 from flags where ticket=? order by id").arg(kColumns), {ticket});
    while (q.next()) out << read(db_, q);
    return out;
}

QSet<qint64> FlagStore::flagged(const QList<qint64>& tickets) {
    QSet<qint64> out;
    // An empty list has to stop here, since it would build "in ()", which standard SQL does not
    // accept.
    if (tickets.isEmpty() || !db_.hasTable(QStringLiteral("flags"))) return out;
    // One bound statement per page of the browser (at most a few hundred rows).
    QStringList marks;
    QVariantList params;
    // One mark and one value per ticket, in step: three tickets give "in (?,?,?)" with three
    // parameters.
    for (qint64 t : tickets) {
        marks << QStringLiteral("?");
        params << t;
    }
    // A ticket with several flags comes back once, and decided flags count as well as open ones.
    QSqlQuery q = db_.query(
        QStringLiteral("select distinct ticket from flags where ticket in (%1)").arg(marks.join(u',')), params);
    while (q.next()) out.insert(q.value(0).toLongLong());
    return out;
}

}  // namespace wb::supervision
