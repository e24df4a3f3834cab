#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace wb {

class Database;

// Copies of the SQLite database taken while it is in use, named
// "weighbridge-backup-yyyyMMdd-HHmmss.db" in a folder of their own.
namespace backup {
QString fileName(const QDateTime& at);
// The time in one of our own backup names; invalid for any other file.
QDateTime timeOf(const QString& fileName);
}  // namespace backup

// Held while a copy is made in a backup folder (one copy at a time in it, on
// any station): whatever a killed copy left there ("….part",
// "….part-journal") is removed first, so it never stands in the way. Throws
// Failure with an Arabic message when the folder cannot be made or another
// copy is being made in it.
class BackupFolderLock {
public:
    explicit BackupFolderLock(const QString& dir);
    ~BackupFolderLock();
    BackupFolderLock(const BackupFolderLock&) = delete;
    BackupFolderLock& operator=(const BackupFolderLock&) = delete;

private:
    int fd_ = -1;
};

// Copies the open database into dir with SQLite's online backup (other
// stations may go on saving), checks the copy with integrity_check and only
// then gives it its final name. The copy and its journal get what the folder
// decides (common/sharedfiles.h): the site's group, or their owner only. Returns the copy's path; throws Failure with an Arabic
// message (and leaves no partial copy) when anything fails.
QString backupDatabase(Database& db, const QString& dir, const QDateTime& now);
// The same copy of the database file at sourcePath, read through a connection
// of its own, so that it may run on a worker thread while the program goes on
// with its connection (with a large file the copy and its check take seconds).
QString backupDatabaseFile(const QString& sourcePath, const QString& dir, const QDateTime& now);
// The file behind the program's SQLite connection ("" when there is none).
QString databaseFilePath(Database& db);
// That file, when a copy of it may be taken now (an SQLite database, no save
// under way); throws Failure with an Arabic message otherwise.
QString backupSource(Database& db);

// Removes our own backup files in dir taken more than keepDays days before
// now; any other file stays. Returns the names removed.
QStringList pruneBackups(const QString& dir, int keepDays, const QDateTime& now);

// Puts the backup copy at `backup` in place of the database file `target`
// (a target made here is readable by its owner only; an existing one keeps
// its permissions).
// Refuses when the copy fails integrity_check, when target is open (another
// connection prevents an exclusive lock, held during the whole restore), or
// when target was changed after the copy was taken unless `force`. Returns
// an empty text on success, else why not.
QString restoreBackup(const QString& backup, const QString& target, bool force);

// Whether the SQLite file at path passes PRAGMA integrity_check; why not in *why.
bool integrityOk(const QString& path, QString* why = nullptr);

}  // namespace wb
