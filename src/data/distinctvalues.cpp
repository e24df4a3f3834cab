#include "data/distinctvalues.h"

#include "data/database.h"

#include <QSqlQuery>

namespace wb {

QStringList distinctAlongIndex(Database& db, const QString& table, const QString& column, bool activeOnly,
                               bool keepEmpty) {
    const QString active = activeOnly ? QStringLiteral(" and del=0") : QString();
    QStringList out;
    if (keepEmpty &&
        db.query(QStringLiteral("select 1 from %1 where (%2 is null or %2 = '')%3 limit 1").arg(table, column, active))
            .next())
        out << QString();
    // Each value is the least one above the one before: a seek in the index,
    // walked by the engine itself in one statement (one read, one lock, one
    // round trip to a server) instead of one statement per value. It is
    // wrapped in a select so that it counts as a read: a server connection
    // dropped while the station was idle is opened again and the list read.
    const QString walk = QStringLiteral(
                             "select v from (with recursive c(v) as ("
                             "select min(%2) from %1 where %2 > ''%3 "
                             "union all select (select min(%2) from %1 where %2 > c.v%3) from c where c.v is not null) "
                             "select v from c) s where v is not null")
                             .arg(table, column, active);
    QSqlQuery q = db.query(walk);
    while (q.next()) out << q.value(0).toString();
    return out;
}

void ensureChoiceIndexes(Database& db) {
    // Voided tickets are left out of the reports' lists: del first, so each step is one covering seek.
    for (const char* sql : {"CREATE INDEX IF NOT EXISTS weight_car_type ON weight (Car_Type)",
                            "CREATE INDEX IF NOT EXISTS weight_active_car_no ON weight (del, Car_No)",
                            "CREATE INDEX IF NOT EXISTS weight_active_cust_name ON weight (del, Cust_Name)",
                            "CREATE INDEX IF NOT EXISTS weight_active_cargo ON weight (del, Cargo)"})
        db.execute(QString::fromLatin1(sql));
}

}  // namespace wb
