/*
 * Decodes the text of a printed ticket into a record entry, lists its values and tests them,
 * collecting lines to print. The signature is checked first, with the caller's key or else the one
 * registeredKey reads from the database. Given a database, the entry stored under the same number
 * is then compared with the code, and the present row of the ticket or fixed weight is held
 * against the record. A failed test clears a shared flag without stopping later ones, so one run
 * can report several problems; text that cannot be decoded ends the check at once.
 */
#include "ticketcheck.h"

#include "data/database.h"
#include "record/stationkey.h"
#include "record/weighlog.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace wb::verify {

namespace {
using record::Entry;

// Pads the label, colon included, to 16 characters so the values line up. The value is filled in
// last, so a %1 inside it stays as written.
QString field(const char* name, const QString& value) {
    return QStringLiteral("%1 %2").arg(QLatin1String(name) + u':', -16).arg(value.isEmpty() ? QStringLiteral("-") : value);
}

// An empty weight stays empty even when typed is set, which lets field show it as "-"; "12000"
// with typed set gives "12000 (typed by hand)".
QString weight(const QString& w, bool typed) {
    if (w.isEmpty()) return {};
    return typed ? w + QStringLiteral(" (typed by hand)") : w;
}

// The key a database registers under id, and whether its record introduces that same key.
struct RegisteredKey {
    QByteArray key;
    bool inRecord = false;
};
RegisteredKey registeredKey(Database& db, qint64 id) {
    RegisteredKey r;
    if (!db.hasTable(QStringLiteral("weighkeys"))) return r;
    const QString hex = db.scalar(QStringLiteral("select public_key from weighkeys where id=?"), {id}).toString();
    r.key = QByteArray::fromHex(hex.toLatin1());
    if (r.key.size() != 32) {
        r.key.clear();
        return r;
    }
    // Only the oldest Start or Key entry for this id counts; a key named in a later one does not.
    const QString detail = db.scalar(QStringLiteral("select detail from weighlog where key_id=? and kind in (?, ?) "
                                                    "order by seq limit 1"),
                                     {id, record::kind::Start, record::kind::Key})
                               .toString();
    r.inRecord = detail.contains(QStringLiteral("public-key=") + QString::fromLatin1(r.key.toHex()));
    return r;
}

}  // namespace

TicketCheck checkTicket(const QByteArray& code, const QByteArray& publicKey, Database* db) {
    TicketCheck r;
    const std::optional<Entry> e = Entry::fromCode(code);
    if (!e) {
        r.lines << QStringLiteral("not the code of a weighing record entry");
        return r;
    }
    bool ok = true;
    const auto fail = [&](const QString& line) {
        r.lines << line;
        ok = false;
    };
    r.lines << field("station", e->station) << field("entry", QStringLiteral("%1 (%2)").arg(e->seq).arg(e->kind))
            << field("ticket", e->ticket > 0 ? QString::number(e->ticket) : QString()) << field("time", e->loggedAt)
            << field("car", e->carNo) << field("car weight", weight(e->carW, e->carTyped))
            << field("trailer weight", weight(e->makW, e->makTyped)) << field("net", e->net)
            << field("operator", e->op);

    // A given key takes precedence over the registered one; if the two differ that is a failure,
    // yet the signature is still tested with the given key.
    QByteArray key = publicKey;
    if (db) {
        const RegisteredKey reg = registeredKey(*db, e->keyId);
        if (!reg.key.isEmpty() && !reg.inRecord)
            fail(QStringLiteral("key %1: the database lists it, but no entry of its record introduces it").arg(e->keyId));
        if (!publicKey.isEmpty() && !reg.key.isEmpty() && reg.key != publicKey)
            fail(QStringLiteral("key %1: the database registers another key than the one given").arg(e->keyId));
        if (key.isEmpty()) key = reg.key;
    }
    // An unchecked signature counts as failed, so a code cannot pass without a key.
    if (key.isEmpty()) {
        fail(QStringLiteral("signature not checked: no public key for key %1 (give --public-key, or the database)")
                 .arg(e->keyId));
    } else {
        r.lines << field("key", QStringLiteral("%1, %2").arg(e->keyId).arg(record::StationKey::fingerprintOf(key)));
        // The signature is tested against the hash as bytes, not as its hex text, hence the
        // decoding.
        if (record::StationKey::verify(key, QByteArray::fromHex(e->hash.toLatin1()), QByteArray::fromBase64(e->sig.toLatin1())))
            r.lines << QStringLiteral("signature valid");
        else
            fail(QStringLiteral("signature NOT valid"));
    }

    if (db) {
        if (!db->hasTable(QStringLiteral("weighlog"))) {
            fail(QStringLiteral("the database has no weighing record"));
        } else {
            QSqlQuery q = db->query(QStringLiteral("select %1 from weighlog where seq=?").arg(record::entryColumns()), {e->seq});
            if (!q.next()) {
                fail(QStringLiteral("entry %1: not in the database").arg(e->seq));
            } else {
                const Entry stored = Entry::fromRecord(q.record());
                // Both the hash stored in the row and the one computedHash gives for that row must
                // equal the code's; a matching stored hash alone is not enough.
                if (stored.hash == e->hash && stored.computedHash() == e->hash)
                    r.lines << QStringLiteral("entry %1 in the database: the same").arg(e->seq);
                else
                    fail(QStringLiteral("entry %1 in the database: NOT the same").arg(e->seq));
            }
            q.finish();
            if (e->table == u"Fixedweight") {
                // Fixedweight rows are looked up by car number, the others by ticket number; an
                // entry of another table without a positive ticket number gets no row check.
                const QString problem = record::rowProblem(*db, QStringLiteral("Fixedweight"), e->carNo);
                if (problem.isEmpty())
                    r.lines << QStringLiteral("fixed weight of %1 in the database: matches its newest entry").arg(e->carNo);
                else
                    fail(QStringLiteral("fixed weight of %1 in the database: %2").arg(e->carNo, problem));
            } else if (e->ticket > 0) {
                QSqlQuery n = db->query(QStringLiteral("select seq, kind from weighlog where ticket=? and tbl in "
                                                       "('weight', 'Tempweight') order by seq desc limit 1"),
                                        {e->ticket});
                // A later entry is only noted, not failed: for a code of entry 40 whose ticket has
                // 57 as its newest entry, the line names 57 and ok is left as it was.
                if (n.next() && n.value(0).toLongLong() != e->seq)
                    r.lines << QStringLiteral("ticket %1: entry %2 (%3) came after this one")
                                   .arg(e->ticket)
                                   .arg(n.value(0).toLongLong())
                                   .arg(n.value(1).toString());
                n.finish();
                // Wherever the ticket's row is now: pending or completed.
                QStringList problems;
                // Both tables are asked, and a problem in either fails the ticket, with the
                // table's name before each.
                for (const QString& table : {QStringLiteral("Tempweight"), QStringLiteral("weight")}) {
                    const QString p = record::rowProblem(*db, table, e->ticket);
                    if (!p.isEmpty()) problems << table + QStringLiteral(": ") + p;
                }
                if (problems.isEmpty())
                    r.lines << QStringLiteral("ticket %1 in the database: matches its newest entry").arg(e->ticket);
                else
                    fail(QStringLiteral("ticket %1 in the database: %2").arg(e->ticket).arg(problems.join(QStringLiteral("; "))));
            }
        }
    }
    r.passed = ok;
    return r;
}

}  // namespace wb::verify
