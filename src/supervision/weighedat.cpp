/*
 * Finds out when pending vehicles were first weighed. pendingVehicles lists the undeleted rows of
 * Tempweight and asks firstWeighedAt for each; that prefers the timestamp in weighlog and falls
 * back to the row's own date and time text, parsed by storedDateTime.
 */
#include "supervision/weighedat.h"

#include "data/database.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>

#include <vector>

namespace wb::supervision {

QDateTime storedDateTime(const QVariant& date, const QString& time) {
    const QDate d = Database::storedDate(date);
    if (!d.isValid()) return QDateTime();
    static const QRegularExpression hm(QStringLiteral("(\\d{1,2}):(\\d{2})"));
    const QRegularExpressionMatch m = hm.match(time);
    // Midnight stands when the text holds no time, so a valid date still gives a moment.
    QTime t(0, 0);
    if (m.hasMatch()) {
        int h = m.captured(1).toInt();
        const QString rest = time.mid(m.capturedEnd()).trimmed();
        const bool pm = !rest.isEmpty() && (rest == QLocale().pmText() || rest.compare(QStringLiteral("PM"), Qt::CaseInsensitive) == 0 ||
                                            rest == QStringLiteral("م"));
        // "2:30 PM" becomes 14:30, "12:10 PM" stays 12:10 and "12:10 AM" becomes 0:10. Without a
        // mark the hour is taken as 24-hour time.
        if (pm && h < 12) h += 12;
        if (!pm && !rest.isEmpty() && h == 12) h = 0;
        // The remainders keep QTime valid: "24:05" gives 0:05.
        t = QTime(h % 24, m.captured(2).toInt() % 60);
    }
    return QDateTime(d, t);
}

QDateTime firstWeighedAt(Database& db, qint64 ticket, const QVariant& date, const QString& time) {
    if (db.hasTable(QStringLiteral("weighlog"))) {
        const QVariant at = db.scalar(QStringLiteral("select logged_at from weighlog where ticket=? and tbl='Tempweight' "
                                                     "order by seq desc limit 1"),
                                      {ticket});
        if (at.isValid()) {
            // The format is 19 characters long; anything after the seconds is cut off.
            const QDateTime t = QDateTime::fromString(at.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (t.isValid()) return t;
        }
    }
    return storedDateTime(date, time);
}

QList<WeighedIn> pendingVehicles(Database& db) {
    struct Row {
        qint64 id;
        QString carNo;
        QVariant date;
        QString time;
    };
    std::vector<Row> rows;
    QSqlQuery q = db.query(QStringLiteral("select ID, Car_No, Car_Date1, Car_Time1 from Tempweight where del=0 order by ID"));
    while (q.next()) rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2), q.value(3).toString()});
    // The rows are already copied, so this query is closed before the lookups run theirs.
    q.finish();
    // Each one's first weighing is then looked up by its ticket.
    QList<WeighedIn> out;
    for (const Row& r : rows) out << WeighedIn{r.id, r.carNo, firstWeighedAt(db, r.id, r.date, r.time)};
    return out;
}

}  // namespace wb::supervision
