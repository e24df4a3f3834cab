/*
 * Builds the CREATE statements for the tables the program keeps beside its ticket tables, and runs
 * them for databases that lack them. The schema functions only return lists of statements, in
 * PostgreSQL's dialect when their flag is true and in SQLite's otherwise. A caller must run a list
 * in order, since indexes and triggers name tables created earlier in it. The ensure functions
 * look for one table and, when it is absent, run the matching list inside a transaction. The
 * append-only rule of the weighing record is held by triggers, so each engine needs its own
 * version of it.
 */
#include "data/schema.h"

#include <utility>

#include "data/database.h"

namespace wb {

// Built on the first call and then shared, so callers may keep the reference. If a column is added
// or moved in the tables, the same change belongs here.
const QStringList& weighingColumns() {
    static const QStringList cols = {
        QStringLiteral("ID"),          QStringLiteral("Cust_Name"),     QStringLiteral("Driver_Name"),
        QStringLiteral("Car_Type"),    QStringLiteral("Cargo"),         QStringLiteral("City"),
        QStringLiteral("Rmk"),         QStringLiteral("Car_No"),        QStringLiteral("Mak_No"),
        QStringLiteral("In_Out_ext"),  QStringLiteral("Car_W1"),        QStringLiteral("Car_Date1"),
        QStringLiteral("Car_Time1"),   QStringLiteral("Mak_W1"),        QStringLiteral("Mak_Date1"),
        QStringLiteral("Mak_Time1"),   QStringLiteral("Car_W2"),        QStringLiteral("Car_Date2"),
        QStringLiteral("Car_Time2"),   QStringLiteral("Mak_W2"),        QStringLiteral("Mak_Date2"),
        QStringLiteral("Mak_Time2"),   QStringLiteral("Car_Net"),       QStringLiteral("Mak_Net"),
        QStringLiteral("Total"),       QStringLiteral("ContainerName"), QStringLiteral("ContainerCount"),
        QStringLiteral("FIRST_USER"),  QStringLiteral("SECOND_USER"),   QStringLiteral("del"),
        QStringLiteral("WNow"),        QStringLiteral("Field1"),        QStringLiteral("Field2"),
    };
    return cols;
}

// The ticket keeps its id and also stays in tempweight: removing the pending row is a separate
// step. SELECT * pairs columns by position, so both tables need the same columns in the same
// order. An id with no pending row inserts nothing and the statement still succeeds.
void copyPendingToCompleted(Database& db, int ticketId) {
    db.execute(QStringLiteral("INSERT INTO weight SELECT * FROM tempweight where id=%1;").arg(ticketId));
}

// The weighing record's tables, as every new database gets them and an older one at start-up.
QStringList weighLogSchema(bool server) {
    // Goes inside a quoted SQL string below, so it must hold no apostrophe, and no percent sign,
    // which RAISE EXCEPTION reads as a placeholder.
    const QString appendOnly = QStringLiteral("the weighing record is append-only");
    QStringList out;
    // PostgreSQL's INTEGER has 32 bits, hence BIGINT there. SQLite's INTEGER holds 64 bits, and
    // only the exact words INTEGER PRIMARY KEY make a column the table's own row id.
    const QString big = server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    out << QStringLiteral("CREATE TABLE weighkeys (\n"
                              "  id         %1 PRIMARY KEY,\n"
                              "  station    TEXT NOT NULL,\n"
                              "  public_key TEXT NOT NULL UNIQUE,\n"
                              "  added      TEXT NOT NULL\n"
                              ")")
                   .arg(big);
    // seq has no generator on the server, so the inserting code must supply it, and the primary
    // key refuses a number used twice. The other columns are all NOT NULL: a value that does not
    // apply has to be written as something, such as an empty text. Weights are TEXT, so they come
    // back as they were written.
    out << QStringLiteral("CREATE TABLE weighlog (\n"
                              "  seq        %1 PRIMARY KEY,\n"
                              "  logged_at  TEXT NOT NULL,\n"
                              "  station    TEXT NOT NULL,\n"
                              "  key_id     %1 NOT NULL,\n"
                              "  ticket     %1 NOT NULL,\n"
                              "  kind       TEXT NOT NULL,\n"
                              "  tbl        TEXT NOT NULL,\n"
                              "  car_no     TEXT NOT NULL,\n"
                              "  car_w      TEXT NOT NULL,\n"
                              "  car_typed  SMALLINT NOT NULL,\n"
                              "  mak_w      TEXT NOT NULL,\n"
                              "  mak_typed  SMALLINT NOT NULL,\n"
                              "  net        TEXT NOT NULL,\n"
                              "  operator   TEXT NOT NULL,\n"
                              "  version    TEXT NOT NULL,\n"
                              "  row_digest TEXT NOT NULL,\n"
                              "  detail     TEXT NOT NULL,\n"
                              "  prev_hash  TEXT NOT NULL,\n"
                              "  hash       TEXT NOT NULL,\n"
                              "  sig        TEXT NOT NULL\n"
                              ")")
                   .arg(big);
    // A ticket's newest entry, a fixed weight's by its car.
    out << QStringLiteral("CREATE INDEX weighlog_ticket ON weighlog (ticket, seq)");
    out << QStringLiteral("CREATE INDEX weighlog_car ON weighlog (car_no, seq)");
    // Has no primary key or unique column, so the same ticket can appear more than once and an
    // INSERT OR REPLACE finds no row to replace; weighLogReplaceGuards therefore has no entry for
    // it.
    out << QStringLiteral("CREATE TABLE weighlog_base (\n"
                              "  tbl        TEXT NOT NULL,\n"
                              "  ticket     %1 NOT NULL,\n"
                              "  car_no     TEXT NOT NULL,\n"
                              "  row_digest TEXT NOT NULL\n"
                              ")")
                   .arg(big);
    out << QStringLiteral("CREATE INDEX weighlog_base_ticket ON weighlog_base (ticket)");
    out << QStringLiteral("CREATE INDEX weighlog_base_car ON weighlog_base (car_no)");
    // The server's triggers call this function, so it has to come before them in the list. Its
    // body is itself a quoted string, hence the doubled quotes: ''text'' in the statement becomes
    // 'text' in the function.
    if (server) {
        out << QStringLiteral("CREATE OR REPLACE FUNCTION weighlog_append_only() RETURNS trigger LANGUAGE plpgsql "
                                  "AS 'BEGIN RAISE EXCEPTION ''%1''; END'")
                       .arg(appendOnly);
    }
    for (const char* t : {"weighlog", "weighkeys", "weighlog_base"}) {
        const QString table = QLatin1String(t);
        if (server) {
            out << QStringLiteral("CREATE TRIGGER %1_append_only BEFORE UPDATE OR DELETE ON %1 "
                                      "FOR EACH ROW EXECUTE FUNCTION weighlog_append_only()")
                           .arg(table);
            // TRUNCATE fires no row triggers, so without this statement-level one the table could
            // still be emptied in one go.
            out << QStringLiteral("CREATE TRIGGER %1_no_truncate BEFORE TRUNCATE ON %1 "
                                      "FOR EACH STATEMENT EXECUTE FUNCTION weighlog_append_only()")
                           .arg(table);
        } else {
            for (const char* ev : {"UPDATE", "DELETE"})
                out << QStringLiteral("CREATE TRIGGER %1_no_%2 BEFORE %3 ON %1 BEGIN SELECT RAISE(ABORT, '%4'); END")
                               .arg(table, QString::fromLatin1(ev).toLower(), QString::fromLatin1(ev), appendOnly);
        }
    }
    // The guards need weighlog and weighkeys, which exist by this point in the list. PostgreSQL
    // needs none: it has no INSERT OR REPLACE, and its ON CONFLICT DO UPDATE fires the update
    // trigger.
    if (!server) out << weighLogReplaceGuards();
    // Included here, so a caller that runs this list must not run sealCountersSchema as well: its
    // CREATE TABLE fails when the table exists.
    out << sealCountersSchema(server);
    return out;
}

// SQLite's INSERT OR REPLACE deletes the row it replaces without firing its
// delete trigger: an insert over an existing key is refused instead.
QStringList weighLogReplaceGuards() {
    // IF NOT EXISTS lets the list run again on a file that already has the guards, but both tables
    // must be there first. Each trigger looks for the new row's key before the insert: with
    // entries 1 to 5 stored, inserting seq 5 is aborted and seq 6 goes in.
    const QString appendOnly = QStringLiteral("the weighing record is append-only");
    QStringList out;
    for (const auto& [table, key] : {std::pair{"weighlog", "seq"}, std::pair{"weighkeys", "id"}})
        out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_no_replace BEFORE INSERT ON %1 "
                              "WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = NEW.%2) BEGIN SELECT RAISE(ABORT, '%3'); END")
                   .arg(QLatin1String(table), QLatin1String(key), appendOnly);
    return out;
}

// A missing row reads as 0, so the table starts empty and a copy between
// engines can bring the rows as they are.
QStringList sealCountersSchema(bool server) {
    const QString onlyUp = QStringLiteral("the seal counters only go up");
    QStringList out;
    // The CHECK allows two names and the primary key one row for each. A counter may be inserted
    // with any value from 0 upwards; the triggers restrict what happens to it afterwards.
    out << QStringLiteral("CREATE TABLE sealcounters (\n"
                          "  name  VARCHAR(20) PRIMARY KEY CHECK (name IN ('configuration', 'calibration')),\n"
                          "  value %1 NOT NULL CHECK (value >= 0)\n"
                          ")")
               .arg(server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"));
    if (server) {
        // One function serves both triggers: anything but an UPDATE is refused outright, and an
        // UPDATE when it lowers the value or renames the row. A counter at 7 may go to 7 or 12,
        // while 6 raises the exception. RETURN NEW is needed because a BEFORE row trigger that
        // returns null skips the update.
        out << QStringLiteral("CREATE OR REPLACE FUNCTION sealcounters_only_up() RETURNS trigger LANGUAGE plpgsql AS "
                              "'BEGIN IF TG_OP <> ''UPDATE'' OR NEW.value < OLD.value OR NEW.name <> OLD.name THEN "
                              "RAISE EXCEPTION ''%1''; END IF; RETURN NEW; END'")
                   .arg(onlyUp);
        out << QStringLiteral("CREATE TRIGGER sealcounters_only_up BEFORE UPDATE OR DELETE ON sealcounters "
                              "FOR EACH ROW EXECUTE FUNCTION sealcounters_only_up()");
        out << QStringLiteral("CREATE TRIGGER sealcounters_no_truncate BEFORE TRUNCATE ON sealcounters "
                              "FOR EACH STATEMENT EXECUTE FUNCTION sealcounters_only_up()");
    } else {
        out << QStringLiteral("CREATE TRIGGER sealcounters_only_up BEFORE UPDATE ON sealcounters "
                              "WHEN NEW.value < OLD.value OR NEW.name <> OLD.name BEGIN SELECT RAISE(ABORT, '%1'); END")
                   .arg(onlyUp);
        out << QStringLiteral("CREATE TRIGGER sealcounters_no_delete BEFORE DELETE ON sealcounters "
                              "BEGIN SELECT RAISE(ABORT, '%1'); END")
                   .arg(onlyUp);
        // INSERT OR REPLACE deletes the old row without its trigger.
        out << QStringLiteral("CREATE TRIGGER sealcounters_no_replace BEFORE INSERT ON sealcounters "
                              "WHEN EXISTS (SELECT 1 FROM sealcounters WHERE name = NEW.name) "
                              "BEGIN SELECT RAISE(ABORT, '%1'); END")
                   .arg(onlyUp);
    }
    return out;
}

// BY DEFAULT rather than ALWAYS lets the server accept an explicit id, so the migration can copy
// devices with the ids they had. It must then move the generator past them.
QStringList devicesSchema(bool server) {
    return {QStringLiteral("CREATE TABLE devices (\n"
                           "  id        %1,\n"
                           "  scale     SMALLINT NOT NULL,\n"
                           "  kind      VARCHAR(20) NOT NULL,\n"
                           "  name      TEXT NOT NULL,\n"
                           "  address   TEXT NOT NULL,\n"
                           "  user_name TEXT,\n"
                           "  options   TEXT,\n"
                           "  enabled   SMALLINT NOT NULL DEFAULT 1\n"
                           ")")
                .arg(server ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                            // AUTOINCREMENT: a removed device's id (and its kept password) is never reused.
                            : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")),
            QStringLiteral("CREATE INDEX devices_scale ON devices (scale, id)")};
}

// reviewrules is keyed by the rule's own text, so a rule has one row at most, and the defaults
// leave a new one neither enabled nor blocking. flags gets a generated id instead, as a rule can
// be hit many times.
QStringList supervisionSchema(bool server) {
    const QString key = server ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                               : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString time = server ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("DATETIME");
    const QString real = server ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE");
    return {QStringLiteral("CREATE TABLE reviewrules (\n"
                           "  rule    VARCHAR(30) PRIMARY KEY,\n"
                           "  enabled SMALLINT NOT NULL DEFAULT 0,\n"
                           "  block   SMALLINT NOT NULL DEFAULT 0,\n"
                           "  options TEXT\n"
                           ")"),
            // ticket is null for a pass over the deck that left no ticket;
            // status 0 open, 1 approved, 2 rejected.
            QStringLiteral("CREATE TABLE flags (\n"
                           "  id         %1,\n"
                           "  ticket     INTEGER,\n"
                           "  car_no     TEXT,\n"
                           "  rule       VARCHAR(30) NOT NULL,\n"
                           "  detail     TEXT NOT NULL,\n"
                           "  weight     %3,\n"
                           "  raised_at  %2 NOT NULL,\n"
                           "  station    TEXT,\n"
                           "  user_id    INTEGER,\n"
                           "  status     SMALLINT NOT NULL DEFAULT 0,\n"
                           "  decided_by INTEGER,\n"
                           "  decided_at %2,\n"
                           "  note       TEXT,\n"
                           "  photo      TEXT\n"
                           ")")
                .arg(key, time, real),
            // The queue pages the open flags newest first; the browser and the
            // rules look a ticket's flags up.
            QStringLiteral("CREATE INDEX flags_status ON flags (status, id)"),
            QStringLiteral("CREATE INDEX flags_ticket ON flags (ticket, rule)"),
            QStringLiteral("CREATE INDEX flags_raised ON flags (raised_at)")};
}

// Returns early when flags exists, without comparing columns: a later change to supervisionSchema
// does not reach a database that already has the table.
void ensureSupervision(Database& db) {
    // Both tables come in one transaction, so one present means both are.
    if (db.hasTable(QStringLiteral("flags"))) return;
    // Without the transaction, a failure after flags was created would leave its indexes missing
    // for good, since the check above would return early on the next call.
    db.transaction([&] {
        for (const QString& st : supervisionSchema(db.engine() == Database::Engine::Postgres)) db.execute(st);
    });
}

void ensureDevices(Database& db) {
    if (db.hasTable(QStringLiteral("devices"))) return;
    db.transaction([&] {
        for (const QString& st : devicesSchema(db.engine() == Database::Engine::Postgres)) db.execute(st);
    });
}

// ticket is not unique, so one ticket can wait in the queue several times, each entry under its
// own id.
QStringList exportQueueSchema(bool server) {
    return {QStringLiteral("CREATE TABLE exportqueue (\n"
                           "  id         %1,\n"
                           "  ticket     INTEGER NOT NULL,\n"
                           "  event      VARCHAR(10) NOT NULL,\n"
                           "  new_ticket INTEGER,\n"
                           "  station    TEXT,\n"
                           "  queued_at  %2 NOT NULL\n"
                           ")")
                .arg(server ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                            : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                     server ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("DATETIME"))};
}

// A database without the table gets an empty queue; tickets saved earlier are not added to it.
void ensureExportQueue(Database& db) {
    if (db.hasTable(QStringLiteral("exportqueue"))) return;
    db.transaction([&] {
        for (const QString& st : exportQueueSchema(db.engine() == Database::Engine::Postgres)) db.execute(st);
    });
}

}  // namespace wb
