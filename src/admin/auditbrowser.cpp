/*
 * Reads the audit trail in pages, newest entry first, and writes it out as CSV. The page method
 * turns the filter into a where clause with bound values and returns the rows below a given ID;
 * the export calls it repeatedly, passing the last ID of one page as the limit of the next. No
 * position is kept between calls, so the caller holds the ID to continue from.
 */
#include "admin/auditbrowser.h"

#include "common/csv.h"
#include "data/database.h"

#include <QSaveFile>
#include <QSqlQuery>

namespace wb {

QVector<AuditRow> AuditBrowser::page(const AuditFilter& f, std::optional<qint64> below, int size) {
    QStringList where;
    QVariantList params;
    // Values bind by position: each condition must add its values to params in the order of its
    // question marks.
    if (below) {
        where << QStringLiteral("ID < ?");
        params << *below;
    }
    // The trail is written in time order, so a period is also a range of IDs:
    // its ends are found on the time index, and the ID range lets every other
    // filter walk its own (filter, ID) index over that stretch only.
    if (f.from.isValid()) {
        const QVariant lo =
            db_.scalar(QStringLiteral("select ID from auditlog where Act_Time >= ? order by Act_Time, ID limit 1"), {f.from});
        // No entry is late enough, so nothing can match. Otherwise, with ID 40 at 09:00 and ID 41
        // at 10:00, a start of 09:30 gives 41 as the lowest ID.
        if (!lo.isValid() || lo.isNull()) return {};
        where << QStringLiteral("ID >= ?") << QStringLiteral("Act_Time >= ?");
        params << lo.toLongLong() << f.from;
    }
    if (f.to.isValid()) {
        // Among entries sharing the latest time the highest ID is taken, so none of them is cut
        // off.
        const QVariant hi = db_.scalar(
            QStringLiteral("select ID from auditlog where Act_Time <= ? order by Act_Time desc, ID desc limit 1"), {f.to});
        if (!hi.isValid() || hi.isNull()) return {};
        where << QStringLiteral("ID <= ?") << QStringLiteral("Act_Time <= ?");
        params << hi.toLongLong() << f.to;
    }
    if (!f.action.isEmpty()) {
        where << QStringLiteral("Action = ?");
        params << f.action;
    }
    if (!f.carNo.trimmed().isEmpty()) {
        where << QStringLiteral("Car_No = ?");
        params << f.carNo.trimmed();
    }
    // Only fixed text and the row limit go into the SQL itself; a size below 1 becomes 1.
    const QString sql =
        QStringLiteral("select ID, Act_Time, User_ID, User_Name, Action, Ticket_No, Car_No, Before_Value, After_Value "
                       "from auditlog %1 order by ID desc limit %2")
            .arg(where.isEmpty() ? QString() : QStringLiteral("where ") + where.join(QStringLiteral(" and ")))
            .arg(qMax(1, size));
    QVector<AuditRow> out;
    // A missing value reads empty on both engines (the server's null number would read "0").
    const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    for (QSqlQuery q = db_.query(sql, params); q.next();) {
        AuditRow r;
        r.id = q.value(0).toLongLong();
        r.time = db_.readable(q.value(1)).toString();
        r.userId = text(q.value(2));
        r.userName = text(q.value(3));
        r.action = text(q.value(4));
        r.ticketNo = text(q.value(5));
        r.carNo = text(q.value(6));
        r.before = text(q.value(7));
        r.after = text(q.value(8));
        out << r;
    }
    return out;
}

QStringList AuditBrowser::csvHeader() {
    return {QStringLiteral("الرقم"),        QStringLiteral("الوقت"),      QStringLiteral("رقم المستخدم"),
            QStringLiteral("المستخدم"),     QStringLiteral("العملية"),    QStringLiteral("رقم التذكرة"),
            QStringLiteral("رقم السيارة"), QStringLiteral("قبل"),        QStringLiteral("بعد")};
}


QString AuditBrowser::exportCsv(const AuditFilter& f, const QString& path, int* rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("تعذر إنشاء الملف %1:\n%2").arg(path, file.errorString());
    file.write("\xEF\xBB\xBF");
    file.write(csvLine(csvHeader()));
    int n = 0;
    std::optional<qint64> below;
    // 2500 matches are read as 1000, 1000 and 500, and the short page ends the loop; exactly 2000
    // need a third, empty page. The size test comes before last(), which needs a row. Entries
    // added meanwhile with higher IDs stay out of later pages.
    for (;;) {
        const QVector<AuditRow> part = page(f, below, 1000);
        for (const AuditRow& r : part)
            file.write(csvLine({QString::number(r.id), r.time, r.userId, r.userName, r.action, r.ticketNo, r.carNo,
                                r.before, r.after}));
        n += int(part.size());
        if (part.size() < 1000) break;
        below = part.last().id;
    }
    // QSaveFile puts the data under the real name only here, and commit also fails if an earlier
    // write did. The row count is set only on success.
    if (!file.commit()) return QStringLiteral("تعذر كتابة الملف %1:\n%2").arg(path, file.errorString());
    if (rows) *rows = n;
    return QString();
}

}  // namespace wb
