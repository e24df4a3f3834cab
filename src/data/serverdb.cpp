/*
 * Creates the weighbridge tables in a PostgreSQL database, and moves an SQLite database file into
 * one. Both jobs open short-lived named connections and write inside a single transaction, so a
 * failed statement takes the earlier ones with it. Errors travel as text: the helpers fill an
 * error string, and each later step runs only while the ok flag holds, which keeps the first
 * message. The migration copies table by table, sets the id generators, commits, and then compares
 * both sides.
 */
#include "data/schema.h"
#include "data/serverdb.h"

#include "data/database.h"
#include "data/dbfilecheck.h"
#include "data/optionalcolumns.h"
#include "data/passwordhash.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace wb {

namespace {
// Qt keeps connections in one process-wide registry by name, and adding one under a name in use
// replaces the first. Counting up in every name prevents that: wb-initdb-0 is followed by a name
// ending in 1, whatever its purpose.
QAtomicInt g_toolConnections;

QString nextName(const char* what) {
    return QStringLiteral("wb-%1-%2").arg(QLatin1String(what)).arg(g_toolConnections.fetchAndAddRelaxed(1));
}

QString errorOf(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    return e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
}

// One named connection, closed and removed when the work is done.
class ToolConnection {
public:
    // Only remembers the name; the code that opens the connection registers it later. Declare the
    // holder before any QSqlDatabase handle on the same connection, so that the handles are
    // destroyed first.
    ToolConnection(const QString& name) : name_(name) {}
    ~ToolConnection() {
        {
            // The handle lives in its own block because removeDatabase expects no handle of that
            // name to be alive. Passing false keeps the lookup from opening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// Compares without case because PostgreSQL folds unquoted names to lower case: Tempweight in these
// lists is tempweight on the server.
bool hasTable(const QSqlDatabase& db, const QString& name) {
    for (const QString& t : db.tables(QSql::Tables))
        if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The tables a weighbridge database holds, lists last so that a failure in
// the big ticket tables costs least.
const QStringList& allTables() {
    static const QStringList t = {
        QStringLiteral("weight"),   QStringLiteral("Tempweight"),      QStringLiteral("Fixedweight"),
        QStringLiteral("users"),    QStringLiteral("setting"),         QStringLiteral("TblScaleSetting"),
        QStringLiteral("Scales"),   QStringLiteral("custmers"),        QStringLiteral("Drivers"),
        QStringLiteral("ComboTbl"), QStringLiteral("cargo"),           QStringLiteral("TblContainer"),
        QStringLiteral("auditlog"), QStringLiteral("devices"),         QStringLiteral("reviewrules"),
        QStringLiteral("flags"),
    };
    return t;
}

// The weighing record, copied as it is: its rows are never changed, only added.
const QStringList& recordTables() {
    // Kept apart from allTables because the migration empties those tables first, while the
    // triggers on these four refuse to delete a row.
    static const QStringList t = {QStringLiteral("weighkeys"), QStringLiteral("weighlog_base"), QStringLiteral("weighlog"),
                                  QStringLiteral("sealcounters")};
    return t;
}

// Tables whose id the server generates; the migration moves these generators on after copying.
// reviewrules is absent because its key is the rule's text, and weighlog and weighkeys because
// their keys come with the row.
const QStringList& identityTables() {
    static const QStringList t = {QStringLiteral("users"),    QStringLiteral("Scales"), QStringLiteral("custmers"),
                                  QStringLiteral("Drivers"),  QStringLiteral("ComboTbl"), QStringLiteral("cargo"),
                                  QStringLiteral("TblContainer"), QStringLiteral("auditlog"),
                                  QStringLiteral("devices"), QStringLiteral("flags")};
    return t;
}

// Leaves error untouched on success; on failure it gets the message and the first 80 characters of
// the statement. The parameters fill the ? marks in order, so their count must match.
bool exec(QSqlDatabase& db, const QString& sql, const QVariantList& params, QString* error) {
    QSqlQuery q(db);
    if (params.isEmpty()) {
        // The server prepares only queries and row changes, not BEGIN or CREATE.
        if (q.exec(sql)) return true;
        *error = errorOf(q) + QStringLiteral(" in: ") + sql.simplified().left(80);
        return false;
    }
    if (!q.prepare(sql)) {
        *error = errorOf(q) + QStringLiteral(" in: ") + sql.simplified().left(80);
        return false;
    }
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, params.at(i));
    if (!q.exec()) {
        *error = errorOf(q) + QStringLiteral(" in: ") + sql.simplified().left(80);
        return false;
    }
    return true;
}

// An empty result and an SQL NULL both come back as a null QVariant, which toLongLong turns into
// 0. Only the error text tells a failed query from these, and success does not clear it, so it
// must be empty before the call.
QVariant scalarOf(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        *error = errorOf(q);
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}
}  // namespace

// Walks the script once and cuts at semicolons outside quotes and comments, dropping blank pieces:
// "SELECT 1; -- x; y" gives the single statement SELECT 1. A function body has to be an ordinary
// quoted string for its inner semicolons to stay with it.
QStringList splitStatements(const QString& script) {
    QStringList out;
    QString cur;
    qsizetype i = 0;
    const qsizetype n = script.size();
    auto flush = [&] {
        const QString s = cur.trimmed();
        if (!s.isEmpty()) out << s;
        cur.clear();
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            cur += u' ';
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // A quote inside is doubled; the text runs to the lone closing quote.
            const qsizetype start = i++;
            // In 'it''s; ok' the first inner quote is followed by another, so i jumps past both;
            // the semicolon passes as plain text, and the last quote has no partner and ends the
            // loop.
            while (i < n) {
                if (script[i] == c) {
                    if (i + 1 < n && script[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            cur += QStringView(script).mid(start, i - start);
            continue;
        }
        if (c == u';') {
            flush();
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    // The last statement may lack its semicolon.
    flush();
    return out;
}

// Returns an empty text on success and the error otherwise. PostgreSQL undoes CREATE TABLE on
// rollback too, so a failure after BEGIN leaves no tables behind. The seed script runs in the same
// transaction and must not hold a BEGIN, COMMIT or ROLLBACK of its own.
QString createServerDatabase(const NewDatabase& spec, const QString& conStr) {
    const QString name = nextName("initdb");
    ToolConnection holder(name);
    QSqlDatabase db;
    try {
        db = Database::connectServer(conStr, name);
    } catch (const DbError& e) {
        return e.message();
    }
    if (hasTable(db, QStringLiteral("weight")) || hasTable(db, QStringLiteral("users")))
        return QStringLiteral("refusing to create the tables: database %1 already holds weighbridge tables")
            .arg(db.databaseName());
    QString error;
    if (!exec(db, QStringLiteral("BEGIN"), {}, &error)) return error;
    bool ok = true;
    for (const QString& st : splitStatements(QString::fromUtf8(deliveredServerSchema())) + weighLogSchema(true) +
                                 devicesSchema(true) + supervisionSchema(true))
        if (ok) ok = exec(db, st, {}, &error);
    if (ok)
        ok = exec(db, QStringLiteral("INSERT INTO setting (Com_Name, Com_Name2) VALUES (?, ?)"),
                  {spec.companyName, spec.companyName2}, &error);
    if (ok)
        ok = exec(db,
                  QStringLiteral("INSERT INTO TblScaleSetting (Unit, DIGICOUNT, port, Scale_String, BeforeWeight, "
                                 "AfterWeight, WaitBuffer) VALUES ('kg', 6, 1, '9600,n,8,1', '', '', 0)"),
                  {}, &error);
    if (ok)
        ok = exec(db, QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES (?, ?, 3)"),
                  {spec.adminName, hashPassword(spec.adminPassword)}, &error);
    if (ok && !spec.seedScript.isEmpty()) {
        for (const QString& st : splitStatements(spec.seedScript))
            if (ok) ok = exec(db, st, {}, &error);
        if (!ok) error = QStringLiteral("seed failed: ") + error;
    }
    if (ok) ok = exec(db, QStringLiteral("COMMIT"), {}, &error);
    // A separate query whose result is ignored, so the message of the failure that led here is
    // kept.
    if (!ok) QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return ok ? QString() : error;
}

namespace {
// The column kinds of a server table, by lower-case name: a text the server
// cannot take as a date ("" in an SQLite date column) goes in as NULL.
QMap<QString, QString> serverColumnKinds(QSqlDatabase& db, const QString& table, QString* error) {
    QMap<QString, QString> kinds;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                  "WHERE table_schema = current_schema() AND table_name = ?"))) {
        *error = errorOf(q);
        return kinds;
    }
    // The catalogue holds unquoted names in lower case, so TblScaleSetting has to be looked up as
    // tblscalesetting.
    q.bindValue(0, table.toLower());
    if (!q.exec()) {
        *error = errorOf(q);
        return kinds;
    }
    while (q.next()) kinds.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return kinds;
}

// Matches columns by name, so their order may differ between the file and the server. One missing
// on the server is added if it is a known optional column and stops the copy if not. Runs inside
// the caller's transaction, which has to undo the rows already sent when this returns an error.
QString copyTable(QSqlDatabase& from, QSqlDatabase& to, const QString& table, qint64* copied) {
    QString error;
    QMap<QString, QString> kinds = serverColumnKinds(to, table, &error);
    if (!error.isEmpty()) return error;
    QSqlQuery src(from);
    src.setForwardOnly(true);
    if (!src.exec(QStringLiteral("SELECT * FROM ") + table)) return errorOf(src);
    const QSqlRecord header = src.record();
    QStringList cols;
    QVector<bool> isDate;
    for (int i = 0; i < header.count(); ++i) {
        const QString c = header.fieldName(i);
        if (!kinds.contains(c.toLower())) {
            // A setting column the site added when it first needed it.
            const OptionalColumn* optional = findOptionalColumn(table, c);
            if (!optional)
                return QStringLiteral("column %1.%2 of the file has no place in the server table").arg(table, c);
            if (!exec(to, addColumnStatement(*optional), {}, &error)) return error;
            kinds.insert(c.toLower(), optional->text ? QStringLiteral("varchar") : QStringLiteral("smallint"));
        }
        cols << c;
        const QString k = kinds.value(c.toLower());
        isDate << (k.startsWith(QStringLiteral("date")) || k.startsWith(QStringLiteral("timestamp")));
    }
    // Many rows per statement: one round trip per batch instead of per row.
    constexpr int kBatch = 200;
    QString rowMarks = QStringLiteral("(") + QStringList(cols.size(), QStringLiteral("?")).join(u',') + u')';
    QVariantList values;
    int inBatch = 0;
    // Sends the rows gathered so far and empties the buffers. With 450 rows it sends 200, 200 and,
    // after the loop, the last 50; with no rows it does nothing. Two rows of three columns make
    // VALUES (?,?,?),(?,?,?).
    auto flush = [&]() -> bool {
        if (inBatch == 0) return true;
        QStringList rows(inBatch, rowMarks);
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, cols.join(u','), rows.join(u','));
        const bool ok = exec(to, sql, values, &error);
        values.clear();
        inBatch = 0;
        return ok;
    };
    *copied = 0;
    while (src.next()) {
        for (int i = 0; i < cols.size(); ++i) {
            QVariant v = src.value(i);
            if (isDate[i] && !v.isNull() && v.toString().trimmed().isEmpty()) v = QVariant();
            values << v;
        }
        ++inBatch;
        ++*copied;
        if (inBatch == kBatch && !flush()) return error;
    }
    // next() returns false at the end of the rows and also on a read error. Without this check a
    // file that fails halfway would pass as a shorter table.
    if (src.lastError().isValid()) return errorOf(src);
    if (!flush()) return error;
    return {};
}
}  // namespace

// An empty error in the result means success; the report then has a line for each table copied and
// for the highest ticket of weight and Tempweight.
MigrationResult migrateToServer(const QString& sqliteFile, const QString& conStr) {
    MigrationResult r;
    const QString srcName = nextName("migrate-src"), dstName = nextName("migrate-dst");
    ToolConnection srcHolder(srcName), dstHolder(dstName);
    {
        QSqlDatabase src = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), srcName);
        // Read-only, so a mistyped path fails to open instead of creating an empty file.
        src.setDatabaseName(sqliteFileUri(sqliteFile, true));
        src.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!src.open() || !hasTable(src, QStringLiteral("weight"))) {
            r.error = QStringLiteral("%1 is not a weighbridge database").arg(sqliteFile);
            return r;
        }
    }
    QSqlDatabase src = srcHolder.db();
    QSqlDatabase dst;
    try {
        dst = Database::connectServer(conStr, dstName);
    } catch (const DbError& e) {
        r.error = e.message();
        return r;
    }
    QString error;
    const bool schemaThere = hasTable(dst, QStringLiteral("weight"));
    // Tables alone do not stop the migration, since a freshly made database has them too; a row in
    // one of these five does. Missing ones are skipped, as an existing database may lack the later
    // tables.
    if (schemaThere) {
        for (const char* t : {"weight", "Tempweight", "Fixedweight", "weighlog", "sealcounters"}) {
            if (!hasTable(dst, QLatin1String(t))) continue;
            const QVariant n = scalarOf(dst, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t)), &error);
            if (!error.isEmpty()) {
                r.error = error;
                return r;
            }
            if (n.toLongLong() > 0) {
                r.error = QStringLiteral("refusing to write: the server database already holds %1 rows in %2")
                              .arg(n.toLongLong())
                              .arg(QLatin1String(t));
                return r;
            }
        }
    }
    bool ok = exec(dst, QStringLiteral("BEGIN"), {}, &error);
    // Nobody may number a ticket while the tickets move in.
    if (ok) ok = exec(dst, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(0x57420000LL + 1), {}, &error);
    if (ok && !schemaThere)
        for (const QString& st : splitStatements(QString::fromUtf8(deliveredServerSchema())))
            if (ok) ok = exec(dst, st, {}, &error);
    if (ok && !hasTable(dst, QStringLiteral("weighlog")))
        for (const QString& st : weighLogSchema(true))
            if (ok) ok = exec(dst, st, {}, &error);
    // These checks see tables created earlier in the same transaction. weighLogSchema already
    // makes sealcounters, so this list runs only where weighlog existed without it.
    if (ok && !hasTable(dst, QStringLiteral("sealcounters")))
        for (const QString& st : sealCountersSchema(true))
            if (ok) ok = exec(dst, st, {}, &error);
    if (ok && !hasTable(dst, QStringLiteral("devices")))
        for (const QString& st : devicesSchema(true))
            if (ok) ok = exec(dst, st, {}, &error);
    if (ok && !hasTable(dst, QStringLiteral("flags")))
        for (const QString& st : supervisionSchema(true))
            if (ok) ok = exec(dst, st, {}, &error);
    // A database made by weighbridge-initdb holds its first account and
    // settings: the file's own replace them.
    for (const QString& t : allTables())
        if (ok && schemaThere && hasTable(dst, t)) ok = exec(dst, QStringLiteral("DELETE FROM ") + t, {}, &error);
    // Tables the file lacks are skipped. The record tables were not emptied above, and their
    // triggers on the server let inserts through.
    for (const QString& t : allTables() + recordTables()) {
        if (!ok) break;
        if (!hasTable(src, t)) continue;
        qint64 n = 0;
        error = copyTable(src, dst, t, &n);
        ok = error.isEmpty();
        if (ok) r.report << QStringLiteral("%1: %2 rows").arg(t).arg(n);
        else error = t + QStringLiteral(": ") + error;
    }
    // Rows copied with explicit ids do not move the generator, which could then hand out an id
    // already taken. The false argument makes the given number the next one: ids up to 41 give 42,
    // and an empty table gives 1.
    for (const QString& t : identityTables())
        if (ok && hasTable(dst, t))
            ok = exec(dst,
                      QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                     "coalesce((SELECT max(ID) FROM %1), 0) + 1, false)")
                          .arg(t.toLower()),
                      {}, &error);
    if (ok) ok = exec(dst, QStringLiteral("COMMIT"), {}, &error);
    // The report is emptied because the rows it counts were rolled back.
    if (!ok) {
        QSqlQuery(dst).exec(QStringLiteral("ROLLBACK"));
        r.error = error;
        r.report.clear();
        return r;
    }
    // Verified after the commit, from what the server now holds.
    for (const QString& t : allTables() + recordTables()) {
        if (!hasTable(src, t)) continue;
        // A mismatch from here on is only reported, not undone: error can be set while the rows
        // are already committed, and a new run would then refuse if tickets arrived.
        const QVariant a = scalarOf(src, QStringLiteral("SELECT count(*) FROM ") + t, &error);
        const QVariant b = scalarOf(dst, QStringLiteral("SELECT count(*) FROM ") + t, &error);
        if (!error.isEmpty() || a.toLongLong() != b.toLongLong()) {
            r.error = QStringLiteral("verification failed: %1 holds %2 rows in the file and %3 on the server %4")
                          .arg(t)
                          .arg(a.toLongLong())
                          .arg(b.toLongLong())
                          .arg(error);
            return r;
        }
    }
    // Equal counts do not prove equal tickets, so the highest number is compared as well; coalesce
    // makes it 0 for an empty table.
    for (const char* t : {"weight", "Tempweight"}) {
        const QString sql = QStringLiteral("SELECT coalesce(max(ID), 0) FROM %1").arg(QLatin1String(t));
        const QVariant a = scalarOf(src, sql, &error), b = scalarOf(dst, sql, &error);
        if (!error.isEmpty() || a.toLongLong() != b.toLongLong()) {
            r.error = QStringLiteral("verification failed: the highest ticket of %1 is %2 in the file and %3 on the server %4")
                          .arg(QLatin1String(t))
                          .arg(a.toLongLong())
                          .arg(b.toLongLong())
                          .arg(error);
            return r;
        }
        r.report << QStringLiteral("%1: highest ticket %2").arg(QLatin1String(t)).arg(a.toLongLong());
    }
    return r;
}

}  // namespace wb
