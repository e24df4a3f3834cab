#pragma once
#include "data/database.h"

#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace wb::test {

// A fresh delivered database, opened through the application's own
// connection code: an SQLite file (db/schema.sql) in a temporary folder, or,
// when WB_TEST_ENGINE=postgres, a new database (db/schema-postgres.sql) on the
// server that WB_TEST_PG names (a connection string with rights to create
// databases), dropped again at the end. The temporary folder exists either way.
class TestDb {
public:
    explicit TestDb(const QString& adminName = QStringLiteral("admin"),
                    const QString& adminPassword = QStringLiteral("secret"));
    ~TestDb();
    // Whether this run tests the server engine.
    static bool onServer();
    // The connection string of this database, as settings.ini gives it.
    const QString& conStr() const { return conStr_; }
    Database& db() { return *db_; }
    Database* operator->() { return db_.get(); }
    const QString& dir() const { return dirPath_; }
    const QString& file() const { return file_; }
    // Writes settings.ini beside the database so the start-up code finds it.
    void writeSettingsIni(const QString& body) const;
    // A program folder that prints: settings.ini naming this database and
    // sending reports to PDF files in "out", and the delivered layouts.
    void installPdfReports() const;
    // Inserts a weighing record into weight/Tempweight/Fixedweight; unnamed
    // columns keep their defaults.
    void addWeighing(const QString& table, int id, const QVariantMap& columns = {});
    // A trigger that makes every `event` ("BEFORE DELETE", "BEFORE INSERT")
    // on `table` fail with `message`, as a failing disk would; and its removal.
    void addFailingTrigger(const QString& name, const QString& event, const QString& table, const QString& message);
    void dropTrigger(const QString& name, const QString& table);
    // A second connection to the same database, as another station has.
    std::unique_ptr<Database> openAnother() const;
    // Closes the connection (e.g. to reopen through start-up).
    void closeConnection() { db_.reset(); }
    // Every row of every table but those named, as text in a stable order:
    // equal before and after means nothing was written.
    QString snapshot(const QStringList& except = {});

private:
    QTemporaryDir tmp_;
    QString dirPath_;
    QString file_;  // empty on the server
    QString conStr_;
    QString serverDb_;
    std::unique_ptr<Database> db_;
};

// An empty database on the test server (no tables), dropped at the end.
class ServerScratch {
public:
    ServerScratch();
    ~ServerScratch();
    const QString& conStr() const { return conStr_; }

private:
    QString name_;
    QString conStr_;
};

}  // namespace wb::test
