#pragma once
#include "devices/photostore.h"
#include "reports/ticketprint.h"
#include "supervision/rulecheck.h"
#include "weighing/shared/weighingdata.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace wb {

class Clock;
class Database;
class Prompter;
struct AppSession;

// A pending ticket as the second weighing screen loads it: every column as text.
struct PendingTicket {
    int id = 0;
    QString custName, driverName, carType, cargo, city, rmk, carNo, makNo, containerName, containerCount;
    QString carW1, makW1;
    int direction = 0;
};

// What the second weighing screen holds when the operator saves.
struct SecondWeighingEntry {
    int ticketId = 0;
    QString carNo;
    QString custName, driverName, carType, cargo, city, rmk, makNo, containerName;
    QString containerCount = QStringLiteral("0");
    int direction = 1;
    QString carW2, makW2;              // the second-weight boxes' texts, read once on saving
    QString carCaptured, makCaptured;  // what the scale last put in each
    QDate carDate2, makDate2;
    QTime carTime2, makTime2;
    // The cameras' pictures of the second captures (see FirstWeighingEntry).
    QList<devices::Photo> photos;
    QString cameraPlate;  // see FirstWeighingEntry
    std::optional<supervision::DeckStep> deckStep;  // see FirstWeighingEntry
};

// The nets of a completed ticket, each an absolute difference carrying no
// more decimals than its weights.
struct Nets {
    double carW1 = 0, makW1 = 0, carW2 = 0, makW2 = 0;
    double carNet = 0, makNet = 0, net = 0;
};

// Loading a pending ticket, the live net, and completing a ticket: its
// second weights, nets and completion time written, the row copied whole
// into weight and removed from Tempweight, all in one transaction.
class Completion {
public:
    Completion(Database& db, AppSession& session, Prompter& prompter, const Clock& clock);

    // The first pending ticket of the car, or none.
    std::optional<PendingTicket> load(const QString& carNo);
    // |(car second − car first) + (trailer second − trailer first)| over the
    // entry's second weights and the shown first ones; nothing while a
    // second-weight box holds no weight it would accept.
    std::optional<double> liveNet(const SecondWeighingEntry& e, const QString& carW1, const QString& makW1) const;
    // GetNet's rule over the first weights of the pending ticket; nothing,
    // after its message, when a typed second weight is refused.
    std::optional<Nets> GetNet(const SecondWeighingEntry& e);

    // Completes the ticket. A typed weight that is not a weight is refused
    // with its message; with refuseZero, a zero car weight is refused with
    // its message, otherwise silently. True when the ticket is in weight; on
    // any failure nothing has changed and the operator has been told.
    bool save(const SecondWeighingEntry& e, bool refuseZero, Nets* nets);
    // The second-weighing ticket of the completed ticket.
    bool print(int ticketId);

    TicketPrint& ticketPrint() { return print_; }
    // The cameras whose picture of the last save could not be written.
    const QStringList& photoFailures() const { return photoFailures_; }

private:
    using Weights = VehicleWeights;
    std::optional<Weights> readWeights(const SecondWeighingEntry& e, Prompter* prompter) const;
    Nets GetNet(const SecondWeighingEntry& e, const Weights& w);
    // "1" when a second-weight box holds another number than the scale put in it.
    static QString field2(const Weights& w);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    const Clock& clock_;
    TicketPrint print_;
    QStringList photoFailures_;
};

}  // namespace wb
