#pragma once
#include <QByteArray>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace wb {
class Database;
struct AppSession;
}  // namespace wb

namespace wb::record {

// The weighing record: table weighlog, appended to and never changed. Each
// entry is one step of a weighing, written in the same transaction as the
// change it records, under the numbering lock, so that the stations of one
// database build one chain with gapless sequence numbers. Each entry holds
// the previous entry's hash, its own hash and its station's signature of it.
//
// An entry's hash is the SHA-256 (lower-case hex) of its encoding: the bytes
// "WBLOG1" followed by every field below, in this order, each as a netstring
// "<length in bytes>:<UTF-8 text>,":
//   seq, logged_at, station, key_id, ticket, kind, tbl, car_no, car_w,
//   car_typed, mak_w, mak_typed, net, operator, version, row_digest, detail,
//   prev_hash
// Numbers are plain decimals ("12500", "12500.5"), flags "0" or "1", the time
// "yyyy-MM-dd HH:mm:ss.zzz". The signature (sig, base64) is Ed25519 over the
// hash's 32 bytes. row_digest is the SHA-256 (hex) of the row the step left:
// "WBROW1" and one netstring per column of weighingColumns(), each "n" for a
// null or "s" followed by the value's text (numbers as above, dates
// "yyyy-MM-dd", WNow "yyyy-MM-dd HH:mm:ss"); "" when the step removed it.
// The first entry (kind "start") holds in detail the count and digest of
// every row that was there before the record began (table weighlog_base).
// A key entry (kind "key") introduces a station's public key: detail is
// "public-key=<hex>", and the entry is signed by that key.

namespace kind {
inline const QString Start = QStringLiteral("start");
inline const QString Key = QStringLiteral("key");
inline const QString First = QStringLiteral("first");
inline const QString FixedStored = QStringLiteral("fixed");
inline const QString FixedUsed = QStringLiteral("fixed-use");
inline const QString Completion = QStringLiteral("done");
inline const QString Void = QStringLiteral("void");
inline const QString Reuse = QStringLiteral("reuse");
inline const QString Removed = QStringLiteral("removed");
inline const QString Setting = QStringLiteral("setting");
inline const QString Mismatch = QStringLiteral("mismatch");
inline const QString Restore = QStringLiteral("restore");  // an older copy put back; the counters continue
}  // namespace kind
// The kind as the operator reads it.
QString kindName(const QString& kind);

struct Entry {
    qint64 seq = 0;
    QString loggedAt;
    QString station;
    qint64 keyId = 0;
    qint64 ticket = 0;  // 0: none (a fixed weight, a setting, the first entry)
    QString kind;
    QString table;  // weight, Tempweight or Fixedweight; "" for an entry about no row
    QString carNo;
    QString carW;
    bool carTyped = false;
    QString makW;
    bool makTyped = false;
    QString net;
    QString op;
    QString version;
    QString rowDigest;
    QString detail;
    QString prevHash;
    QString hash;
    QString sig;

    QByteArray encoding() const;
    QString computedHash() const;
    // A row of "select <entryColumns()> from weighlog".
    static Entry fromRecord(const QSqlRecord& r);
    // What a ticket's QR code carries: the encoding, then the signature as one more netstring.
    QByteArray code() const;
    // The entry a code carries, or nothing when it is not one.
    static std::optional<Entry> fromCode(const QByteArray& code);
};

// Every column of weighlog, in the order Entry::fromRecord reads them.
const QString& entryColumns();

// The message of a ticket whose row is not what the record says.
QString mismatchMessage();
// The station name this station's entries carry (the host's name when none is set).
QString recordStation(const AppSession& s);

// Creates the record's tables (weighlog, weighkeys, weighlog_base,
// sealcounters) and the triggers that refuse changing or deleting their rows,
// in a database made before them. Does nothing when they are there.
void ensureWeighLog(Database& db);
// At start-up: the tables, then, in a database whose record has not begun,
// the first entry over every row present; and this station's key, registered
// with an entry when the database does not know it yet.
// progress(done, total) follows the first entry's pass over the rows, if there is one.
using Progress = std::function<void(qint64 done, qint64 total)>;
void startWeighLog(Database& db, const AppSession& session, const Progress& progress = {});

// The digest of a weighing row as row_digest holds it.
QString rowDigest(const QSqlRecord& row, const Database& db);
// The same for every row of a query over one table, the columns looked up once.
class RowDigester {
public:
    RowDigester(const QSqlRecord& shape, const Database& db);
    QString of(const QSqlRecord& row) const;
    template <class Query>
    QString of(const Query& q) const {
        return digestValues([&](int i) { return q.value(i); });
    }

private:
    QString digestValues(const std::function<QVariant(int)>& value) const;
    const Database& db_;
    QList<int> index_;
};

// The SHA-256 of bytes, in lower-case hex.
QString sha256Hex(const QByteArray& bytes);
// The count and digest of the rows older than the record, as the first entry holds them.
struct BaseDigest {
    qint64 rows = 0;
    QString digest;
};
BaseDigest baseDigest(Database& db);

// Whether each box of the step was typed by hand; unset: the row's own
// mark (Field1 for a first weight, Field2 for a second) for both.
struct Typed {
    bool car = false;
    bool mak = false;
};

// The entries of the changes. Each runs inside the change's transaction
// (one is opened when there is none), takes the numbering lock and throws
// DbError when it cannot write; the caller's transaction is then undone.
// The row as the step left it, read back: by ID, or by Car_No in Fixedweight.
qint64 recordRow(Database& db, const AppSession& s, const QString& kind, const QString& table, const QVariant& key,
                 std::optional<Typed> typed = std::nullopt, const QString& detail = {});
// The car's rows in table, each as removed; called before they are deleted.
void recordRemoval(Database& db, const AppSession& s, const QString& table, const QString& carNo, const QString& detail = {});
// An entry about no row: a setting that changes a weighing, a mismatch found.
qint64 recordEvent(Database& db, const AppSession& s, const QString& kind, qint64 ticket, const QString& carNo,
                   const QString& detail);

// "" when the row in table (by ticket, or by car number in Fixedweight) is
// what its newest entry (or, for a row older than the record, the first
// entry's list) says; else what differs.
QString rowProblem(Database& db, const QString& table, const QVariant& key);

// Thrown by a check inside a write: the write is undone, then the mismatch is
// recorded in a transaction of its own and the operator told.
struct MismatchFound {
    qint64 ticket;
    QString carNo;
    QString problem;
};
// Records a mismatch found (its own transaction) and returns the operator's message.
QString reportMismatch(Database& db, const AppSession& s, const MismatchFound& m);

// What a printed ticket carries: the newest entry of its row.
struct Stamp {
    qint64 seq = 0;
    QString code;
};
std::optional<Stamp> stampOf(Database& db, const QString& table, const QVariant& key);

}  // namespace wb::record
