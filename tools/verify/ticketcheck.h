#pragma once
#include <QByteArray>
#include <QStringList>

namespace wb {
class Database;
}

namespace wb::verify {

// What the check of a paper ticket's code found: lines to print, and whether
// every check passed.
struct TicketCheck {
    QStringList lines;
    bool passed = false;
};

// The ticket's values, then its signature checked with publicKey (32 bytes)
// or, when none is given, the key db registers under the code's key number.
// With db, also whether db holds the same entry of that number and whether
// the ticket's row still matches its newest entry.
TicketCheck checkTicket(const QByteArray& code, const QByteArray& publicKey, Database* db);

}  // namespace wb::verify
