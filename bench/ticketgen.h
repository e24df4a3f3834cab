#pragma once
#include <QString>

namespace wb {
class Database;
namespace bench {

// Fills weight with n realistic completed tickets (numbers 1..n) in one
// transaction, and creates a database for it in a folder.
QString createDatabaseWithTickets(const QString& dir, int n);

}  // namespace bench
}  // namespace wb
