#pragma once
#include "devices/photostore.h"
#include "reports/ticketprint.h"
#include "supervision/flags.h"

#include <QSqlRecord>
#include <QString>
#include <optional>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// Which weighing of the shown ticket becomes the next ticket's first weighing.
enum class ReusedWeighing {
    Second,  // Command3
    First,   // Command4
};

// The ticket browser's work: the active completed tickets (del = 0) in
// ticket number order, one at a time, with search, voiding, reuse and print.
// The list is never read whole: every move is one step along the ID index
// and only the current row is read.
class TicketReview {
public:
    TicketReview(Database& db, AppSession& session, Prompter& prompter);

    // Reads the list again: the first ticket becomes current (none when empty).
    void open();

    // Navigation with the list's clamping: next past the end and previous
    // before the start stay on the last and first ticket; with no current
    // ticket (after a failed search) next and previous go to the last one.
    // An empty list moves nowhere.
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();

    // The ticket whose number is the numeric value of text ("12abc" is 12).
    // Not found: the message, and no ticket is current until the next move.
    bool search(const QString& text);

    // Level 1 may not void.
    bool canVoid() const;
    // Asks, marks the current ticket voided, reads the list again and takes
    // the next step. Nothing happens without a current ticket.
    bool voidCurrent();

    // A new pending ticket whose first weighing is the chosen weighing of the
    // current ticket. The car's pending (else fixed) weighing goes first,
    // when the operator agrees, in the same transaction as the insert.
    bool reuse(ReusedWeighing which);

    // Prints the current ticket ("مراجعة الوزن").
    bool print();

    bool hasCurrent() const { return currentId_.has_value(); }
    std::optional<int> currentId() const { return currentId_; }
    // The whole current row; an empty record when there is none.
    const QSqlRecord& current() const { return current_; }
    // The current ticket's camera pictures, as its record entries name them.
    QList<devices::PhotoStore::Stored> photos();
    // The current ticket's steps saved with a typed car number other than the
    // plate camera's reading, each as the warning line the browser shows.
    QStringList plateWarnings();
    // The supervisor's flags on the current ticket, oldest first (none without
    // the flags table).
    QList<supervision::Flag> flags();

    TicketPrint& ticketPrint() { return print_; }

private:
    std::optional<int> step(const QString& condition, const char* order, const QVariantList& params);
    void show(std::optional<int> id);
    bool ask(const QString& question);
    void say(const QString& text);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    TicketPrint print_;
    std::optional<int> currentId_;
    QSqlRecord current_;
};

}  // namespace wb
