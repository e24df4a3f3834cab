#pragma once
#include <QList>
#include <QString>

#include <functional>

namespace wb {
class Database;
}

namespace wb::record {

// What the check of a database's weighing record found wrong.
struct Finding {
    enum class Kind {
        NoRecord,       // no weighing record at all
        Gap,            // sequence numbers missing: entries deleted
        BrokenLink,     // an entry's prev_hash is not the entry before it
        Altered,        // an entry's fields do not give its hash: changed after it was written
        BadSignature,   // the hash is not signed by the entry's key: re-hashed without it
        UnknownKey,     // signed with a key no earlier entry introduces
        BaseAltered,    // the rows older than the record are not what the first entry holds
        RowDiffers,     // a ticket row is not what its newest entry says
        RowMissing,     // the row an entry leaves is gone
        RowUnrecorded,  // a row no entry (and not the first entry's list) knows
        CounterDiffers, // a counter is not the newest figure the record gives it: lowered, reset or raised unrecorded
    };
    Kind kind;
    qint64 seq = 0;     // the entry (or the first of a gap)
    qint64 last = 0;    // the last missing number of a gap
    QString table;      // weight, Tempweight or Fixedweight for a row
    QString key;        // ticket number, or car number of a fixed weight; the counter's name
    qint64 held = 0;      // a counter: its figure in the database
    qint64 recorded = 0;  // and the newest figure the record gives it (entry seq; 0 before any)
    // One line for a person reading the checker's output, and the same in Arabic.
    QString line() const;
    QString arabicLine() const;
};

struct VerifyResult {
    qint64 entries = 0;
    qint64 keys = 0;
    qint64 rows = 0;
    QList<Finding> findings;
    qint64 moreFindings = 0;  // beyond the ones listed (each kind lists at most 200)
    bool intact() const { return findings.isEmpty() && moreFindings == 0; }
    QString summary() const;
    QString arabicSummary() const;
};

// Walks the chain (sequence, links, hashes, signatures), then holds every row
// of weight, Tempweight and Fixedweight against its newest entry, and the two
// counters against the newest figures the entries carry. Reads only.
// progress(done, total) is called now and then; returning false stops the check.
VerifyResult verifyRecord(Database& db, const std::function<bool(qint64 done, qint64 total)>& progress = {});

}  // namespace wb::record
