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

// The counters as the database holds them (0, 0 before any change).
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
SealCounters recordSettingChanges(Database& db, const AppSession& session, const QList<SettingChange>& changes);

}  // namespace wb::record
