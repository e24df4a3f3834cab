#pragma once
#include <QString>
#include <QStringList>

namespace wb {

class Database;

// The distinct values of one column of a big table (the ticket tables hold a
// million rows), read by stepping along the column's index: one seek per
// value instead of a visit to every row, all in one statement. Sorted in the
// column's own order; NULL and empty text are left
// out unless keepEmpty, which puts one empty entry first when any row has one.
// activeOnly keeps the rows that are not voided (del=0). table and column are
// names from the program, never operator input.
QStringList distinctAlongIndex(Database& db, const QString& table, const QString& column, bool activeOnly = false,
                               bool keepEmpty = false);

// The indexes those lists step along, for a database made before they existed.
void ensureChoiceIndexes(Database& db);

}  // namespace wb
