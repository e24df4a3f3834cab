#pragma once
#include <QString>
#include <QStringList>

namespace wb {

// What the first-run set-up asks: where the database is (a new SQLite file
// with its level-3 account, an existing file, or a PostgreSQL server) and
// which serial device the scale indicator is on.
struct FirstRunAnswers {
    enum class Database { NewFile, ExistingFile, Server };
    Database database = Database::NewFile;
    QString file;  // new or existing SQLite file
    QString adminName;
    QString adminPassword;
    QString adminPassword2;
    QString host;
    QString port = QStringLiteral("5432");
    QString serverDatabase;
    QString user;
    QString serverPassword;
    QString device;  // serial device path of the indicator
};

// The set-up of a program folder that has no settings.ini yet: checks every
// answer, and only when all are right creates the database (if new), then
// writes dbpassword (owner only) and settings.ini beside the executable.
// Nothing is written before that last step, and a failure in it takes back
// what it had written. Messages are Arabic sentences for the operator.
class FirstRunSetup {
public:
    explicit FirstRunSetup(QString appDir);

    // Whether the folder still needs the set-up: no settings.ini, or one
    // without a connection string (as the package delivers it).
    static bool needed(const QString& appDir);
    // Where a new database goes by default: /var/lib/weighbridge when the
    // package made it, else beside the executable.
    static QString defaultDatabaseFile(const QString& appDir);
    // Serial devices present on this machine (device paths).
    static QStringList serialDevices();

    // Each check returns "" when the answers are right, else why not.
    QString checkFolder() const;
    QString checkDatabase(const FirstRunAnswers& a) const;
    QString checkDevice(const FirstRunAnswers& a) const;
    // Opens the server (or the existing file) with the program's own
    // connection code and closes it again; "" when it opened.
    QString testConnection(const FirstRunAnswers& a) const;

    // Every check, then the writes; "" on success.
    QString finish(const FirstRunAnswers& a);

    // The connection string settings.ini gets, with the token DBPassword
    // where the server password goes.
    static QString connectionString(const FirstRunAnswers& a);
    QString settingsText(const FirstRunAnswers& a) const;

private:
    QString appDir_;
};

}  // namespace wb
