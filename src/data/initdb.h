#pragma once
#include <QString>

namespace wb {

// The text of db/schema.sql, built into the program.
const char* deliveredSchema();

struct NewDatabase {
    QString path;
    QString adminName;
    QString adminPassword;
    QString companyName;
    QString companyName2;
};

// Creates a new database file: the schema, one row in setting and in
// TblScaleSetting, one level-3 account. Refuses an existing file. Returns an
// empty string on success, else a description of the failure.
QString createDeliveredDatabase(const NewDatabase& spec);

// Runs a file of ";"-separated statements ("--" comments) on an existing
// database file in one transaction. Returns "" or a description of the failure.
QString applySqlScript(const QString& dbPath, const QString& script);

}  // namespace wb
