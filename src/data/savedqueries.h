#pragma once
#include <QString>

namespace wb {

class Database;

// Drops a saved query with the caller's own statement (e.g. "drop  view
// vweight"); the only failure ignored is that the view does not exist.
// Any other failure is thrown as DbError.
void dropSavedQuery(Database& db, const QString& dropStatement);
// Runs a "create view ..." statement; failures are thrown.
void createSavedQuery(Database& db, const QString& createStatement);
// Drop (ignoring "does not exist") then create, in one transaction under
// the saved-query lock.
void redefineSavedQuery(Database& db, const QString& dropStatement, const QString& createStatement);

}  // namespace wb
