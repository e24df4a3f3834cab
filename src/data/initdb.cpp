#include "data/schema.h"
#include "data/initdb.h"

#include "data/passwordhash.h"
#include "common/sharedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb {

namespace {
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString refusing(const QString& path) { return QStringLiteral("refusing to overwrite existing file %1").arg(path); }

// Runs every statement of sql in order. The engine's own parser finds where
// each ends, so ";" or "--" inside quotes, comments and trigger bodies are
// taken as SQLite takes them. params bind to the first statement.
QString run(sqlite3* h, const QByteArray& sql, const QStringList& params = {}) {
    const char* p = sql.constData();
    const char* const end = p + sql.size();
    while (p < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = end;
        int rc = sqlite3_prepare_v2(h, p, int(end - p), &st, &tail);
        if (rc == SQLITE_OK && st) {
            for (int i = 0; i < params.size(); ++i) {
                if (params[i].isNull()) {
                    sqlite3_bind_null(st, i + 1);
                } else {
                    const QByteArray v = params[i].toUtf8();
                    sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                }
            }
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            const QString where = st ? QString::fromUtf8(sqlite3_sql(st))
                                     : QString::fromUtf8(p, int(qMin<qptrdiff>(end - p, 200)));
            const QString msg = QString::fromUtf8(sqlite3_errmsg(h)) + QStringLiteral(" in: ") + where.simplified().left(80);
            sqlite3_finalize(st);
            return msg;
        }
        sqlite3_finalize(st);
        if (tail <= p) break;
        p = tail;
    }
    return {};
}

QString build(const QString& file, const NewDatabase& spec) {
    sqlite3* h = nullptr;
    // The file exists already (made private by mkstemp): never create another.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_close(h);
        return msg;
    }
    QString error = run(h, "BEGIN IMMEDIATE");
    if (error.isEmpty()) error = run(h, deliveredSchema());
    for (const QString& st : weighLogSchema(false) + devicesSchema(false) + supervisionSchema(false))
        if (error.isEmpty()) error = run(h, st.toUtf8());
    if (error.isEmpty())
        error = run(h, "INSERT INTO setting (Com_Name, Com_Name2) VALUES (?, ?)", {spec.companyName, spec.companyName2});
    if (error.isEmpty())
        error = run(h, "INSERT INTO TblScaleSetting (Unit, DIGICOUNT, port, Scale_String, BeforeWeight, AfterWeight, "
                       "WaitBuffer) VALUES ('kg', 6, 1, '9600,n,8,1', '', '', 0)");
    if (error.isEmpty())
        error = run(h, "INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES (?, ?, 3)",
                    {spec.adminName, hashPassword(spec.adminPassword)});
    if (error.isEmpty() && !spec.seedScript.isEmpty()) {
        error = run(h, spec.seedScript.toUtf8());
        if (!error.isEmpty()) error = QStringLiteral("seed failed: ") + error;
    }
    if (error.isEmpty()) error = run(h, "COMMIT");
    // The application works in WAL mode; switched once all content is in.
    if (error.isEmpty()) error = run(h, "PRAGMA journal_mode=WAL");
    // Closing checkpoints the WAL into the file and removes it.
    if (sqlite3_close(h) != SQLITE_OK && error.isEmpty()) error = QStringLiteral("cannot close %1").arg(file);
    if (error.isEmpty() && QFileInfo::exists(file + QStringLiteral("-wal")))
        error = QStringLiteral("the journal of %1 was not written back").arg(file);
    return error;
}

// Gives the finished file its final name, unless that name exists by now.
QString moveIntoPlace(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    int rc = ::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system without that rename: a hard link refuses an existing name too.
        rc = ::link(src.constData(), dst.constData());
        if (rc == 0) ::unlink(src.constData());
    }
    if (rc != 0) return errno == EEXIST ? refusing(to) : QStringLiteral("cannot create %1: %2").arg(to, systemError());
    // The new name must survive a power cut as well as the content.
    const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void removeWithJournals(const QString& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
}
}  // namespace

QString createDeliveredDatabase(const NewDatabase& spec) {
    const QFileInfo target(spec.path);
    if (target.exists() || target.isSymLink()) return refusing(spec.path);
    // Built beside the target, so that the final rename stays on one file system.
    QByteArray name = QFile::encodeName(QDir(target.absolutePath()).filePath(
        QStringLiteral(".%1.initdb-XXXXXX").arg(target.fileName())));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return QStringLiteral("cannot create a file in %1: %2").arg(target.absolutePath(), systemError());
    const bool given = applyAccess(fd, target.absolutePath(), FileUse::Data);
    ::close(fd);
    const QString tmp = QFile::decodeName(name);
    if (!given) {
        ::unlink(name.constData());
        return QStringLiteral("cannot set the access of %1: %2").arg(tmp, systemError());
    }
    QString error = build(tmp, spec);
    if (error.isEmpty()) error = moveIntoPlace(tmp, spec.path);
    if (!error.isEmpty()) removeWithJournals(tmp);
    return error;
}

}  // namespace wb
