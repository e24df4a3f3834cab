#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>
#include <stdexcept>

namespace wb {

class BackgroundCheck;
class RecordSet;

// An engine error; message() is the engine's own description (or ours, in Arabic).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The one connection of the run. Statements take operator input as bound
// parameters; table, column and view names match regardless of case.
class Database {
public:
    enum class Engine { Sqlite, Postgres };

    // Opens the connection described by our "key=value;" string. A relative
    // SQLite path is taken from baseDir. Throws DbError with an Arabic message.
    static std::unique_ptr<Database> open(const QString& conStr, const QString& baseDir);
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
    // A forward-only, active query. Throws DbError on failure.
    QSqlQuery query(const QString& sql, const QVariantList& params = {});
    // First column of the first row; invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // A record set from a table name or a SELECT statement.
    RecordSet openRecordSet(const QString& tableOrSelect, const QVariantList& params = {});

    // Runs f inside one transaction: committed when f returns, rolled back
    // when it throws (the exception goes on to the caller).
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
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return depth_ > 0; }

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

private:
    Database(QString name, Engine engine, QString databaseName);
    QString name_;
    Engine engine_;
    QString databaseName_;
    int depth_ = 0;
    std::unique_ptr<BackgroundCheck> backgroundCheck_;  // a large file's full check, after start-up
};

}  // namespace wb
