#pragma once
#include "data/database.h"

#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace wb::test {

// A fresh delivered database (db/schema.sql) in a temporary folder, opened
// through the application's own connection code.
class TestDb {
public:
    explicit TestDb(const QString& adminName = QStringLiteral("admin"),
                    const QString& adminPassword = QStringLiteral("secret"));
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
    // Closes the connection (e.g. to reopen through start-up).
    void closeConnection() { db_.reset(); }

private:
    QTemporaryDir tmp_;
    QString dirPath_;
    QString file_;
    std::unique_ptr<Database> db_;
};

}  // namespace wb::test
