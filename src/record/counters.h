#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

namespace wb {
class Database;
struct AppSession;
}  // namespace wb

namespace wb::record {

// The two event counters an inspector reads: they only go up. The calibration
// counter counts saved changes of a setting that changes a weight; the
// configuration counter any other saved change of a scale or company setting.
struct SealCounters {
    qint64 configuration = 0;
    qint64 calibration = 0;
    bool operator==(const SealCounters&) const = default;
};

// The counters as the database holds them (table sealcounters; a missing
// row or table reads as 0).
SealCounters readCounters(Database& db);

// One setting a save changed.
struct SettingChange {
    QString name;
    QString before;
    QString after;
    bool calibration = false;  // it changes a weight
};

// Inside the save's transaction: raises each counter once when the save
// changed any setting of its kind, and appends one entry of the weighing
// record per change with the old and new values and the counter it raised.
// Nothing happens for an empty list. Returns the counters after the save.
// An entry's detail is "<name>: <before> -> <after>; calibration 7" (or
// "; configuration 12"): the counter's figure after the save ends it.
SealCounters recordSettingChanges(Database& db, const AppSession& session, const QList<SettingChange>& changes);

struct Entry;
// The counter figures an entry of the record carries: a setting change
// carries the one it raised, a restore both; -1 for one it does not carry.
struct CarriedCounters {
    qint64 configuration = -1;
    qint64 calibration = -1;
};
CarriedCounters countersIn(const Entry& e);

// Puts the backup copy at `backup` in place of the SQLite file `target`
// (restoreBackup, with its refusals), and never lowers the counters: when the
// copy holds lower figures than the file it replaced, they are raised to that
// file's figures in one transaction with an entry of the record (kind
// restore). Returns "" on success, else why not; *note then holds the Arabic
// sentence that says where the counters continue from ("" when the copy's
// figures were not lower). A replaced file too damaged to read them from is
// still replaced, and the note says its figures were unknown.
QString restoreKeepingCounters(const QString& backup, const QString& target, bool force, const AppSession& session,
                               QString* note);

}  // namespace wb::record
