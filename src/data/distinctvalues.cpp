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
    const QString first = QStringLiteral("select min(%2) from %1 where %2 > ''%3").arg(table, column, active);
    QString last = db.scalar(first).toString();  // through the connection's own error handling
    if (last.isEmpty()) return out;
    out << last;
    // One statement prepared once and stepped: a list of thousands of car
    // numbers is thousands of seeks, and preparing each would cost more than the seek.
    // A step the prepared statement cannot take goes through the connection's
    // own path, which gives the operator its message and reconnects.
    const QString stepSql = QStringLiteral("select min(%2) from %1 where %2 > ?%3").arg(table, column, active);
    QSqlQuery step(db.handle());
    step.setForwardOnly(true);
    const bool prepared = step.prepare(stepSql);
    auto after = [&](const QString& value) -> QVariant {
        step.bindValue(0, value);
        if (prepared && step.exec()) return step.next() ? step.value(0) : QVariant();
        return db.scalar(stepSql, {value});
    };
    for (;;) {
        const QVariant v = after(last);
        if (v.isNull()) break;
        const QString value = v.toString();
        if (value == last) break;  // a value that does not compare above itself: never loop on it
        out << value;
        last = value;
    }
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
