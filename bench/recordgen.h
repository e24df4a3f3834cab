#pragma once
#include <QString>

namespace wb {
struct AppSession;
namespace bench {

// The session the benchmarks write record entries as: station "bench", its
// key kept in the database's folder so that every run signs with one key.
AppSession recordSession(const QString& dir);

// Copies the cached database of n tickets (ticketgen) into dir as bench.db.
QString copyTicketDatabase(int n, const QString& dir);

// The cached database of n tickets whose weighing record began over them
// (startWeighLog: one first entry, every ticket digested into weighlog_base),
// as at a site that upgraded with n tickets: /tmp/wb-bench-record-N/bench.db.
// With entries > 1, the record is then grown to that many entries, each a
// completion entry of the tickets in turn, in transactions of 20,000
// (/tmp/wb-bench-record-N-E, kept apart: nothing else writes to it).
QString cachedRecordDatabase(int n, qint64 entries = 0);

// The peak resident memory of this process since the last reset, in MiB (VmHWM),
// and the reset (Linux: clear_refs 5); false when the kernel cannot reset it.
double peakResidentMiB();
bool resetPeakResident();

}  // namespace bench
}  // namespace wb
