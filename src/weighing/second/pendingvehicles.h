#pragma once
#include "common/clock.h"

#include <QString>
#include <QStringList>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// The vehicles waiting for their second weighing: cars with a pending ticket
// or a fixed weight. Picking a car with a fixed weight turns a copy of it into
// a fresh pending ticket; deleting cancels a fixed weight or a pending ticket.
class PendingVehicles {
public:
    // clock: where "today" comes from when judging a fixed weight's age
    // (the system clock when none is given).
    PendingVehicles(Database& db, AppSession& session, Prompter& prompter, const Clock* clock = nullptr);
    PendingVehicles(const PendingVehicles&) = delete;  // clock_ may point into this object
    PendingVehicles& operator=(const PendingVehicles&) = delete;

    // Car numbers of vehicles with a pending ticket or a fixed weight.
    QStringList carNumbers();
    // Only managers and maintenance may cancel weighings here.
    bool canDelete() const;
    // OK: makes sure the car has a pending ticket to load (from its fixed
    // weight when it has one). False, after a message, when there is none or
    // the database refused; an empty car number does nothing. A fixed weight
    // older than the session's FixedWeightMaxDays is used only when the
    // operator agrees; otherwise nothing changes and the answer is false.
    bool pick(const QString& carNo);
    // Delete: the car's fixed weight when it has one, else its pending
    // ticket, after the operator agrees. True when something was deleted;
    // when the delete finds nothing (never there, or gone meanwhile) it says so.
    bool remove(const QString& carNo);

private:
    int count(const char* table, const QString& carNo);
    bool fixedWeightAccepted(const QString& carNo);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    Clock ownClock_;
    const Clock& clock_;
};

}  // namespace wb
