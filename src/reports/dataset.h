#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace wb {
class Database;
}

namespace wb::reports {

// The rows a report shows, read once through the application's connection.
// Column names match regardless of case.
struct DataSet {
    QStringList columns;
    QVector<QVector<QVariant>> rows;

    int indexOf(const QString& name) const;
    bool hasColumn(const QString& name) const { return indexOf(name) >= 0; }
    // Invalid QVariant when the column does not exist.
    QVariant value(int row, const QString& name) const;
};

// Reads the columns of a saved query or table that are named in `wanted`
// (every column when `wanted` is empty or names none of them), in the given
// order (column names, each optionally followed by " desc"). Names must be
// plain identifiers; throws DbError when the engine fails.
DataSet loadSource(Database& db, const QString& source, const QStringList& orderBy,
                   const QStringList& wanted = {});

}  // namespace wb::reports
