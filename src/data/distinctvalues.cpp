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
    const QString step = QStringLiteral("select min(%2) from %1 where %2 > ?%3").arg(table, column, active);
    QString last;
    for (bool start = true;; start = false) {
        const QVariant v = start ? db.scalar(first) : db.scalar(step, {last});
        if (v.isNull()) break;
        const QString value = v.toString();
        if (value == last) break;  // a value that does not compare above itself: never loop on it
        out << value;
        last = value;
    }
    return out;
}

void ensureChoiceIndexes(Database& db) {
    for (const char* sql : {"CREATE INDEX IF NOT EXISTS weight_car_type ON weight (Car_Type)",
                            "CREATE INDEX IF NOT EXISTS weight_cust_name ON weight (Cust_Name)",
                            "CREATE INDEX IF NOT EXISTS weight_cargo ON weight (Cargo)"})
        db.execute(QString::fromLatin1(sql));
}

}  // namespace wb
