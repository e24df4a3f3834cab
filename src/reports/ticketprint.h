#pragma once
#include "record/weighlog.h"
#include "reports/reportrequest.h"

#include <QString>

namespace wb {

class AppSession;
class Database;
class Prompter;
struct WeighingLimits;

// Who prints a ticket; each caller has its own view definition and kind of print.
enum class TicketCaller { FirstWeighing, SecondWeighing, TicketBrowser };

// What the printed row is: a pending ticket (no nets yet), a completed one,
// or a car's stored fixed weight.
enum class TicketStage { Pending, Completed, FixedWeight };

// The weights of the printed row, as stored.
struct TicketWeights {
    double carW1 = 0, carW2 = 0, makW1 = 0, makW2 = 0;
};

// The ticket print of the first weighing, the second weighing and the ticket
// browser alike. It re-creates vweight for the one ticket, then fills the
// caller's report request (Crpt) and runs it. Each calling screen keeps one
// instance, as it kept its own report control.
class TicketPrint {
public:
    TicketPrint(Database& db, AppSession& session, Prompter& prompter);

    // After a first weighing was recorded: the pending ticket just written.
    bool printFirstWeighing(int ticketId);
    // PrintData after a completion: the ticket from the print source table
    // ("weight" or "tempweight").
    bool printSecondWeighing(const QString& sourceTable, int ticketId);
    // The ticket browser's print: nothing happens when the shown number is empty.
    bool printReviewed(const QString& shownTicketId);

    bool print(TicketCaller caller, int ticketId, const QString& sourceTable = QStringLiteral("weight"));
    // "Save and print" of a fixed weight: the car's Fixedweight row (ticket
    // number 0), with its own kind of print.
    bool printFixedWeight(const QString& carNo);

    // The caller's create statement, exactly as the screens issue it.
    static QString viewDefinition(TicketCaller caller, int ticketId, const QString& sourceTable = QStringLiteral("weight"));
    // The caller's kind of print, as formula slot 52 receives it.
    static QString wtypeFormula(TicketCaller caller);
    static QString fixedWeightViewDefinition(const QString& carNo);
    static inline const char* const kDropView = "drop  view vweight";

    reports::ReportRequest& Crpt() { return crpt_; }

    // The trade profile's fields, formula slots 57 on, in slot order: for each
    // weight (truck first and second, trailer first and second) its text to the
    // scale interval, its label (G, T, PT) and the minimum flag; for each net
    // (truck, trailer, total) its text and its label (N). A net is the printed
    // gross less the printed tare. Every value is empty when the profile is off.
    static constexpr int kTradeFirstSlot = 57;
    static QStringList tradeFormulas(const WeighingLimits& limits, const TicketWeights& weights, TicketStage stage,
                                     bool fixedTare);

    // The date of the fixed weight a ticket was made from, as the ticket
    // prints it ("yyyy/MM/dd"); empty when the ticket did not come from one.
    // table: the ticket table holding the ticket ("weight" or "tempweight").
    QString fixedWeightDate(int ticketId, const QString& table);

    // The ticket's camera pictures for a layout's photo images, found through
    // its entries of the weighing record; one that is gone, changed since its
    // hash was signed or unreadable carries a note instead of its picture.
    reports::Photos ticketPhotos(int ticketId);

private:
    bool run(const QString& definition, const QString& wtype, const QString& what, TicketStage stage,
             const QString& fixedDate = {}, const std::optional<record::Stamp>& stamp = std::nullopt);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    reports::ReportRequest crpt_;
};

}  // namespace wb
