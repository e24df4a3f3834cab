#pragma once
#include <QString>

namespace wb {
class Database;
namespace bench {

// Fills weight with n realistic completed tickets (numbers 1..n, in time
// order, spread over the five years 2021-2025; about 1 % voided) in one
// transaction, and creates a database for it in a folder. The master lists
// (customers, drivers, cargo kinds, cities) hold the names the tickets use.
QString createDatabaseWithTickets(const QString& dir, int n);

// The folder of a cached database of n tickets in the temporary folder
// (/tmp/wb-bench-v2-N/bench.db), generated on first use.
QString cachedTicketDatabase(int n);

// Returns once this process has used under 2 % of a core for half a second
// (at most maxSeconds): opening a large file starts its full integrity check
// in a background thread, which would otherwise be measured with the rest.
void waitForQuietProcess(int maxSeconds = 60);

// WB_BENCH_TICKETS, or the given default.
int benchTicketCount(int fallback);

}  // namespace bench
}  // namespace wb
