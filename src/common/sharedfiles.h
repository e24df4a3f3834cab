#pragma once
#include <QString>

#include <sys/types.h>

namespace wb {

// Who may use what the programs create is decided by the folder it goes in.
// A folder shared with a group (group-writable and closed to others, as the
// package makes /opt/weighbridge and /var/lib/weighbridge, or a site's backup
// folder made the same way) gives what is created in it to that group; any
// other folder keeps its files for their owner alone.
enum class FileUse {
    Data,    // read and written by every account of the site: the database, settings.ini, a backup
    Secret,  // read by the site's accounts, written by its owner only: dbpassword, a station key
    Folder,  // a folder made inside: photos, backups
};

struct FileAccess {
    bool shared = false;
    gid_t group = gid_t(-1);  // the folder's group when shared
    mode_t mode = 0600;       // for a private Folder: 0, left as made
};

FileAccess accessIn(const QString& folder, FileUse use);

// Gives a file this account has just created (open as fd) what its folder decides.
bool applyAccess(int fd, const QString& folder, FileUse use);
// Creates a new, empty file (never an existing one) with what its folder decides.
bool createNewFile(const QString& path, FileUse use);
// Makes a folder and any missing parents, each with what its own parent decides.
bool makeFolder(const QString& path);
// A file of this account's in a shared folder gets the group's access; made
// by an older version (owner-only), it is opened to the site's other accounts.
// Anything else is left as it is.
void shareIfOurs(const QString& path, FileUse use);

// Whether this account may use a file. Denied only when the file is another
// account's (or its folder is closed to this one) and the rights are missing:
// an account problem, not a read-only or missing file.
enum class FileReach { Ok, Missing, Denied };
FileReach reach(const QString& path, bool write);

// The operator's sentence for a file or folder this account may not use:
// what it is, where, and what to ask the technician.
QString deniedMessage(const QString& path, const QString& what);

}  // namespace wb
