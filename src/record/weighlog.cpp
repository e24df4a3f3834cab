/*
 * Writes the signed, chained weighing record and provides the encodings and digests used to check
 * it. New entries go through append, which under the numbering lock reads the end of the chain,
 * begins the record or registers the station's key where needed, and then has the entry hashed,
 * signed and inserted. Row entries take their figures and digest from the row as the database
 * holds it, while events carry only text. Hashes rest on length-prefixed fields and one fixed
 * spelling for each value, so a change to field order, column classes or number format makes
 * existing entries and rows fail their check. The reading side finds a row's newest entry, to
 * compare the row with it or to make a stamp.
 */
#include "record/weighlog.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "data/database.h"
#include "data/schema.h"
#include "record/stationkey.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <sodium.h>
#include <vector>

namespace wb::record {

namespace {
// These head the hashed bytes, so an entry and a row can never encode alike, and fromCode knows
// its input by the first. Changing either changes the hashes made with it.
const QByteArray kEntryMagic("WBLOG1");
const QByteArray kRowMagic("WBROW1");

// Writes length, colon, bytes, comma: "abc" becomes "3:abc,". The length keeps neighbours apart:
// "ab" and "c" give "2:ab,1:c,", while "a" and "bc" give "1:a,2:bc,", though both pairs join to
// the same text.
void netstring(QByteArray& out, const QByteArray& bytes) {
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}
// The length counts UTF-8 bytes, not characters, so one Arabic letter counts 2.
void netstring(QByteArray& out, const QString& text) { netstring(out, text.toUtf8()); }

// Reads one netstring at pos; false when there is none.
bool readNetstring(const QByteArray& in, qsizetype& pos, QByteArray* out) {
    const qsizetype colon = in.indexOf(':', pos);
    // Wants one to nine characters of length before the colon, which keeps the sums below far from
    // overflow. A missing colon (-1) fails here as well.
    if (colon <= pos || colon - pos > 9) return false;
    bool ok = false;
    const qsizetype n = in.mid(pos, colon - pos).toLongLong(&ok);
    // The closing comma must lie inside the input, so a text cut short is refused. In "3:abc," the
    // colon is at 1 and the comma at 5, and pos moves on to 6.
    if (!ok || n < 0 || colon + 1 + n >= in.size() || in[colon + 1 + n] != ',') return false;
    *out = in.mid(colon + 1, n);
    pos = colon + 2 + n;
    return true;
}

// The fewest digits that read back as the same double, without an exponent: 1250.0 gives "1250". A
// number thus has one spelling in the hashes.
QString decimal(double d) { return QString::number(d, 'f', QLocale::FloatingPointShortest); }

QString programVersion() {
    return QStringLiteral("%1.%2.%3").arg(WB_VERSION_MAJOR).arg(WB_VERSION_MINOR).arg(WB_VERSION_PATCH);
}

// A station name that is empty or only blanks gives way to the machine's host name.
QString stationName(const AppSession& s) {
    const QString name = s.StationName.trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

enum class ColumnClass { Text, Real, Integer, Date, DateTime };
// Goes by the column's name, not the type the driver reports, so a value is spelled alike
// whichever type it arrives in. Names are matched with case, and a column not recognised is text.
// Moving a column to another class can change the digests of rows already recorded.
ColumnClass classOf(const QString& column) {
    static const QStringList reals = {QStringLiteral("Car_W1"), QStringLiteral("Mak_W1"), QStringLiteral("Car_W2"),
                                      QStringLiteral("Mak_W2"), QStringLiteral("Car_Net"), QStringLiteral("Mak_Net"),
                                      QStringLiteral("Total"), QStringLiteral("ContainerCount")};
    static const QStringList integers = {QStringLiteral("ID"), QStringLiteral("In_Out_ext"), QStringLiteral("FIRST_USER"),
                                         QStringLiteral("SECOND_USER"), QStringLiteral("del")};
    if (reals.contains(column)) return ColumnClass::Real;
    if (integers.contains(column)) return ColumnClass::Integer;
    if (column.contains(QStringLiteral("_Date"))) return ColumnClass::Date;
    if (column == u"WNow") return ColumnClass::DateTime;
    return ColumnClass::Text;
}

// Brings a value to one spelling before it is hashed: the double 1250 and the text "1250.0" in a
// Real column both give "1250". What does not read as a number keeps its own text behind a
// question mark, so "abc" gives "?abc" and is not mistaken for 0.
QString valueText(ColumnClass c, const QVariant& v) {
    switch (c) {
    case ColumnClass::Real: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? decimal(d) : u'?' + v.toString();
    }
    case ColumnClass::Integer: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok) return QString::number(n);
        // Text such as "7.5" fails as an integer; it is then spelled as a decimal, so the fraction
        // still counts in the digest.
        const double d = v.toDouble(&ok);
        return ok ? decimal(d) : u'?' + v.toString();
    }
    case ColumnClass::Date:
        // Only real date values are brought to the canonical form; text is taken as it stands.
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return Database::canonicalDate(v.toDate());
        return v.toString();
    case ColumnClass::DateTime:
        if (v.typeId() == QMetaType::QDateTime) return Database::canonicalDateTime(v.toDateTime());
        return v.toString();
    case ColumnClass::Text: break;
    }
    return v.toString();
}

// The end of the chain, which the next entry links to; seq 0 means there are no entries.
struct Last {
    qint64 seq = 0;
    QString hash;
};

// For numbering, the answer holds only while append has the numbering lock; without it two
// stations could take the same next number.
Last lastEntry(Database& db) {
    QSqlQuery q = db.query(QStringLiteral("select seq, hash from weighlog order by seq desc limit 1"));
    if (!q.next()) return {};
    return {q.value(0).toLongLong(), q.value(1).toString()};
}

// An empty text, never NULL: a null QString binds as NULL.
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// The entry must be complete before this call, since a field set afterwards would no longer fit
// the hash. The signature covers the 32 raw bytes of the hash, not its hex text, and the check
// verifies the same bytes. The caller's entry receives hash and sig, which begin() and append()
// need for the next link.
void insertEntry(Database& db, Entry& e, const StationKey& key) {
    e.hash = e.computedHash();
    e.sig = QString::fromLatin1(key.sign(QByteArray::fromHex(e.hash.toLatin1())).toBase64());
    // The twenty values must stand in the order of entryColumns().
    db.execute(QStringLiteral("insert into weighlog (%1) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(entryColumns()),
               {e.seq, text(e.loggedAt), text(e.station), e.keyId, e.ticket, text(e.kind), text(e.table), text(e.carNo),
                text(e.carW), int(e.carTyped), text(e.makW), int(e.makTyped), text(e.net), text(e.op), text(e.version),
                text(e.rowDigest), text(e.detail), text(e.prevHash), text(e.hash), text(e.sig)});
}

// Fills what each entry has in common. An empty Last gives seq 1 and no previous hash, which makes
// the start entry; the time is this machine's local time.
Entry newEntry(const AppSession& s, const Last& last) {
    Entry e;
    e.seq = last.seq + 1;
    e.prevHash = last.hash;
    e.loggedAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    e.station = stationName(s);
    e.op = s.CurUserName;
    e.version = programVersion();
    return e;
}

// The check finds the key by this prefix and reads the 64 hex digits after it, so the two must
// change together.
QString keyDetail(const StationKey& key) { return QStringLiteral("public-key=") + key.publicHex(); }

// Takes the highest id plus one, or 1 in an empty table. That is unique only under the numbering
// lock, which append holds.
qint64 registerKey(Database& db, const AppSession& s, const StationKey& key) {
    const qint64 id = db.scalar(QStringLiteral("select coalesce(max(id), 0) + 1 from weighkeys")).toLongLong();
    db.execute(QStringLiteral("insert into weighkeys (id, station, public_key, added) values (?, ?, ?, ?)"),
               {id, stationName(s), key.publicHex(),
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    return id;
}

using LineHash = std::array<unsigned char, crypto_hash_sha256_BYTES>;

// One row older than the record, as the first entry's digest takes it.
LineHash baseLine(const QString& table, qint64 ticket, const QString& car, const QString& digest) {
    // Hashing brings each row to 32 bytes, so digestOfLines can sort the lines and join them
    // without separators.
    QByteArray line;
    netstring(line, table);
    netstring(line, QString::number(ticket));
    netstring(line, car);
    netstring(line, digest);
    LineHash h{};
    crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(line.constData()), quint64(line.size()));
    return h;
}

// Sorted here, not by the engine: the order must not depend on its collation.
BaseDigest digestOfLines(std::vector<LineHash>& lines) {
    // Sorts the caller's vector in place. Equal sets of rows give equal digests in whatever order
    // they were read, which matters because baseDigest() reads the list without an order.
    std::sort(lines.begin(), lines.end());
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    for (const auto& h : lines) crypto_hash_sha256_update(&st, h.data(), h.size());
    LineHash out{};
    crypto_hash_sha256_final(&st, out.data());
    return {qint64(lines.size()), QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size())).toHex())};
}

// The first entry: the rows there before the record began, and the key that signs it.
Last begin(Database& db, const AppSession& s, const StationKey& key, const Progress& progress) {
    qint64 total = 0, done = 0;
    // The counts serve progress alone, so they are skipped without it.
    if (progress)
        for (const char* t : {"weight", "Tempweight", "Fixedweight"})
            total += db.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toLongLong();
    std::vector<LineHash> lines;
    // In pages along the ticket index: the server cannot take a row while a
    // result is still being read on the same connection.
    constexpr int kPage = 20000;
    struct BaseRow {
        qint64 ticket;
        QString car;
        QString digest;
    };
    for (const char* table : {"weight", "Tempweight", "Fixedweight"}) {
        const bool fixed = qstrcmp(table, "Fixedweight") == 0;
        // Below 0, so that a ticket 0 falls into the first page.
        qint64 after = -1;
        for (;;) {
            std::vector<BaseRow> page;
            {
                QSqlQuery rows(db.handle());
                rows.setForwardOnly(true);
                // Fixedweight goes by car, not by ticket, so it is read in one go.
                const QString sql = fixed ? QStringLiteral("select * from Fixedweight")
                                          : QStringLiteral("select * from %1 where ID > %2 order by ID limit %3")
                                                .arg(QLatin1String(table))
                                                .arg(after)
                                                .arg(kPage);
                if (!rows.exec(sql)) throw DbError(rows.lastError().text());
                std::optional<RowDigester> digester;
                while (rows.next()) {
                    if (!digester) digester.emplace(rows.record(), db);
                    page.push_back({rows.value(QStringLiteral("ID")).toLongLong(), text(rows.value(QStringLiteral("Car_No")).toString()),
                                    digester->of(rows)});
                }
                if (rows.lastError().isValid()) throw DbError(rows.lastError().text());
            }
            QSqlQuery insert(db.handle());
            if (!insert.prepare(QStringLiteral("insert into weighlog_base (tbl, ticket, car_no, row_digest) values (?, ?, ?, ?)")))
                throw DbError(insert.lastError().text());
            for (const BaseRow& r : page) {
                insert.bindValue(0, QString::fromLatin1(table));
                insert.bindValue(1, r.ticket);
                insert.bindValue(2, r.car);
                insert.bindValue(3, r.digest);
                if (!insert.exec()) throw DbError(insert.lastError().text());
                // Hashes the very values just stored, so baseDigest() can later reach the same
                // figure from the table.
                lines.push_back(baseLine(QString::fromLatin1(table), r.ticket, r.car, r.digest));
            }
            done += qint64(page.size());
            if (progress) progress(done, total);
            // A page that is not full is the last: 45000 rows come as 20000, 20000 and 5000. With
            // exactly 40000 a third, empty page ends the loop here, before back() would be called
            // on it.
            if (fixed || int(page.size()) < kPage) break;
            after = page.back().ticket;
        }
    }
    const BaseDigest base = digestOfLines(lines);
    Entry e = newEntry(s, {});
    e.kind = kind::Start;
    // The id has to be known before insertEntry, because it is one of the hashed fields.
    e.keyId = registerKey(db, s, key);
    // checkBase() compares the front of this text up to the second semicolon; the key comes after
    // it.
    e.detail = QStringLiteral("rows=%1;digest=%2;%3").arg(base.rows).arg(base.digest, keyDetail(key));
    insertEntry(db, e, key);
    return {e.seq, e.hash};
}

// Appends one entry under the numbering lock, beginning the record and
// registering this station's key first where needed.
qint64 append(Database& db, const AppSession& s, Entry e, const Progress& progress = {}) {
    // Stays 0 when no entry beyond the start was asked for.
    qint64 seq = 0;
    db.transaction([&] {
        // Taken before the end of the chain is read and held until the new entry is in, so no
        // other station can link to the same predecessor.
        db.lock(Database::Lock::Numbering);
        const StationKey& key = StationKey::of(s.AppDir);
        Last last = lastEntry(db);
        // begin() also registers this station's key, so the lookup below finds it and no key entry
        // follows the start.
        if (last.seq == 0) last = begin(db, s, key, progress);
        // Looked up by the public key, so a station whose key has changed introduces the new one
        // first. With 41 as the last entry, the key entry becomes 42 and the requested one 43, and
        // the check knows the key by the time it meets 43.
        QVariant keyId = db.scalar(QStringLiteral("select id from weighkeys where public_key=?"), {key.publicHex()});
        if (!keyId.isValid() || keyId.isNull()) {
            Entry k = newEntry(s, last);
            k.kind = kind::Key;
            k.keyId = registerKey(db, s, key);
            k.detail = keyDetail(key);
            insertEntry(db, k, key);
            last = {k.seq, k.hash};
            keyId = k.keyId;
        }
        if (e.kind.isEmpty()) return;  // only the start
        // Numbered only now, because begin() or a key entry may have moved the end of the chain.
        const Entry base = newEntry(s, last);
        e.seq = base.seq;
        e.prevHash = base.prevHash;
        e.loggedAt = base.loggedAt;
        e.station = base.station;
        e.op = base.op;
        e.version = base.version;
        e.keyId = keyId.toLongLong();
        insertEntry(db, e, key);
        seq = e.seq;
    });
    return seq;
}

// Reads e.kind, which must be set first. Completions and voids take the second weighing and the
// net from Total; other kinds take the first weighing and leave net empty.
void fillFromRow(Entry& e, const QSqlRecord& r, std::optional<Typed> typed) {
    const bool second = e.kind == kind::Completion || e.kind == kind::Void;
    e.carNo = r.value(QStringLiteral("Car_No")).toString();
    e.carW = valueText(ColumnClass::Real, r.value(second ? QStringLiteral("Car_W2") : QStringLiteral("Car_W1")));
    e.makW = valueText(ColumnClass::Real, r.value(second ? QStringLiteral("Mak_W2") : QStringLiteral("Mak_W1")));
    if (second) e.net = valueText(ColumnClass::Real, r.value(QStringLiteral("Total")));
    // When the caller does not say what was typed, one mark in the row answers for both weights.
    if (!typed) {
        const bool mark = r.value(second ? QStringLiteral("Field2") : QStringLiteral("Field1")).toString().trimmed() == u"1";
        typed = Typed{mark, mark};
    }
    e.carTyped = typed->car;
    e.makTyped = typed->mak;
}

// Turns a name in any case into one of three fixed literals. A table name cannot be bound as a
// parameter, so only these literals go into the SQL, and the stored tbl has a single spelling to
// compare with. Other names throw std::logic_error.
const char* checkedTable(const QString& table) {
    if (table.compare(QStringLiteral("weight"), Qt::CaseInsensitive) == 0) return "weight";
    if (table.compare(QStringLiteral("Tempweight"), Qt::CaseInsensitive) == 0) return "Tempweight";
    if (table.compare(QStringLiteral("Fixedweight"), Qt::CaseInsensitive) == 0) return "Fixedweight";
    throw std::logic_error("not a weighing table");
}

QString rowKeyColumn(const char* table) { return qstrcmp(table, "Fixedweight") == 0 ? QStringLiteral("Car_No") : QStringLiteral("ID"); }

// The two ticket tables are searched together, so the newest entry may name the other table than
// the one asked for; rowProblem compares the two. Events have no table and are passed over.
std::optional<Entry> newestOfRow(Database& db, const char* table, const QVariant& key) {
    QSqlQuery q = qstrcmp(table, "Fixedweight") == 0
                      ? db.query(QStringLiteral("select %1 from weighlog where car_no=? and tbl='Fixedweight' "
                                                "order by seq desc limit 1")
                                     .arg(entryColumns()),
                                 {key.toString()})
                      : db.query(QStringLiteral("select %1 from weighlog where ticket=? and tbl in ('weight', 'Tempweight') "
                                                "order by seq desc limit 1")
                                     .arg(entryColumns()),
                                 {key.toLongLong()});
    if (!q.next()) return std::nullopt;
    return Entry::fromRecord(q.record());
}
}  // namespace

QString recordStation(const AppSession& s) { return stationName(s); }

// Lower-case hex. Hashes are compared as text, so the case is part of the format.
QString sha256Hex(const QByteArray& bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
    crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h.data()), int(h.size())).toHex());
}

// A kind without a name here is shown by its stored code.
QString kindName(const QString& k) {
    if (k == kind::Start) return QStringLiteral("بداية السجل");
    if (k == kind::Key) return QStringLiteral("مفتاح محطة");
    if (k == kind::First) return QStringLiteral("وزنة أولى");
    if (k == kind::FixedStored) return QStringLiteral("حفظ وزن ثابت");
    if (k == kind::FixedUsed) return QStringLiteral("استخدام وزن ثابت");
    if (k == kind::Completion) return QStringLiteral("وزنة ثانية");
    if (k == kind::Void) return QStringLiteral("إلغاء تذكرة");
    if (k == kind::Reuse) return QStringLiteral("إعادة استخدام وزنة");
    if (k == kind::Removed) return QStringLiteral("حذف وزنة");
    if (k == kind::Setting) return QStringLiteral("تعديل إعداد يغير الوزن");
    if (k == kind::Mismatch) return QStringLiteral("تذكرة لا تطابق السجل");
    if (k == kind::Restore) return QStringLiteral("استعادة نسخة احتياطية");
    return k;
}

// The order is a contract: insertEntry binds by it, fromRecord reads by position, and the first 18
// columns follow the encoding.
const QString& entryColumns() {
    static const QString columns = QStringLiteral(
        "seq, logged_at, station, key_id, ticket, kind, tbl, car_no, car_w, car_typed, mak_w, mak_typed, net, operator, "
        "version, row_digest, detail, prev_hash, hash, sig");
    return columns;
}

QString mismatchMessage() { return QStringLiteral("بيانات هذه التذكرة لا تطابق سجل الوزن"); }

// Covers 18 fields and leaves out hash and sig, which are derived from them. prevHash is among the
// 18, so each hash depends on the whole chain before it. Flags are written as 0 or 1.
QByteArray Entry::encoding() const {
    QByteArray out = kEntryMagic;
    for (const QString& f : {QString::number(seq), loggedAt, station, QString::number(keyId), QString::number(ticket), kind,
                             table, carNo, carW, QString::number(int(carTyped)), makW, QString::number(int(makTyped)), net, op,
                             version, rowDigest, detail, prevHash})
        netstring(out, f);
    return out;
}

QString Entry::computedHash() const { return sha256Hex(encoding()); }

namespace {
// The fields in the encoding's order, then hash and sig.
Entry fromValues(const QVariantList& v) {
    // value() gives an invalid QVariant past the end of the list, so a short list yields zeros and
    // empty texts.
    Entry e;
    e.seq = v.value(0).toLongLong();
    e.loggedAt = v.value(1).toString();
    e.station = v.value(2).toString();
    e.keyId = v.value(3).toLongLong();
    e.ticket = v.value(4).toLongLong();
    e.kind = v.value(5).toString();
    e.table = v.value(6).toString();
    e.carNo = v.value(7).toString();
    e.carW = v.value(8).toString();
    e.carTyped = v.value(9).toInt() != 0;
    e.makW = v.value(10).toString();
    e.makTyped = v.value(11).toInt() != 0;
    e.net = v.value(12).toString();
    e.op = v.value(13).toString();
    e.version = v.value(14).toString();
    e.rowDigest = v.value(15).toString();
    e.detail = v.value(16).toString();
    e.prevHash = v.value(17).toString();
    e.hash = v.value(18).toString();
    e.sig = v.value(19).toString();
    return e;
}
}  // namespace

Entry Entry::fromRecord(const QSqlRecord& r) {
    QVariantList v;
    // By position, not by name: the query must select entryColumns() as it stands.
    for (int i = 0; i < 20; ++i) v << r.value(i);
    return fromValues(v);
}

// The 18 encoded fields with the signature as the nineteenth. The hash is left out because it
// follows from the others.
QByteArray Entry::code() const {
    QByteArray out = encoding();
    netstring(out, sig);
    return out;
}

// Gives nothing for a wrong start, a broken netstring or a field count other than 19. An entry
// that comes back is well formed but not yet verified.
std::optional<Entry> Entry::fromCode(const QByteArray& code) {
    if (!code.startsWith(kEntryMagic)) return std::nullopt;
    qsizetype pos = kEntryMagic.size();
    QVariantList f;
    QByteArray one;
    while (pos < code.size()) {
        if (!readNetstring(code, pos, &one)) return std::nullopt;
        f << QString::fromUtf8(one);
    }
    if (f.size() != 19) return std::nullopt;
    // Filling place 18 moves the signature to 19, where fromValues expects it.
    f.insert(18, QVariant());  // the hash is not carried: it is computed
    Entry e = fromValues(f);
    // Fits the fields by construction, so it cannot reveal a changed field; only checking the
    // signature against this hash can.
    e.hash = e.computedHash();
    return e;
}

RowDigester::RowDigester(const QSqlRecord& shape, const Database& db) : db_(db) {
    // A column the row lacks gets -1 and later counts as null.
    for (const QString& c : weighingColumns()) index_ << shape.indexOf(c);
}

// Walks weighingColumns(), not the row, so the order of columns in the table does not matter, and
// columns outside that list do not enter the digest.
QString RowDigester::digestValues(const std::function<QVariant(int)>& value) const {
    QByteArray out = kRowMagic;
    const QStringList& cols = weighingColumns();
    for (int i = 0; i < cols.size(); ++i) {
        const QVariant v = index_[i] < 0 ? QVariant() : db_.readable(value(index_[i]));
        // Null is "n" and a value is "s" with its text, so null ("1:n,") and an empty text
        // ("1:s,") give different digests.
        if (v.isNull()) netstring(out, QByteArrayLiteral("n"));
        else netstring(out, u's' + valueText(classOf(cols[i]), v));
    }
    return sha256Hex(out);
}

QString RowDigester::of(const QSqlRecord& row) const {
    return digestValues([&](int i) { return row.value(i); });
}

QString rowDigest(const QSqlRecord& row, const Database& db) { return RowDigester(row, db).of(row); }

// Recomputes from the stored list the figure begin() wrote into the start entry; the two agree as
// long as the list is unchanged.
BaseDigest baseDigest(Database& db) {
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select tbl, ticket, car_no, row_digest from weighlog_base")))
        throw DbError(q.lastError().text());
    std::vector<LineHash> lines;
    while (q.next())
        lines.push_back(baseLine(q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString()));
    if (q.lastError().isValid()) throw DbError(q.lastError().text());
    return digestOfLines(lines);
}

void ensureWeighLog(Database& db) {
    const bool server = db.engine() == Database::Engine::Postgres;
    QStringList missing;
    const QStringList counters = sealCountersSchema(server);
    if (!db.hasTable(QStringLiteral("weighlog"))) {
        missing = weighLogSchema(server);
        // A new database gets the counters from the test below, so they are cut off here to avoid
        // creating them twice.
        missing.resize(missing.size() - counters.size());  // the counters come last
    }
    // A record begun before the counters were kept gets them on its own.
    if (!db.hasTable(QStringLiteral("sealcounters"))) missing << counters;
    // A file whose record began before the replace guards gets them.
    if (!server && missing.isEmpty() &&
        db.scalar(QStringLiteral("select count(*) from sqlite_master where type='trigger' and name='weighlog_no_replace'"))
                .toInt() == 0)
        missing << weighLogReplaceGuards();
    if (missing.isEmpty()) return;
    db.transaction([&] {
        for (const QString& st : missing) db.execute(st);
    });
}

// An entry without a kind makes append stop once the record and this station's key exist. Calling
// it again adds nothing unless the key is new.
void startWeighLog(Database& db, const AppSession& session, const Progress& progress) {
    ensureWeighLog(db);
    append(db, session, Entry{}, progress);
}

// Call it after the row is saved: the row is read back, so the digest covers what the database
// holds and not what the caller meant to store. A row that is not found throws DbError.
qint64 recordRow(Database& db, const AppSession& s, const QString& k, const QString& table, const QVariant& key,
                 std::optional<Typed> typed, const QString& detail) {
    const char* t = checkedTable(table);
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where %2=?").arg(QLatin1String(t), rowKeyColumn(t)), {key});
    if (!q.next()) throw DbError(QStringLiteral("لم يوجد السجل المحفوظ لكتابته فى سجل الوزن"));
    Entry e;
    e.kind = k;
    e.table = QLatin1String(t);
    // Entries of fixed weights carry ticket 0, since they are found by car number.
    e.ticket = qstrcmp(t, "Fixedweight") == 0 ? 0 : q.value(QStringLiteral("ID")).toLongLong();
    e.rowDigest = rowDigest(q.record(), db);
    e.detail = detail;
    fillFromRow(e, q.record(), typed);
    // Closes the result before append uses the connection; begin() gives the reason.
    q.finish();
    return append(db, s, e);
}

// Must run before the rows are deleted, as it reads them. The car gets one entry for each of its
// rows, and none when it has no row. rowDigest stays empty, which later tells the check that the
// row is gone.
void recordRemoval(Database& db, const AppSession& s, const QString& table, const QString& carNo, const QString& detail) {
    const char* t = checkedTable(table);
    QList<QSqlRecord> rows;
    {
        QSqlQuery q = db.query(QStringLiteral("select * from %1 where Car_No=?").arg(QLatin1String(t)), {carNo});
        while (q.next()) rows << q.record();
    }
    for (const QSqlRecord& r : rows) {
        Entry e;
        e.kind = kind::Removed;
        e.table = QLatin1String(t);
        e.ticket = qstrcmp(t, "Fixedweight") == 0 ? 0 : r.value(QStringLiteral("ID")).toLongLong();
        e.detail = detail;
        fillFromRow(e, r, std::nullopt);
        append(db, s, e);
    }
}

// Leaves the table empty, so the entry never counts as the state of a row, even when it names a
// ticket.
qint64 recordEvent(Database& db, const AppSession& s, const QString& k, qint64 ticket, const QString& carNo,
                   const QString& detail) {
    Entry e;
    e.kind = k;
    e.ticket = ticket;
    e.carNo = carNo;
    e.detail = detail;
    return append(db, s, e);
}

// An empty result means no problem. The newest entry decides first, then the base list, and last
// whether the record has begun at all.
QString rowProblem(Database& db, const QString& table, const QVariant& key) {
    const char* t = checkedTable(table);
    const bool fixed = qstrcmp(t, "Fixedweight") == 0;
    std::optional<QSqlRecord> row;
    {
        QSqlQuery q = db.query(QStringLiteral("select * from %1 where %2=?").arg(QLatin1String(t), rowKeyColumn(t)), {key});
        if (q.next()) row = q.record();
    }
    QString expected;
    if (const auto e = newestOfRow(db, t, key)) {
        // The newest entry says the row was removed or belongs to the other table. Having no row
        // here is then right, and finding one is the problem: a ticket completed into weight
        // should no longer stand in Tempweight.
        if (e->table != QLatin1String(t) || e->rowDigest.isEmpty())
            return row ? QStringLiteral("the row is not in %1 by entry %2").arg(QLatin1String(t)).arg(e->seq) : QString();
        expected = e->rowDigest;
        if (!row) return QStringLiteral("the row of entry %1 is missing").arg(e->seq);
    } else {
        // Neither an entry nor a row, so there is nothing to compare.
        if (!row) return {};
        const QVariant base = db.scalar(
            fixed ? QStringLiteral("select row_digest from weighlog_base where car_no=? and tbl=?")
                  : QStringLiteral("select row_digest from weighlog_base where ticket=? and tbl=?"),
            {fixed ? QVariant(key.toString()) : QVariant(key.toLongLong()), QString::fromLatin1(t)});
        if (base.isValid() && !base.isNull()) {
            expected = base.toString();
        } else {
            // A database whose record has not begun has nothing to hold the row against.
            if (lastEntry(db).seq == 0) return {};
            return QStringLiteral("the row is in no entry");
        }
    }
    const QString now = rowDigest(*row, db);
    // Sixteen digits of each digest are enough to tell them apart in a message; the comparison
    // uses them whole.
    return now == expected ? QString() : QStringLiteral("the row differs from its entry (%1, now %2)").arg(expected.left(16), now.left(16));
}

// A DbError while recording is only logged, so the user still gets the message about the ticket.
// Other exceptions pass through.
QString reportMismatch(Database& db, const AppSession& s, const MismatchFound& m) {
    try {
        recordEvent(db, s, kind::Mismatch, m.ticket, m.carNo, m.problem);
    } catch (const DbError& e) {
        qWarning("a mismatch of ticket %lld could not be recorded: %s", m.ticket, qPrintable(e.message()));
    }
    return mismatchMessage();
}

// Gives nothing without a record or when no entry names the row, so a row known only from the base
// list has no stamp. The stamp carries the entry as code(), which fromCode can read back.
std::optional<Stamp> stampOf(Database& db, const QString& table, const QVariant& key) {
    if (!db.hasTable(QStringLiteral("weighlog"))) return std::nullopt;
    const auto e = newestOfRow(db, checkedTable(table), key);
    if (!e) return std::nullopt;
    return Stamp{e->seq, QString::fromUtf8(e->code())};
}

}  // namespace wb::record
