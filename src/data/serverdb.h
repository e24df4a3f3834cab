#pragma once
#include "data/initdb.h"

#include <QString>
#include <QStringList>

namespace wb {

// The statements of an SQL script, split where the engine would split them:
// at ";" outside quotes and comments. Comments and blank statements are dropped.
QStringList splitStatements(const QString& script);

// Creates the delivered database in the empty server database that conStr
// (Driver=QPSQL;...) names: the schema, one row in setting and in
// TblScaleSetting, one level-3 account, then the seed statements, all in one
// transaction. A database that already holds our tables is refused. Returns
// an empty string on success, else a description of the failure.
QString createServerDatabase(const NewDatabase& spec, const QString& conStr);

struct MigrationResult {
    QString error;       // empty when every table was copied and verified
    QStringList report;  // one line per table: rows copied
};

// Copies every table of an SQLite database file into the server database
// that conStr names, which must hold the delivered schema and no ticket.
// All in one transaction, then verified: row counts of every table and the
// highest ticket numbers of weight and Tempweight. Identity counters of the
// lists continue after the copied IDs.
MigrationResult migrateToServer(const QString& sqliteFile, const QString& conStr);

}  // namespace wb
