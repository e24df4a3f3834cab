/*
 * Loads a table or saved query into memory as a DataSet and looks its cells up by row number and
 * column name. loadSource checks the names, works out which columns to read, then runs one SELECT
 * and copies its result. Lookups afterwards use only that copy, not the database.
 */
#include "reports/dataset.h"

#include "data/database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace wb::reports {

int DataSet::indexOf(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant DataSet::value(int row, const QString& name) const {
    const int c = indexOf(name);
    // The column index needs no check against the row's length, because loadSource gives every row
    // as many values as there are columns.
    if (c < 0 || row < 0 || row >= rows.size()) return {};
    return rows[row][c];
}

DataSet loadSource(Database& db, const QString& source, const QStringList& orderBy, const QStringList& wanted) {
    // The name is joined into the SQL text, as identifiers can't be bound as parameters, so it
    // must pass this check before any query is built. The order columns below are checked for the
    // same reason.
    if (!Database::isPlainName(source)) throw DbError(QStringLiteral("اسم مصدر البيانات \"%1\" غير صالح").arg(source));
    QStringList order;
    for (const QString& o : orderBy) {
        const QStringList parts = o.simplified().split(u' ');
        const bool desc = parts.size() == 2 && parts[1].compare(QStringLiteral("desc"), Qt::CaseInsensitive) == 0;
        const bool asc = parts.size() == 2 && parts[1].compare(QStringLiteral("asc"), Qt::CaseInsensitive) == 0;
        if (parts.isEmpty() || !Database::isPlainName(parts[0]) || (parts.size() == 2 && !desc && !asc) || parts.size() > 2)
            throw DbError(QStringLiteral("ترتيب البيانات \"%1\" غير صالح").arg(o));
        order << (desc ? parts[0] + QStringLiteral(" DESC") : parts[0]);
    }
    // Only what the layout can show is read: a long report stays small, and a
    // column nobody prints (a password) never leaves the database.
    QString what = QStringLiteral("*");
    if (!wanted.isEmpty()) {
        // The condition is true for no row, so this fetches just the column names of the source.
        QSqlQuery probe = db.query(QStringLiteral("SELECT * FROM ") + source + QStringLiteral(" WHERE 1=0"));
        const QSqlRecord all = probe.record();
        QStringList picked;
        for (int i = 0; i < all.count(); ++i)
            for (const QString& w : wanted)
                if (all.fieldName(i).compare(w, Qt::CaseInsensitive) == 0) {
                    // Columns keep the source's order and spelling, not those of wanted. A wanted
                    // name the source lacks is skipped without an error.
                    picked << all.fieldName(i);
                    break;
                }
        if (!picked.isEmpty()) what = picked.join(QStringLiteral(", "));
    }
    QString sql = QStringLiteral("SELECT ") + what + QStringLiteral(" FROM ") + source;
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    QSqlQuery q = db.query(sql);
    DataSet ds;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) ds.columns << rec.fieldName(i);
    while (q.next()) {
        QVector<QVariant> row(rec.count());
        for (int i = 0; i < rec.count(); ++i) row[i] = db.readable(q.value(i));
        ds.rows.push_back(std::move(row));
    }
    return ds;
}

}  // namespace wb::reports
