/*
 * Takes, checks, restores and prunes copies of the SQLite database file, using SQLite's backup API
 * on raw connections. A copy goes from backupSource, which finds the file, to backupDatabaseFile,
 * which holds a BackupFolderLock, fills a ".part" file, runs integrityOk on it and only then
 * renames it. restoreBackup runs the other way: it judges the copy first, locks the target,
 * overwrites it and checks the result. The time in a copy's name links the parts, since restoring
 * compares it with the target's last change and pruning measures age by it. Copying reports
 * failure by throwing, restoring by returning a text.
 */
#include "data/backup.h"

#include "data/database.h"
#include "data/dbfilecheck.h"
#include "common/sharedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <limits>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wb {

namespace {
// timeOf spells this prefix out again in its pattern, so the two must change together, or pruning
// stops recognising the copies.
const QString kPrefix = QStringLiteral("weighbridge-backup-");
const QString kStamp = QStringLiteral("yyyyMMdd-HHmmss");

// The driver hands out a QVariant holding the pointer itself, so constData() is the address of a
// sqlite3* and is read through once. The type name is compared first because another driver's
// handle would be read as the wrong type. The connection stays the driver's and must not be closed
// by the caller.
sqlite3* nativeHandle(Database& db) {
    const QVariant v = db.handle().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Call it before closing h, whose last message it reads. rc matters only when there is no handle,
// as when SQLite could not allocate one.
QString sqliteError(sqlite3* h, int rc) {
    return QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
}
}  // namespace

BackupFolderLock::BackupFolderLock(const QString& dir) {
    if (dir.trimmed().isEmpty() || !makeFolder(dir))
        throw Failure(QStringLiteral("مجلد النسخ الاحتياطية غير موجود ولا يمكن إنشاؤه:\n%1").arg(dir));
    // An empty file, only ever locked: any station's user may open it.
    const QString path = QDir(dir).filePath(QStringLiteral(".weighbridge-backup.lock"));
    fd_ = ::open(QFile::encodeName(path).constData(), O_CREAT | O_RDONLY | O_CLOEXEC, 0644);
    if (fd_ >= 0) shareIfOurs(path, FileUse::Data);
    if (fd_ < 0)
        throw Failure(QStringLiteral("تعذر استخدام مجلد النسخ الاحتياطية:\n%1\n%2")
                          .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    // LOCK_NB makes a second copy fail at once instead of waiting. The descriptor is closed by
    // hand here because the destructor does not run for an object whose constructor throws.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        throw Failure(QStringLiteral("تؤخذ الآن نسخة احتياطية اخرى فى نفس المجلد (ربما من جهاز آخر)، اعد المحاولة بعد انتهائها"));
    }
    // With the folder held, any copy in progress there is a left-over.
    QDir d(dir);
    const QStringList parts =
        d.entryList({kPrefix + QStringLiteral("*.part"), kPrefix + QStringLiteral("*.part-journal")}, QDir::Files | QDir::Hidden);
    for (const QString& name : parts) QFile::remove(d.filePath(name));
}

BackupFolderLock::~BackupFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

// 2024-05-31 10:05:00 gives weighbridge-backup-20240531-100500.db. Two copies within one second
// get the same name.
QString backup::fileName(const QDateTime& at) { return kPrefix + at.toString(kStamp) + QStringLiteral(".db"); }

// The pattern is anchored at both ends, so a ".db.part" file has no time. Digits that form no real
// date, such as month 13, match the pattern but still come back invalid from fromString.
QDateTime backup::timeOf(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^weighbridge-backup-(\\d{8}-\\d{6})\\.db$"));
    const auto m = re.match(name);
    if (!m.hasMatch()) return {};
    return QDateTime::fromString(m.captured(1), kStamp);
}

bool integrityOk(const QString& path, QString* why) {
    sqlite3* h = nullptr;
    const QByteArray p = QFile::encodeName(path);
    int rc = sqlite3_open_v2(p.constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    QString result;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else
            result = sqliteError(h, rc);
        // The statement must go before the connection: sqlite3_close refuses while one is still
        // open. Finalizing null, after a failed prepare, does nothing.
        sqlite3_finalize(st);
    } else {
        result = sqliteError(h, rc);
    }
    sqlite3_close(h);
    if (why) *why = result;
    // An intact database answers with the single row "ok"; otherwise the first row describes a
    // problem. Only that row is read, and *why receives it in both cases.
    return result == u"ok";
}

QString databaseFilePath(Database& db) {
    sqlite3* h = nativeHandle(db);
    const char* f = h ? sqlite3_db_filename(h, "main") : nullptr;
    return f ? QFile::decodeName(f) : QString();
}

// This part uses the program's own connection, so it belongs on that connection's thread;
// backupDatabaseFile needs only the path returned here. An open transaction is refused because
// another connection would not see its unsaved rows.
QString backupSource(Database& db) {
    if (db.engine() != Database::Engine::Sqlite)
        throw Failure(QStringLiteral("النسخ الاحتياطي بهذه الطريقة لقاعدة بيانات SQLite فقط"));
    if (db.inTransaction()) throw Failure(QStringLiteral("لا يمكن أخذ نسخة احتياطية أثناء حفظ لم يكتمل"));
    const QString source = databaseFilePath(db);
    if (source.isEmpty()) throw Failure(QStringLiteral("تعذر الوصول إلى قاعدة البيانات لأخذ نسخة احتياطية"));
    return source;
}

QString backupDatabase(Database& db, const QString& dir, const QDateTime& now) {
    return backupDatabaseFile(backupSource(db), dir, now);
}

QString backupDatabaseFile(const QString& sourcePath, const QString& dir, const QDateTime& now) {
    const BackupFolderLock held(dir);
    // A connection of its own: the copy may run on another thread while the
    // program's connection goes on saving. Never created: the file must exist.
    sqlite3* src = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // The message is copied out before the close that frees it. The handle may exist even
        // though opening failed, so it is closed here too.
        const QString why = sqliteError(src, SQLITE_CANTOPEN);
        sqlite3_close(src);
        throw Failure(QStringLiteral("تعذر فتح قاعدة البيانات لأخذ نسخة احتياطية:\n%1").arg(why));
    }
    // Waits up to five seconds for another connection's lock before SQLite answers SQLITE_BUSY.
    sqlite3_busy_timeout(src, 5000);
    // Closes the source on every later exit, the throws included. Being declared after the folder
    // lock, it is destroyed before that lock is released.
    struct CloseSource {
        sqlite3* h;
        ~CloseSource() { sqlite3_close(h); }
    } closeSource{src};

    const QString final = QDir(dir).filePath(backup::fileName(now));
    // Until renamed, the copy does not end in ".db", so pruneBackups passes over it, and the next
    // BackupFolderLock clears it away if this process dies.
    const QString part = final + QStringLiteral(".part");
    // The folder's access before a page is in it; SQLite gives its journal the same permissions.
    if (!createNewFile(part, FileUse::Data))
        throw Failure(QStringLiteral("لم يتم أخذ النسخة الاحتياطية في المجلد %1:\n%2")
                          .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(part).constData(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    QString error;
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", src, "main");
        if (!b) {
            error = sqliteError(dest, rc);
        } else {
            // All pages in one step: a consistent snapshot of what was committed when it began.
            do {
                // With -1 the step copies all remaining pages and ends in SQLITE_DONE. BUSY and
                // LOCKED are not final: the same backup object can be stepped again after the
                // short pause. Any other error leaves the loop.
                rc = sqlite3_backup_step(b, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE) error = sqliteError(dest, rc);
            // A copy is one standalone file: no write-ahead log beside it.
            else if (sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
                error = sqliteError(dest, SQLITE_ERROR);
        }
    } else {
        error = sqliteError(dest, rc);
    }
    // Closed before the check and the rename, so that both work on a finished file.
    sqlite3_close(dest);
    QString why;
    if (error.isEmpty() && !integrityOk(part, &why)) error = QStringLiteral("فحص النسخة لم ينجح: ") + why;
    if (error.isEmpty()) {
        // QFile::rename does not overwrite, so a copy with the same second in its name has to go
        // first. This is reached only once the new copy has passed its check.
        QFile::remove(final);
        if (!QFile::rename(part, final)) error = QStringLiteral("تعذرت تسمية النسخة");
    }
    if (!error.isEmpty()) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        throw Failure(QStringLiteral("لم يتم أخذ النسخة الاحتياطية في المجلد %1:\n%2").arg(dir, error));
    }
    return final;
}

QString restoreBackup(const QString& backupPath, const QString& target, bool force) {
    QString why;
    if (!QFileInfo(backupPath).isFile()) return QStringLiteral("no such backup file: ") + backupPath;
    // Our own tables and intact, checked whole: any other SQLite file would
    // replace the site's database with something it cannot weigh with.
    if (const FileCheck c = checkDatabaseFile(backupPath, std::numeric_limits<qint64>::max()); !c.error.isEmpty())
        return QStringLiteral("the backup is not a usable weighbridge database: ") + c.error;
    const QFileInfo t(target);
    // force skips only this comparison of times; the check of the copy above and the exclusive
    // lock below still apply.
    if (t.exists() && !force) {
        // The name's time is preferred because copying the file elsewhere can change its
        // modification time, which serves only for a renamed copy.
        QDateTime taken = backup::timeOf(QFileInfo(backupPath).fileName());
        if (!taken.isValid()) taken = QFileInfo(backupPath).lastModified();
        QDateTime changed = t.lastModified();
        const QFileInfo wal(target + QStringLiteral("-wal"));
        // Committed work may still sit in the write-ahead log while the main file looks old. With
        // the main file at 09:00, the log at 11:30 and the copy at 10:00, the change counts as
        // 11:30 and the restore is refused.
        if (wal.exists() && wal.size() > 0 && wal.lastModified() > changed) changed = wal.lastModified();
        if (changed > taken)
            return QStringLiteral("the database was changed (%1) after the backup was taken (%2); use --force to "
                                  "replace it anyway")
                .arg(changed.toString(Qt::ISODate), taken.toString(Qt::ISODate));
    }
    sqlite3* dest = nullptr;
    sqlite3* src = nullptr;
    QString error;
    // A database made here is the site's tickets: its folder's access from the start.
    const bool made = !t.exists() && !t.isSymLink();
    // A link pointing nowhere is not counted as made here: nothing is created through it, and the
    // open below, which lacks the create flag, fails instead.
    if (made && !createNewFile(target, FileUse::Data))
        return QStringLiteral("cannot create %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    // An exclusive lock, kept to the end: no program may have the database open meanwhile.
    if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    // The locking mode alone takes no lock; the first transaction does, and in exclusive mode
    // COMMIT keeps it. A BUSY answer here therefore means another connection is using the
    // database.
    if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master; COMMIT",
                                           nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        error = QStringLiteral("the database is open in a program; close every weighbridge program first");
    else if (rc != SQLITE_OK)
        error = sqliteError(dest, rc);
    // From here each step runs only while error is empty, so the first failure is the one reported
    // and both connections still reach their close.
    if (error.isEmpty()) rc = sqlite3_open_v2(QFile::encodeName(backupPath).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (error.isEmpty() && rc != SQLITE_OK) error = sqliteError(src, rc);
    if (error.isEmpty()) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", src, "main");
        if (!b) {
            error = sqliteError(dest, SQLITE_ERROR);
        } else {
            // No retry as in backupDatabaseFile: the target is already locked, so anything but
            // SQLITE_DONE is a failure, and finishing the backup then rolls the target back.
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE) error = sqliteError(dest, rc);
        }
    }
    // Both are closed before the check, because the exclusive lock would keep out the connection
    // integrityOk opens.
    sqlite3_close(src);
    sqlite3_close(dest);
    if (error.isEmpty() && !integrityOk(target, &why)) error = QStringLiteral("the restored database fails its check: ") + why;
    // Only a file created by this call is deleted; a database that was there before is left in
    // place.
    if (!error.isEmpty() && made)
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(target + QLatin1String(suffix));
    return error;
}

QStringList pruneBackups(const QString& dir, int keepDays, const QDateTime& now) {
    QStringList removed;
    if (keepDays <= 0) return removed;
    // With keepDays 30 and now 2024-07-01 12:00:00 the limit is 2024-06-01 12:00:00: a copy
    // stamped 20240601-115959 goes, one stamped 20240601-120000 stays. Zero or fewer days switches
    // pruning off.
    const QDateTime limit = now.addDays(-keepDays);
    const QStringList names = QDir(dir).entryList({kPrefix + QStringLiteral("*.db")}, QDir::Files);
    for (const QString& name : names) {
        const QDateTime at = backup::timeOf(name);
        // Files that match the wildcard but carry no valid time are kept, and a file that could
        // not be deleted is not listed.
        if (at.isValid() && at < limit && QFile::remove(QDir(dir).filePath(name))) removed << name;
    }
    return removed;
}

}  // namespace wb
