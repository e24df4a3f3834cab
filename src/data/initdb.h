#pragma once
#include <QString>

namespace wb {

// The text of db/schema.sql, built into the program.
const char* deliveredSchema();
// The same database for a PostgreSQL server (db/schema-postgres.sql).
const char* deliveredServerSchema();

struct NewDatabase {
    QString path;
    QString adminName;
    QString adminPassword;
    QString companyName;
    QString companyName2;
    QString seedScript;  // further statements (lists, settings), run last
};

// Creates a new database file: the schema, one row in setting and in
// TblScaleSetting, one level-3 account, then the seed statements. The file
// is built beside the target and appears there, readable by its owner only,
// only when all of it succeeded; an existing file is never replaced, even one
// that appears meanwhile. Returns an empty string on success, else a
// description of the failure (and nothing is left behind).
QString createDeliveredDatabase(const NewDatabase& spec);

}  // namespace wb
