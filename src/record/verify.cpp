/*
 * Checks a database's weighing record in two passes over one read snapshot. The first pass reads
 * the entries in sequence order, recomputes their hashes, follows the links, gathers keys and
 * counter figures, queues signatures for checking in batches on several threads, and keeps the
 * newest state of each row named. The second pass holds the stored rows against those states, or
 * against the base list where no entry names the row, and then reports states whose row was not
 * met. The order matters, because the row checks need the whole chain walked and the base list
 * loaded. Problems gather as findings in one shared result, while a failed read of the chain or of
 * the rows throws DbError.
 */
#include "record/verify.h"

#include "data/database.h"
#include "record/counters.h"
#include "record/stationkey.h"
#include "record/weighlog.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <atomic>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wb::record {

namespace {
constexpr int kListedPerKind = 200;
// Entries queued before their signatures are checked. This bounds the memory the queue takes, and
// a full batch gives the threads 64 slices of 256.
constexpr size_t kBatch = 16384;

using Digest = std::array<unsigned char, 32>;

// Leaves *out untouched unless the text decodes to exactly 32 bytes. Decoding skips characters
// that are not hex digits, so success does not prove the text was well formed; walkChain also
// compares the hash as text.
bool toDigest(const QString& hex, Digest* out) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    if (b.size() != 32) return false;
    std::copy(b.begin(), b.end(), out->begin());
    return true;
}

// What the newest entry naming a row says of it.
struct RowState {
    qint64 seq = 0;
    QString table;
    bool present = false;  // false: the entry removed the row
    Digest digest{};
};

// A signature waiting for verifyBatch. The seq goes with it because a key counts only from the
// entry that introduced it.
struct Pending {
    qint64 seq;
    qint64 keyId;
    Digest hash;
    QByteArray sig;
};

// Holds the state of one run. Counts, keys and findings only accumulate, so a second run() on the
// same object would add to the first.
class Checker {
public:
    Checker(Database& db, const std::function<bool(qint64, qint64)>& progress) : db_(db), progress_(progress) {}

    VerifyResult run() {
        // One snapshot for the chain and the rows: a weighing saved meanwhile
        // is either wholly in it or wholly out. Read-only, never the write lock.
        if (db_.inTransaction()) return check();
        // PostgreSQL by default gives each statement its own snapshot. A weighing committed
        // between the chain and the rows would then show as a difference that is not there, so
        // repeatable read is asked for.
        const bool server = db_.engine() == Database::Engine::Postgres;
        QSqlQuery begin(db_.handle());
        if (!begin.exec(server ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") : QStringLiteral("BEGIN")))
            throw DbError(begin.lastError().text());
        // Ends the transaction on every way out, a throw included. Nothing was written, so rolling
        // back loses nothing. It is declared after BEGIN has succeeded, so a failed BEGIN is not
        // rolled back.
        struct End {
            Database& db;
            ~End() { QSqlQuery(db.handle()).exec(QStringLiteral("ROLLBACK")); }
        } end{db_};
        if (!server) {
            // SQLite takes its snapshot at the first read.
            QSqlQuery first(db_.handle());
            first.exec(QStringLiteral("select count(*) from sqlite_master"));
        }
        return check();
    }

private:
    VerifyResult check() {
        if (!db_.hasTable(QStringLiteral("weighlog"))) {
            add({Finding::Kind::NoRecord});
            return result_;
        }
        // Entries and rows count into one total: 1000 entries and 400 rows make 1400 steps.
        total_ = db_.scalar(QStringLiteral("select count(*) from weighlog")).toLongLong();
        for (const char* t : {"weight", "Tempweight", "Fixedweight"})
            total_ += db_.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toLongLong();
        // A stop asked for by progress returns what was found so far. The result has no mark of
        // being partial; the caller knows it from its own callback.
        if (!walkChain()) return result_;
        if (result_.entries == 0) {
            add({Finding::Kind::NoRecord});
            return result_;
        }
        checkBase();
        checkCounters();
        loadBase();
        for (const char* t : {"weight", "Tempweight", "Fixedweight"})
            if (!checkRows(QLatin1String(t))) return result_;
        // Has to follow all three tables. If the newest entry puts ticket 57 in weight but the row
        // stands only in Tempweight, checkRows reports it there as differing, and this loop
        // reports it missing from weight.
        for (const auto& [ticket, st] : tickets_)
            if (st.present && !seenTickets_.contains(ticket))
                add({Finding::Kind::RowMissing, st.seq, 0, st.table, QString::number(ticket)});
        for (auto it = fixed_.cbegin(); it != fixed_.cend(); ++it)
            if (it->present && !seenCars_.contains(it.key())) add({Finding::Kind::RowMissing, it->seq, 0, it->table, it.key()});
        result_.keys = qint64(keys_.size());
        return result_;
    }

    // Counts per kind before listing: the 201st finding of a kind only raises moreFindings, and
    // other kinds keep their full room in the list.
    void add(const Finding& f) {
        if (++listed_[int(f.kind)] > kListedPerKind) ++result_.moreFindings;
        else result_.findings << f;
    }

    // Calls progress once in 4096 steps to keep it cheap, so a stop takes effect only at a
    // multiple of 4096, and the last step is reported only when it is one.
    bool tick() {
        ++done_;
        if (!progress_ || done_ % 4096 != 0) return true;
        return progress_(done_, total_);
    }

    bool walkChain() {
        QSqlQuery q(db_.handle());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select %1 from weighlog order by seq").arg(entryColumns())))
            throw DbError(q.lastError().text());
        // Numbers run from 1 without holes. The null prev equals the empty prev_hash the first
        // entry is written with.
        qint64 expected = 1;
        QString prev;
        while (q.next()) {
            const Entry e = Entry::fromRecord(q.record());
            ++result_.entries;
            // One hole gives one Gap finding: with 5 expected and 8 read, it lists 5 to 7 and goes
            // on from 8. The entry after the hole normally shows a broken link as well, since its
            // predecessor is gone.
            if (e.seq != expected) {
                if (e.seq > expected) add({Finding::Kind::Gap, expected, e.seq - 1});
                expected = e.seq;
            }
            ++expected;
            if (e.prevHash != prev) add({Finding::Kind::BrokenLink, e.seq});
            // Takes the stored hash, not the recomputed one, so a single altered entry is not also
            // reported as a broken link at the entry after it.
            prev = e.hash;
            // The signature is checked over the stored hash: a changed field shows as a hash that no longer fits.
            Digest h{};
            const bool stored = toDigest(e.hash, &h);
            if (!stored || e.computedHash() != e.hash) add({Finding::Kind::Altered, e.seq});
            if (e.kind == kind::Start || e.kind == kind::Key) {
                if (e.kind == kind::Start) start_ = e;
                // The start entry has the base figures ahead of its key, so the key is searched
                // for. The prefix is 11 characters and a 32-byte key is 64 hex digits.
                const qsizetype at = e.detail.indexOf(QStringLiteral("public-key="));
                const QByteArray pub = at < 0 ? QByteArray() : QByteArray::fromHex(e.detail.mid(at + 11, 64).toLatin1());
                // The first entry to introduce an id wins; a later one cannot replace the key.
                if (pub.size() == 32 && !keys_.count(e.keyId)) keys_[e.keyId] = {e.seq, pub};
            }
            // A figure below zero counts as not carried and leaves the newest one as it was.
            const CarriedCounters carried = countersIn(e);
            if (carried.configuration >= 0) configuration_ = {e.seq, carried.configuration};
            if (carried.calibration >= 0) calibration_ = {e.seq, carried.calibration};
            // Queued after keys_ has been updated, so a start or key entry can be checked with the
            // key it introduces itself.
            batch_.push_back({e.seq, e.keyId, h, QByteArray::fromBase64(e.sig.toLatin1())});
            if (batch_.size() >= kBatch) verifyBatch();
            remember(e);
            if (!tick()) return false;
        }
        if (q.lastError().isValid()) throw DbError(q.lastError().text());
        // The remainder below a full batch; for a record of fewer than 16384 entries this is all
        // of them.
        verifyBatch();
        return true;
    }

    // Called in sequence order, so overwriting leaves the newest state. Entries without a table
    // say nothing of a row. An empty digest means the row was removed; one that cannot be decoded
    // is treated alike, so a row still there shows as differing.
    void remember(const Entry& e) {
        if (e.table.isEmpty()) return;
        RowState st;
        st.seq = e.seq;
        st.table = e.table;
        st.present = !e.rowDigest.isEmpty() && toDigest(e.rowDigest, &st.digest);
        // Fixed weights go by car, as their entries carry ticket 0. The two ticket tables share
        // one map, so a ticket that moves between them has one newest state.
        if (e.table == u"Fixedweight") fixed_[e.carNo] = st;
        else tickets_[e.ticket] = st;
    }

    // Signatures in parallel: they are most of the check's time.
    void verifyBatch() {
        if (batch_.empty()) return;
        // Of char, because vector<bool> packs its flags into shared words and threads setting
        // neighbouring ones would race.
        std::vector<char> bad(batch_.size(), 0), unknown(batch_.size(), 0);
        // hardware_concurrency may return 0, hence the lower bound of 1. The calling thread works
        // too, so n - 1 threads are started.
        const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        std::atomic<size_t> next{0};
        auto work = [&] {
            // Each fetch_add claims the next 256 entries. With 600 queued the slices begin at 0,
            // 256 and 512, and a thread that draws 768 stops.
            for (size_t i; (i = next.fetch_add(256)) < batch_.size();)
                for (size_t j = i; j < std::min(i + 256, batch_.size()); ++j) {
                    const Pending& p = batch_[j];
                    const auto k = keys_.find(p.keyId);
                    // keys_ is only read while the threads run; walkChain changes it between
                    // batches. A key introduced after the entry counts as unknown.
                    if (k == keys_.end() || k->second.first > p.seq) {
                        unknown[j] = 1;
                        continue;
                    }
                    const QByteArray msg(reinterpret_cast<const char*>(p.hash.data()), int(p.hash.size()));
                    if (!StationKey::verify(k->second.second, msg, p.sig)) bad[j] = 1;
                }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
        work();
        for (auto& t : threads) t.join();
        // Findings are added after the join because add() changes shared state without a lock.
        // This also keeps them in entry order.
        for (size_t j = 0; j < batch_.size(); ++j) {
            if (unknown[j]) add({Finding::Kind::UnknownKey, batch_[j].seq, 0, {}, QString::number(batch_[j].keyId)});
            else if (bad[j]) add({Finding::Kind::BadSignature, batch_[j].seq});
        }
        batch_.clear();
    }

    // Holds the base list, not the rows themselves, against the start entry, whose detail begins
    // like "rows=12;digest=...;". checkRows then relies on that list for rows without an entry.
    void checkBase() {
        const BaseDigest base = baseDigest(db_);
        const QString want = QStringLiteral("rows=%1;digest=%2;").arg(base.rows).arg(base.digest);
        if (!start_.detail.startsWith(want)) add({Finding::Kind::BaseAltered, start_.seq});
    }

    // A counter no entry carries stands at {0, 0}: a held figure of 0 passes, and another is
    // reported with seq 0, for which line() has its own wording.
    void checkCounters() {
        const SealCounters held = readCounters(db_);
        const auto check = [&](const char* name, qint64 figure, const std::pair<qint64, qint64>& newest) {
            if (figure == newest.second) return;
            Finding f{Finding::Kind::CounterDiffers, newest.first, 0, {}, QLatin1String(name)};
            f.held = figure;
            f.recorded = newest.second;
            add(f);
        };
        check("configuration", held.configuration, configuration_);
        check("calibration", held.calibration, calibration_);
    }

    void loadBase() {
        QSqlQuery q(db_.handle());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select tbl, ticket, car_no, row_digest from weighlog_base")))
            throw DbError(q.lastError().text());
        while (q.next()) {
            Digest d{};
            toDigest(q.value(3).toString(), &d);
            const QString table = q.value(0).toString();
            if (table == u"Fixedweight") baseFixed_[q.value(2).toString()] = d;
            else base_[{table, q.value(1).toLongLong()}] = d;
        }
    }

    bool checkRows(const QString& table) {
        const bool fixed = table == u"Fixedweight";
        QSqlQuery q(db_.handle());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select * from %1").arg(table))) throw DbError(q.lastError().text());
        std::optional<RowDigester> digester;
        while (q.next()) {
            ++result_.rows;
            // Column positions are looked up from the first row and reused for the rest of the
            // table.
            if (!digester) digester.emplace(q.record(), db_);
            Digest now{};
            toDigest(digester->of(q), &now);
            const qint64 ticket = q.value(QStringLiteral("ID")).toLongLong();
            const QString car = q.value(QStringLiteral("Car_No")).toString();
            const QString key = fixed ? car : QString::number(ticket);
            const RowState* st = nullptr;
            if (fixed) {
                seenCars_.insert(car);
                if (auto it = fixed_.constFind(car); it != fixed_.cend()) st = &*it;
            } else {
                if (auto it = tickets_.find(ticket); it != tickets_.end()) st = &it->second;
                // Seen only in the table its entry names; a ticket found in the other one must
                // still be reported missing from its own.
                if (st && st->table == table) seenTickets_.insert(ticket);
            }
            if (st) {
                // An entry outranks the base list, which is asked only for rows without one.
                if (st->table != table || !st->present || st->digest != now)
                    add({Finding::Kind::RowDiffers, st->seq, 0, table, key});
            } else {
                const Digest* b = nullptr;
                if (fixed) {
                    if (auto it = baseFixed_.constFind(car); it != baseFixed_.cend()) b = &*it;
                } else if (auto it = base_.constFind({table, ticket}); it != base_.cend()) {
                    b = &*it;
                }
                // A row that differs from the base list is reported under the start entry, which
                // vouches for that list.
                if (!b) add({Finding::Kind::RowUnrecorded, 0, 0, table, key});
                else if (*b != now) add({Finding::Kind::RowDiffers, start_.seq, 0, table, key});
            }
            if (!tick()) return false;
        }
        if (q.lastError().isValid()) throw DbError(q.lastError().text());
        return true;
    }

    Database& db_;
    // A reference, so the caller's function must outlive the run.
    const std::function<bool(qint64, qint64)>& progress_;
    VerifyResult result_;
    // Findings by kind, counted whether listed or not.
    std::map<int, int> listed_;
    qint64 done_ = 0, total_ = 0;
    Entry start_;
    std::pair<qint64, qint64> configuration_{0, 0}, calibration_{0, 0};  // the entry with a counter's newest figure, the figure
    std::map<qint64, std::pair<qint64, QByteArray>> keys_;  // id: the entry that introduced it, the public key
    std::vector<Pending> batch_;
    std::unordered_map<qint64, RowState> tickets_;
    QHash<QString, RowState> fixed_;
    QHash<QPair<QString, qint64>, Digest> base_;
    QHash<QString, Digest> baseFixed_;
    QSet<qint64> seenTickets_;
    QSet<QString> seenCars_;
};
}  // namespace

// A new kind needs a case here and in arabicLine(), or its line comes out empty.
QString Finding::line() const {
    switch (kind) {
    case Kind::NoRecord: return QStringLiteral("no weighing record in this database");
    case Kind::Gap:
        return seq == last ? QStringLiteral("entry %1: missing (deleted)").arg(seq)
                           : QStringLiteral("entries %1-%2: missing (deleted)").arg(seq).arg(last);
    case Kind::BrokenLink: return QStringLiteral("entry %1: does not follow the entry before it").arg(seq);
    case Kind::Altered: return QStringLiteral("entry %1: changed after it was written (its hash does not match)").arg(seq);
    case Kind::BadSignature: return QStringLiteral("entry %1: bad signature (not signed by its station's key)").arg(seq);
    case Kind::UnknownKey: return QStringLiteral("entry %1: signed with unknown key %2").arg(seq).arg(key);
    case Kind::BaseAltered:
        return QStringLiteral("entry %1: the rows older than the record are not the ones it lists").arg(seq);
    case Kind::RowDiffers: return QStringLiteral("%1 %2: differs from entry %3").arg(table, key).arg(seq);
    case Kind::RowMissing: return QStringLiteral("%1 %2: missing, though entry %3 holds it").arg(table, key).arg(seq);
    case Kind::RowUnrecorded: return QStringLiteral("%1 %2: in no entry of the record").arg(table, key);
    case Kind::CounterDiffers:
        return seq == 0 ? QStringLiteral("%1 counter: %2, though no entry of the record raised it").arg(key).arg(held)
                        : QStringLiteral("%1 counter: %2, though entry %3 raised it to %4").arg(key).arg(held).arg(seq).arg(recorded);
    }
    return {};
}

QString Finding::arabicLine() const {
    // Used by the three row kinds only; for the others table and key do not name a row and the
    // text is dropped.
    const QString where = table == u"Fixedweight" ? QStringLiteral("الوزن الثابت للسيارة %1").arg(key)
                          : table == u"Tempweight" ? QStringLiteral("الوزنة المعلقة رقم %1").arg(key)
                                                   : QStringLiteral("التذكرة رقم %1").arg(key);
    switch (kind) {
    case Kind::NoRecord: return QStringLiteral("لا يوجد سجل وزن فى قاعدة البيانات هذه");
    case Kind::Gap:
        return seq == last ? QStringLiteral("القيد رقم %1 محذوف من السجل").arg(seq)
                           : QStringLiteral("القيود من %1 الى %2 محذوفة من السجل").arg(seq).arg(last);
    case Kind::BrokenLink: return QStringLiteral("القيد رقم %1 لا يتبع القيد الذى قبله").arg(seq);
    case Kind::Altered: return QStringLiteral("القيد رقم %1 عدل بعد كتابته").arg(seq);
    case Kind::BadSignature: return QStringLiteral("توقيع القيد رقم %1 غير صحيح").arg(seq);
    case Kind::UnknownKey: return QStringLiteral("القيد رقم %1 موقع بمفتاح غير معروف").arg(seq);
    case Kind::BaseAltered: return QStringLiteral("الوزنات السابقة لبداية السجل تغيرت");
    case Kind::RowDiffers: return QStringLiteral("%1 لا تطابق القيد رقم %2").arg(where).arg(seq);
    case Kind::RowMissing: return QStringLiteral("%1 محذوفة، والقيد رقم %2 يثبتها").arg(where).arg(seq);
    case Kind::RowUnrecorded: return QStringLiteral("%1 غير مسجلة فى سجل الوزن").arg(where);
    case Kind::CounterDiffers: {
        const QString counter = key == u"calibration" ? QStringLiteral("عداد المعايرة") : QStringLiteral("عداد تعديل الإعدادات");
        return seq == 0 ? QStringLiteral("%1 يساوى %2، ولم يرفعه أى قيد فى السجل").arg(counter).arg(held)
                        : QStringLiteral("%1 يساوى %2، والقيد رقم %3 رفعه الى %4").arg(counter).arg(held).arg(seq).arg(recorded);
    }
    }
    return {};
}

// Counts the unlisted findings too: with 230 of one kind, 200 are listed and the summary says 230.
QString VerifyResult::summary() const {
    const qint64 problems = findings.size() + moreFindings;
    return QStringLiteral("%1: %2 entries, %3 keys, %4 rows checked, %5 finding(s)")
        .arg(problems == 0 ? QStringLiteral("intact") : QStringLiteral("NOT intact"))
        .arg(entries)
        .arg(keys)
        .arg(rows)
        .arg(problems);
}

QString VerifyResult::arabicSummary() const {
    const qint64 problems = findings.size() + moreFindings;
    return (problems == 0 ? QStringLiteral("سجل الوزن سليم") : QStringLiteral("سجل الوزن غير سليم: %1 ملاحظة").arg(problems)) +
           QStringLiteral("\nعدد القيود %1، المفاتيح %2، الوزنات المفحوصة %3").arg(entries).arg(keys).arg(rows);
}

VerifyResult verifyRecord(Database& db, const std::function<bool(qint64, qint64)>& progress) {
    return Checker(db, progress).run();
}

}  // namespace wb::record
