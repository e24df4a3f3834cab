#pragma once
#include <QString>
#include <QStringList>

namespace wb {

class Database;

// The columns of a weighing record, in the one order weight, Tempweight and
// Fixedweight share; whole-row copies between them rely on it.
const QStringList& weighingColumns();

// Whole-row copies between the weighing tables, with the statements the
// screens use ("INSERT INTO weight SELECT * FROM tempweight where id=N;").
void copyPendingToCompleted(Database& db, int ticketId);

// The statements that create the weighing record's tables (weighlog,
// weighkeys, weighlog_base, sealcounters) and the triggers that refuse changing or
// deleting their rows, for the server or for SQLite.
QStringList weighLogSchema(bool server);
// The SQLite triggers that refuse an insert replacing an entry or a key of the
// weighing record (part of weighLogSchema; added to older files at start-up).
QStringList weighLogReplaceGuards();
// Within it: table sealcounters (name, value) of the two counters an
// inspector reads, with the triggers that refuse lowering or deleting one.
QStringList sealCountersSchema(bool server);

// Table devices (the cameras, plate readers, relay modules and displays
// around each scale's deck; their passwords are kept apart, never here), for
// the server or for SQLite.
QStringList devicesSchema(bool server);
// Creates it in a database made before it existed.
void ensureDevices(Database& db);

// The supervisor's tables: reviewrules (each rule that flags suspect
// weighings: on/off, whether it blocks the save, its settings) and flags (each
// hit, open until a supervisor approves or rejects it), for the server or for
// SQLite.
QStringList supervisionSchema(bool server);
// Creates them in a database made before they existed.
void ensureSupervision(Database& db);

// Table exportqueue: the tickets a save handed to the office export, each
// removed once its files are written; for the server or for SQLite.
QStringList exportQueueSchema(bool server);
// Creates it in a database made before it existed.
void ensureExportQueue(Database& db);

}  // namespace wb
