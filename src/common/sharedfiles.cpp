/*
 * Decides from a folder's permission bits who may use what is created in it, and applies that
 * decision. accessIn() decides; applyAccess() puts the result on an open descriptor for
 * createNewFile() and makeFolder(), while shareIfOurs() puts it on an existing file by path.
 * reach() and deniedMessage() serve the other side: whether the current account gets at a path,
 * and what to tell the operator if not.
 */
#include "common/sharedfiles.h"

#include "common/bidi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb {

namespace {
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The root folder is its own parent, which is what stops the callers that climb with this.
QString parentOf(const QString& path) { return QFileInfo(QDir::cleanPath(QDir(path).absolutePath())).absolutePath(); }

QString groupName(gid_t gid) {
    if (const group* g = ::getgrgid(gid); g && g->gr_name) return QString::fromLocal8Bit(g->gr_name);
    return QString::number(gid);
}

QString accountName() {
    if (const passwd* p = ::getpwuid(::geteuid()); p && p->pw_name) return QString::fromLocal8Bit(p->pw_name);
    return QString::number(::geteuid());
}
}  // namespace

FileAccess accessIn(const QString& folder, FileUse use) {
    FileAccess a;
    struct stat st {};
    // A folder that cannot be examined, or that others may write to, counts as private.
    a.shared = ::stat(native(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWGRP) &&
               !(st.st_mode & S_IWOTH);
    if (a.shared) {
        a.group = st.st_gid;
        // 02770 carries the setgid bit, so entries made later inside the folder take its group.
        a.mode = use == FileUse::Data ? 0660 : use == FileUse::Secret ? 0640 : 02770;
    } else {
        a.mode = use == FileUse::Folder ? 0 : 0600;
    }
    return a;
}

bool applyAccess(int fd, const QString& folder, FileUse use) {
    FileAccess a = accessIn(folder, use);
    if (a.shared) {
        struct stat st {};
        // Not a member of the folder's group: the file stays its owner's.
        if (::fstat(fd, &st) != 0 || (st.st_gid != a.group && ::fchown(fd, uid_t(-1), a.group) != 0))
            a = FileAccess{false, gid_t(-1), mode_t(use == FileUse::Folder ? 0700 : 0600)};
    }
    // The mode comes after fchown(), which can clear the setgid bit; mode 0 leaves a private
    // folder with what mkdir() gave it.
    return a.mode == 0 || ::fchmod(fd, a.mode) == 0;
}

bool createNewFile(const QString& path, FileUse use) {
    // O_EXCL fails on an existing path, links included, and 0600 keeps the file private until its
    // final access is set.
    const int fd = ::open(native(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = applyAccess(fd, QFileInfo(path).absolutePath(), use);
    // close() and unlink() may overwrite errno, which should still say why applyAccess() failed.
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(native(path).constData());
        errno = saved;
    }
    return ok;
}

bool makeFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) return true;
    const QString parent = parentOf(clean);
    // Parents are made first, so each new folder is judged by a parent that already has its final
    // access.
    if (parent != clean && !makeFolder(parent)) return false;
    // Another process may create the folder between the check and mkdir(); that counts as success.
    if (::mkdir(native(clean).constData(), 0777) != 0) return errno == EEXIST && QFileInfo(clean).isDir();
    if (!accessIn(parent, FileUse::Folder).shared) return true;
    const int fd = ::open(native(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = applyAccess(fd, parent, FileUse::Folder);
    ::close(fd);
    return ok;
}

void shareIfOurs(const QString& path, FileUse use) {
    const QString folder = QFileInfo(path).absolutePath();
    const FileAccess a = accessIn(folder, use);
    if (!a.shared) return;
    // By path, never through a descriptor: closing one would drop the
    // engine's locks on a database this process has open.
    const QByteArray p = native(path);
    struct stat st {};
    // lstat() does not follow a symbolic link, so a link is skipped here instead of having its
    // target changed.
    if (::lstat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & 07777) == a.mode && st.st_gid == a.group) return;
    // Group before mode: the other order would briefly open the file to its old group.
    if (st.st_gid != a.group && ::chown(p.constData(), uid_t(-1), a.group) != 0) return;
    ::chmod(p.constData(), a.mode);
}

FileReach reach(const QString& path, bool write) {
    const QByteArray p = native(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0) return errno == EACCES ? FileReach::Denied : FileReach::Missing;
    if (::access(p.constData(), write ? R_OK | W_OK : R_OK) == 0) return FileReach::Ok;
    // A file of this account's that it cannot use is read-only, not refused to it.
    return errno == EACCES && st.st_uid != ::geteuid() ? FileReach::Denied : FileReach::Ok;
}

QString deniedMessage(const QString& path, const QString& what) {
    // The group to ask for: the file's, else that of the nearest folder this account can see.
    QString group;
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs to the first entry stat() can reach: for a file inside a closed folder that is the
    // closed folder itself, whose group is the one to join.
    for (;;) {
        struct stat st {};
        if (::stat(native(at).constData(), &st) == 0) {
            if (st.st_gid != 0) group = groupName(st.st_gid);
            break;
        }
        const QString up = parentOf(at);
        if (up == at) break;
        at = up;
    }
    if (group.isEmpty() || group == u"root") group = QStringLiteral("weighbridge");
    const QString account = accountName();
    // The command stays one left-to-right run: the technician types it as it reads.
    return QStringLiteral("الحساب %1 لا يملك صلاحية استخدام %2:\n%3\n"
                          "اطلب من فني الموقع اضافة هذا الحساب الى مجموعة %4 بالأمر: %5\n"
                          "ثم اخرج من الحساب وادخل من جديد.")
        .arg(ltrIsolate(account), what, ltrIsolate(QDir::toNativeSeparators(path)), ltrIsolate(group),
             ltrIsolate(QStringLiteral("sudo adduser %1 %2").arg(account, group)));
}

}  // namespace wb
