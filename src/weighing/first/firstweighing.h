#pragma once
#include "devices/photostore.h"
#include "reports/ticketprint.h"
#include "supervision/rulecheck.h"
#include "weighing/shared/weighingdata.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// What the first weighing screen holds when the operator saves.
struct FirstWeighingEntry {
    QString custName, driverName, carType, city, cargo, rmk;
    QString carNo, makNo;
    QString containerName, containerCount = QStringLiteral("0");
    int direction = 1;  // 1 outgoing, 2 incoming, 3 external
    QString carW1, makW1;              // the weight boxes' texts, read once on saving
    QString carCaptured, makCaptured;  // what the scale last put in each box
    bool truckWeighed = false;         // its date and time uncovered since the last clear
    bool trailerWeighed = false;
    bool trailerSeparate = false;  // ChKMak
    bool fixedWeight = false;      // Check1
    QDate carDate, makDate;
    QTime carTime, makTime;
    // The cameras' pictures of the captures, as they came in time: their
    // hashes go into the step's entry of the weighing record, the files into
    // the photo folder once the save has committed.
    QList<devices::Photo> photos;
    // What a plate camera last read for the vehicle on the deck ("" for
    // nothing): a different typed number marks the step's entry.
    QString cameraPlate;
    // A small step of the weight the deck showed before the capture (someone
    // stepped off or on), for the review rules.
    std::optional<supervision::DeckStep> deckStep;
};

// Recording a first weighing: the checks, the questions, the pending ticket
// or fixed weight, and its print. Every question is asked before anything is
// written; then the old rows go and the new one comes in one transaction.
class FirstWeighing {
public:
    FirstWeighing(Database& db, AppSession& session, Prompter& prompter);

    // "حفظ": refuses a zero truck weight, saves, says it is saved.
    bool save(const FirstWeighingEntry& e);
    // The save shared by "حفظ" and "حفظ وطباعة". True when a row was stored;
    // false (after its message) when a typed weight was refused, a check
    // failed, the operator said No or the database refused, and then
    // nothing has changed.
    bool SaveFirstWeighing(const FirstWeighingEntry& e);
    // The print after "حفظ وطباعة": the new ticket, or the fixed weight.
    bool printLast();

    // The ticket number of the last save; 0 for a fixed weight.
    int lastTicketNumber() const { return lastTicket_; }
    // The cameras whose picture of the last save could not be written.
    const QStringList& photoFailures() const { return photoFailures_; }
    // Whether leaving the screen with this entry may lose typed details;
    // asks the operator when it might. True: leave.
    bool confirmLeave(const FirstWeighingEntry& e);
    static bool hasUnsavedDetails(const FirstWeighingEntry& e);

    TicketPrint& ticketPrint() { return print_; }

private:
    using Weights = VehicleWeights;
    std::optional<Weights> readWeights(const FirstWeighingEntry& e);
    bool SaveFirstWeighing(const FirstWeighingEntry& e, const Weights& w);
    // "1" when a weight box holds another number than the scale put in it.
    static QString field1(const Weights& w);
    bool checks(const FirstWeighingEntry& e);
    bool say(const QString& text, bool appTitle = false);
    bool agree(const QString& question);
    bool exists(const char* table, const QString& carNo);
    void store(const char* table, int id, const FirstWeighingEntry& e, const Weights& w, bool withField1);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    TicketPrint print_;
    int lastTicket_ = 0;
    QStringList photoFailures_;
    QString lastCarNo_;
    bool saved_ = false;
};

}  // namespace wb
