#pragma once
#include "common/failure.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace wb {

class BackgroundCheck;
class RecordSet;

// An engine error; message() is the engine's own description (or ours, in Arabic).
class DbError : public Failure {
public:
    using Failure::Failure;
};

// The server connection went away (server restarted, network cut). The
// operation's transaction is gone with it; the next operation reconnects.
class ConnectionLost : public DbError {
public:
    using DbError::DbError;
};

// The one connection of the run. Statements take operator input as bound
// parameters; table, column and view names match regardless of case.
class Database {
public:
    enum class Engine { Sqlite, Postgres };

    // Opens the connection described by our "key=value;" string. A relative
    // SQLite path is taken from baseDir. Throws DbError with an Arabic message.
    static std::unique_ptr<Database> open(const QString& conStr, const QString& baseDir);
    // A server connection of its own under `name` (QSqlDatabase), opened, for
    // tools that work before our tables exist. Throws DbError.
    static QSqlDatabase connectServer(const QString& conStr, const QString& name);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QSqlDatabase handle() const { return QSqlDatabase::database(name_, false); }
    const QString& connectionName() const { return name_; }
    Engine engine() const { return engine_; }
    // The file (SQLite) or database name (server) in use.
    const QString& databaseName() const { return databaseName_; }

    // A statement with no result expected. Throws DbError on failure.
    void execute(const QString& sql, const QVariantList& params = {});
    // Number of rows the statement changed.
    int executeCount(const QString& sql, const QVariantList& params = {});
    // An INSERT (UPDATE) of one row; returns the row's engine key (SQLite
    // rowid, server ctid) so the row can be read back and edited.
    QVariant insertRow(const QString& sql, const QVariantList& params = {});
    QVariant updateRow(const QString& sql, const QVariantList& params = {});
    // The engine's row key column: rowid or ctid.
    QString rowKey() const;
    // A forward-only, active query. Throws DbError on failure.
    QSqlQuery query(const QString& sql, const QVariantList& params = {});
    // First column of the first row (dates and times as readable() gives
    // them); invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // A record set from a table name or a SELECT statement.
    RecordSet openRecordSet(const QString& tableOrSelect, const QVariantList& params = {});

    // Runs f inside one transaction: committed when f returns, rolled back
    // when it throws (the exception goes on to the caller). Called inside
    // another transaction it is a savepoint: a failure caught by the caller
    // undoes only its own writes. Whatever fails at whatever depth (a step,
    // the savepoint's release, the commit), the level is always closed: an
    // outer level that cannot keep going is rolled back whole, once, and the
    // connection is left outside any transaction.
    template <class F>
    void transaction(F&& f) {
        begin();
        try {
            f();
        } catch (...) {
            rollback();
            throw;
        }
        commit();
    }
    // The outermost begin takes the write lock at once (SQLite: BEGIN
    // IMMEDIATE), so a writer waits its turn within the busy timeout instead
    // of failing after it has read. Nested begins are savepoints.
    void begin();
    // Closes the innermost level, success or failure; throws when the level
    // (and with it the whole transaction) could not be kept.
    void commit();
    // Undoes the innermost level only; never throws. Once a level cannot be
    // undone alone, the whole transaction is doomed and goes at the outermost.
    void rollback() noexcept;
    bool inTransaction() const { return depth_ > 0; }

    // Station-wide locks for what several stations sharing one database must
    // do one at a time. Taken inside a transaction and held until its end
    // (server: a transaction-scoped advisory lock; SQLite: the write lock
    // that BEGIN IMMEDIATE already holds).
    enum class Lock { Numbering = 1, SavedQueries = 2 };
    void lock(Lock which);
    int transactionDepth() const { return depth_; }

    // Dates and times are stored as text in one canonical form on SQLite,
    // whatever the caller binds: "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd",
    // "HH:mm:ss". Other values pass unchanged.
    QVariant bindable(const QVariant& v) const;
    // A value as read, in the form SQLite gives: the server's dates and
    // times become the canonical texts above, so both engines read alike.
    QVariant readable(const QVariant& v) const;
    static QString canonicalDateTime(const QDateTime& t);
    static QString canonicalDate(const QDate& d);
    static QString canonicalTime(const QTime& t);
    // The date of a stored date or date-time value (as readable() gives it,
    // or as the driver does); invalid for anything else.
    static QDate storedDate(const QVariant& v);

    // A date-time literal for the engine in use, for saved-query definitions
    // where no parameters exist.
    QString dateTimeLiteral(const QDateTime& t) const;
    // Text as a quoted literal, apostrophes doubled.
    static QString quoteText(const QString& s);
    // Whether s is a plain table, view or column name, safe to place in a statement.
    static bool isPlainName(const QString& s);

    // Whether a table or view of that name exists (name compared without case).
    bool hasTable(const QString& name) const;
    bool hasView(const QString& name) const;
    // Whether rows of that name have an engine row key: false for a view on
    // the server (its rows have no ctid). Remembered per name.
    bool hasRowKey(const QString& name);

    // Whether the last failure lost the server connection; the next
    // operation outside a transaction opens it again.
    bool connectionLost() const { return lost_; }
    // Whether the engine itself holds a transaction open on this connection
    // (whatever our bookkeeping says).
    bool engineInTransaction() const;

    // Tests only: a statement for which the hook returns true (given the SQL
    // about to be sent, savepoints and COMMIT included; never a rollback) is
    // replaced by one the engine refuses, so it fails as a real one would.
    using FaultHook = std::function<bool(const QString& sql)>;
    void setFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }

private:
    Database(QString name, Engine engine, QString databaseName);
    void control(const QString& sql);
    QSqlQuery run(const QString& sql, const QVariantList& params, bool forwardOnly, bool retryable);
    [[noreturn]] void fail(const QSqlError& e, bool committing = false);
    bool serverGone() const;
    void ensureConnected();
    void reopen();
    // At the outermost level: make sure the engine holds no transaction;
    // when even ROLLBACK cannot end it, the connection is dropped and
    // opened again by the next operation.
    void settle() noexcept;
    void endOutermost() noexcept;
    QString injected(const QString& sql) const;
    [[noreturn]] void throwDoomed();
    FaultHook faultHook_;
    QHash<QString, bool> rowKeyKnown_;
    bool lost_ = false;     // the server connection is gone; reopened by the next operation
    bool aborted_ = false;  // a server statement failed inside the open transaction
    void bindAll(QSqlQuery& q, const QVariantList& params) const;
    QString name_;
    Engine engine_;
    QString databaseName_;
    int depth_ = 0;
    std::unique_ptr<BackgroundCheck> backgroundCheck_;  // a large file's full check, after start-up
    bool doomed_ = false;  // a level could not be closed alone: the whole transaction must go
};

}  // namespace wb
