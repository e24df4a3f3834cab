#pragma once
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include "supervision/rules.h"

namespace wb {
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::supervision {

// One hit of a rule (table flags): open until a supervisor decides it.
struct Flag {
    enum Status { Open = 0, Approved = 1, Rejected = 2 };
    qint64 id = 0;
    QVariant ticket;  // null: a pass over the deck that left no ticket
    QString carNo;
    Rule rule = Rule::Tare;
    QString detail;   // what the rule saw, in Arabic
    QVariant weight;  // the weight it concerns, where one does
    QDateTime raisedAt;
    QString station;
    QVariant userId;
    int status = Open;
    QVariant decidedBy;
    QDateTime decidedAt;
    QString note;
    QString photo;    // a picture of the deck, where cameras exist (file name in the photo folder)
};

class FlagStore {
public:
    FlagStore(Database& db, AppSession& session, Prompter& prompter) : db_(db), session_(session), prompter_(prompter) {}

    // Writes the flag for the session's station and operator (raisedAt now
    // when unset). Inside the caller's transaction when there is one, so a
    // save that fails takes its flags with it.
    static qint64 raise(Database& db, const AppSession& session, Flag flag);
    // Whether a flag of the rule exists for the ticket.
    static bool has(Database& db, Rule rule, qint64 ticket);

    // The open flags, newest first, a page at a time: those older than
    // beforeId (0: from the newest).
    QList<Flag> openPage(qint64 beforeId, int limit);
    qint64 openCount();
    // Approves or rejects an open flag with the supervisor's note, recorded in
    // the audit trail. A flag another supervisor decided meanwhile is refused
    // with a message. False when nothing was written.
    bool decide(qint64 id, bool approve, const QString& note);
    // A ticket's flags, oldest first.
    QList<Flag> ofTicket(qint64 ticket);
    // Which of these tickets carry a flag (for a browser page).
    QSet<qint64> flagged(const QList<qint64>& tickets);

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
};

QString statusTitle(int status);

}  // namespace wb::supervision
