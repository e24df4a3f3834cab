#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// The tickets handed to the office's accounting programs: each completed,
// voided or reused ticket as one line of the day's CSV file
// (tickets-YYYY-MM-DD.csv, UTF-8, the report CSV's safe cells) and as one
// JSON file (ticket-<number>-<event>.json; a reuse adds the new ticket's
// number, since one ticket may be reused more than once), in the drop folder
// of settings.ini [export] folder= (relative to the program folder). No
// folder set: nothing is queued or written.
//
// A save queues its ticket in its own transaction (table exportqueue); once it
// has committed the queue is flushed, oldest first, each row deleted only
// after both files are written. A row whose files cannot be written stays for
// the next save; a kill in between is harmless: the JSON file is replaced and
// a line whose key (event, ticket, new ticket) the day's file already holds is
// not appended again.
class OfficeExport {
public:
    OfficeExport(Database& db, AppSession& session, Prompter& prompter);

    bool on() const { return !folder_.isEmpty(); }
    QString folder() const { return folder_; }

    enum class Event { Completed, Voided, Reused };
    static QString eventName(Event e);

    // Inside the save's transaction, after its own writes.
    void queue(qint64 ticket, Event event, qint64 newTicket = 0);
    // After the commit: writes what is queued for this station. Never throws;
    // an empty text when everything was written, else why not (also said in
    // the status bar when a sink is set).
    QString flush();

    static QString csvName(const QDate& day);
    static QString jsonName(qint64 ticket, const QString& event, qint64 newTicket);
    // The CSV columns, which are also the JSON keys.
    static const QStringList& columns();

    // Where a failed write is said without stopping anyone: the main window's status bar.
    static void setStatusSink(std::function<void(const QString&)> sink);
    // Tests: called after each step of a row's flush ("start", "json", "csv").
    static void setStepHook(std::function<void(const char*)> hook);

private:
    QString writeRow(qint64 ticket, const QString& event, qint64 newTicket, const QString& queuedAt);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    QString folder_;
};

}  // namespace wb
