#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <thread>

class QSqlDatabase;
struct sqlite3;

namespace wb {

// Up to this many pages (8 MiB, about 30,000 tickets) the full integrity check
// runs before the database is accepted: at most about 0.25 s with an empty
// page cache (bench/RESULTS.md). A larger file gets the header, the schema and
// the smaller tables checked first and the full check in the background.
constexpr qint64 kFullCheckPages = 2048;

// The engine's own handle of an open SQLite connection; null for any other.
sqlite3* rawHandle(const QSqlDatabase& db);

// An existing SQLite file as a URI that never creates it.
QString sqliteFileUri(const QString& path, bool readOnly);

struct FileCheck {
    QString error;         // for the operator, in Arabic; empty when accepted
    bool complete = true;  // false: the big completed-tickets table is left to the background check
};

// Whether path holds an intact database of ours, decided without writing a
// byte to it: the file's header, then, on a read-only connection, our tables
// and the engine's integrity check.
FileCheck checkDatabaseFile(const QString& path, qint64 fullCheckPages = kFullCheckPages);

// Why the open connection cannot save, in Arabic, or "" when it can. Reads
// the schema first: only then does the engine know a file it must not write.
QString readOnlyReason(const QSqlDatabase& db, const QString& path);

// Where damage found by a background check is reported; the application
// shows it to the operator. Without one it goes to the log.
void setDamageWarningHandler(std::function<void(const QString&)> handler);

// The full integrity check on its own read-only connection in a worker
// thread. Damage goes to the handler above, on the main thread.
class BackgroundCheck {
public:
    explicit BackgroundCheck(const QString& path);
    ~BackgroundCheck();  // stops the check where the engine allows, then waits
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    // Waits for the end: the Arabic warning, or "" when the file is intact.
    QString result();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace wb
