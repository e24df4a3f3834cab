/*
 * Carries queued ticket events into the office's drop folder as a CSV line and a JSON file.
 * queue() only inserts a row; flush() later reads this station's rows in id order and passes each
 * to writeRow(), which reads the weight record afresh, so the files show the ticket as it is at
 * flush time. The JSON goes first by whole replacement, the CSV second by an append that looks for
 * its key, and only then is the row deleted, so a repeated row ends in the same files. Failures
 * travel upward as text, where empty means success. The status sink and step hook are shared by
 * all instances.
 */
#include "reports/officeexport.h"

#include "common/appsession.h"
#include "common/csv.h"
#include "common/failure.h"
#include "common/inimodule.h"
#include "common/numeric.h"
#include "common/paths.h"
#include "common/sharedfiles.h"
#include "data/database.h"
#include "record/weighlog.h"
#include "data/weighingrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace wb {

namespace {

// Returns a reference to a static, so the setter assigns through it and flush() reads the same
// object. It is empty until set, hence the test before each call.
std::function<void(const QString&)>& statusSink() {
    static std::function<void(const QString&)> s;
    return s;
}

std::function<void(const char*)>& stepHook() {
    static std::function<void(const char*)> h;
    return h;
}

void step(const char* name) {
    if (stepHook()) stepHook()(name);
}

// A column of the export and the ticket column it comes from; numeric ones
// are numbers in the JSON file.
struct Column {
    // Serves as both the CSV heading and the JSON key.
    const char* name;
    QLatin1String source;
    bool number;
};

// The order here is the CSV order: columns() and writeRow() both walk this list, which keeps
// headings above their cells. A changed order would not match a day file already begun, because
// its heading is written only once.
const QList<Column>& ticketColumns() {
    using namespace wcol;
    static const QList<Column> c = {
        {"car_no", Car_No, false},
        {"car_type", Car_Type, false},
        {"trailer_no", Mak_No, false},
        {"customer", Cust_Name, false},
        {"driver", Driver_Name, false},
        {"cargo", Cargo, false},
        {"city", City, false},
        {"direction", In_Out_ext, true},
        {"first_weight", Car_W1, true},
        {"first_date", Car_Date1, false},
        {"first_time", Car_Time1, false},
        {"second_weight", Car_W2, true},
        {"second_date", Car_Date2, false},
        {"second_time", Car_Time2, false},
        {"trailer_first_weight", Mak_W1, true},
        {"trailer_first_date", Mak_Date1, false},
        {"trailer_first_time", Mak_Time1, false},
        {"trailer_second_weight", Mak_W2, true},
        {"trailer_second_date", Mak_Date2, false},
        {"trailer_second_time", Mak_Time2, false},
        {"car_net", Car_Net, true},
        {"trailer_net", Mak_Net, true},
        {"net", Total, true},
        {"container", ContainerName, false},
        {"container_count", ContainerCount, true},
        {"completed_at", WNow, false},
        {"remark", Rmk, false},
    };
    return c;
}

// The heading cells before the ticket's own columns; the first three are the line's key.
const QStringList kHead = {QStringLiteral("event"), QStringLiteral("ticket"), QStringLiteral("new_ticket"),
                           QStringLiteral("station"), QStringLiteral("queued_at")};
// These cells hold user names looked up from ids, so they are not in ticketColumns(). writeRow()
// pairs each entry with its id column by position.
const QStringList kTail = {QStringLiteral("first_user"), QStringLiteral("second_user")};

// Gives each database type one fixed spelling, independent of the locale or driver; null becomes
// empty text.
QString textOf(const QVariant& v) {
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: return Database::canonicalDateTime(v.toDateTime());
    case QMetaType::QDate: return Database::canonicalDate(v.toDate());
    case QMetaType::QTime: return Database::canonicalTime(v.toTime());
    case QMetaType::Double:
    case QMetaType::Float: return shortestNumber(v.toDouble());
    default: return v.toString();
    }
}

// Empty stays empty instead of turning into 0, so a weight not yet taken differs from a weight of
// zero.
QString numberText(const QString& s) { return s.isEmpty() ? QString() : shortestNumber(numericValue(s)); }

// The first three cells of every record of a CSV text (quotes and line breaks
// inside quotes honoured), each record's cells joined by '\n'.
QSet<QString> keysOf(const QByteArray& bytes) {
    QSet<QString> keys;
    // Drops the three-byte UTF-8 mark that appendOnce() puts at the head of a file, or it would
    // become part of the first cell.
    const QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    QStringList cells;
    QString cell;
    bool quoted = false;
    const auto endRecord = [&] {
        cells << cell;
        // Records with fewer than three cells give no key. The heading row does give one, but its
        // second cell is a word, so it matches no ticket number.
        if (cells.size() >= 3) keys.insert(cells.mid(0, 3).join(u'\n'));
        cells.clear();
        cell.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes stands for one: "a""b" reads as a"b. The extra step of
            // i keeps the second quote from closing the cell.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
        } else if (c == u'\n') {
            // Only a line feed ends a record, and carriage returns outside quotes are skipped, so
            // both line-ending styles give the same keys.
            endRecord();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    // Text after the last line feed gives no key; appendOnce() has already cut such a tail.
    return keys;
}

// flush() empties Qt's buffer into the system and fsync() forces it to the disk; the file is
// closed whichever of them fails.
bool syncAndClose(QFile& f) {
    const bool ok = f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    return ok;
}

QString cannotWrite(const QString& path) {
    return QStringLiteral("تعذر كتابة ملف التصدير %1، سيعاد عند الحفظ التالي").arg(QDir::toNativeSeparators(path));
}

// Replaces the file whole: a reader sees the old one or the new one, never a part.
QString writeWhole(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    // Hidden and not ending in .json, so the office's programs never take it.
    const QString part = QDir(folder).filePath(u'.' + name + QStringLiteral(".part"));
    // Clears a part file left by an interrupted run.
    QFile::remove(part);
    if (!createNewFile(part, FileUse::Data)) return cannotWrite(path);
    QFile f(part);
    // The order matters: the rename is reached only once all bytes are written, synced and closed,
    // so the final name never points at a partial file. std::rename replaces an existing target,
    // which QFile::rename refuses to do.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !syncAndClose(f) ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        // The file may still be open if the write came up short; closing it twice does nothing.
        f.close();
        QFile::remove(part);
        return cannotWrite(path);
    }
    return {};
}

// Appends the line unless the day's file already holds its key. A line cut
// short by a crash is dropped first; a file without its heading gets one.
QString appendOnce(const QString& folder, const QString& name, const QStringList& cells) {
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo::exists(path) && !createNewFile(path, FileUse::Data)) return cannotWrite(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return cannotWrite(path);
    QByteArray bytes = f.readAll();
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        // Keeps everything up to the last line feed: of "a\nb\nxy" the first 4 bytes stay. With no
        // line feed at all, lastIndexOf gives -1, the length becomes 0, and the file gets a fresh
        // heading below.
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
        if (!f.resize(bytes.size())) return cannotWrite(path);
    }
    // An already present key counts as success, so flush() goes on to delete the queue row.
    if (keysOf(bytes).contains(cells.mid(0, 3).join(u'\n'))) return {};
    QByteArray out;
    if (bytes.isEmpty()) out = QByteArray("\xEF\xBB\xBF") + csvLine(OfficeExport::columns());
    out += csvLine(cells);
    // Starts at the length kept above, so the new line directly follows the last whole one.
    if (!f.seek(bytes.size()) || f.write(out) != out.size() || !syncAndClose(f)) return cannotWrite(path);
    return {};
}

}  // namespace

OfficeExport::OfficeExport(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter) {
    // Read once, so a changed setting takes effect with the next object. An absolute folder is
    // used as it stands; an empty one leaves on() false, which turns queue() and flush() into
    // no-ops.
    const QString f = ReadIniString(QStringLiteral("export"), QStringLiteral("folder"), settingsIniPath(session.AppDir));
    if (!f.isEmpty()) folder_ = QDir::cleanPath(QDir(session.AppDir).absoluteFilePath(f));
}

// These words are stored in exportqueue and form part of the JSON names and CSV keys. Changing one
// would stop lines already written from being recognised.
QString OfficeExport::eventName(Event e) {
    switch (e) {
    case Event::Completed: return QStringLiteral("completed");
    case Event::Voided: return QStringLiteral("voided");
    case Event::Reused: return QStringLiteral("reused");
    }
    return {};
}

QString OfficeExport::csvName(const QDate& day) {
    return QStringLiteral("tickets-%1.csv").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

// Ticket 120 reused as 134 gives ticket-120-reused-134.json; with newTicket 0, a completed one
// gives ticket-120-completed.json.
QString OfficeExport::jsonName(qint64 ticket, const QString& event, qint64 newTicket) {
    return newTicket > 0 ? QStringLiteral("ticket-%1-%2-%3.json").arg(ticket).arg(event).arg(newTicket)
                         : QStringLiteral("ticket-%1-%2.json").arg(ticket).arg(event);
}

// Built once: 5 head cells, 27 ticket cells and 2 user cells, 34 in all. writeRow() must fill its
// cells in this same order.
const QStringList& OfficeExport::columns() {
    static const QStringList c = [] {
        QStringList out = kHead;
        for (const Column& col : ticketColumns()) out << QLatin1String(col.name);
        return out + kTail;
    }();
    return c;
}

void OfficeExport::setStatusSink(std::function<void(const QString&)> sink) { statusSink() = std::move(sink); }
void OfficeExport::setStepHook(std::function<void(const char*)> hook) { stepHook() = std::move(hook); }

// A newTicket of 0 is stored as a typed null, which flush() reads back as 0. The station stamped
// here is the one flush() filters by.
void OfficeExport::queue(qint64 ticket, Event event, qint64 newTicket) {
    if (!on()) return;
    db_.execute(QStringLiteral("INSERT INTO exportqueue (ticket, event, new_ticket, station, queued_at) VALUES (?, ?, ?, ?, ?)"),
                {ticket, eventName(event), newTicket > 0 ? QVariant(newTicket) : QVariant(QMetaType(QMetaType::LongLong)),
                 record::recordStation(session_), QDateTime::currentDateTime()});
}

QString OfficeExport::flush() {
    // Files follow a commit only; a caller's open transaction may still undo the row.
    if (!on() || db_.inTransaction()) return {};
    QString failure;
    try {
        struct Row {
            qint64 id, ticket, newTicket;
            QString event, queuedAt;
        };
        QList<Row> rows;
        QSqlQuery q = db_.query(QStringLiteral("SELECT id, ticket, event, new_ticket, queued_at FROM exportqueue "
                                               "WHERE station = ? ORDER BY id"),
                                {record::recordStation(session_)});
        while (q.next())
            rows << Row{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(3).toLongLong(), q.value(2).toString(),
                        textOf(q.value(4))};
        // The rows are copied out and the query finished before the loop, which runs other
        // statements on the same database and deletes from the table just read.
        q.finish();
        for (const Row& r : rows) {
            step("start");
            failure = writeRow(r.ticket, r.event, r.newTicket, r.queuedAt);
            // Stops at the first failure, so this row and the later ones stay queued in their
            // order.
            if (!failure.isEmpty()) break;
            // Also reached for a ticket that no longer exists, since writeRow() returns empty for
            // it; otherwise that row would be tried forever.
            db_.execute(QStringLiteral("DELETE FROM exportqueue WHERE id = ?"), {r.id});
        }
    } catch (const Failure& f) {
        failure = QStringLiteral("تعذر تصدير التذاكر: %1").arg(f.message());
    } catch (const std::exception& e) {
        failure = QStringLiteral("تعذر تصدير التذاكر: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    if (!failure.isEmpty() && statusSink()) statusSink()(failure);
    return failure;
}

QString OfficeExport::writeRow(qint64 ticket, const QString& event, qint64 newTicket, const QString& queuedAt) {
    QSqlQuery q = db_.query(QStringLiteral("SELECT * FROM weight WHERE %1 = ?").arg(wcol::ID), {ticket});
    // A ticket no longer in the database (an older copy restored) has nothing to give.
    if (!q.next()) return {};
    const QSqlRecord rec = q.record();
    q.finish();
    const auto userName = [&](const QVariant& id) {
        if (id.isNull() || id.toString().isEmpty()) return QString();
        return db_.scalar(QStringLiteral("SELECT User_Name FROM users WHERE ID = ?"), {id.toLongLong()}).toString();
    };

    // Follows the order of kHead. Without a new ticket the third cell is empty, but it must still
    // be there because the key is taken from the first three positions.
    QStringList cells{event, QString::number(ticket), newTicket > 0 ? QString::number(newTicket) : QString(),
                      record::recordStation(session_), queuedAt};
    QJsonObject json{{QStringLiteral("event"), event},
                     {QStringLiteral("ticket"), ticket},
                     {QStringLiteral("new_ticket"), newTicket > 0 ? QJsonValue(newTicket) : QJsonValue()},
                     {QStringLiteral("station"), record::recordStation(session_)},
                     {QStringLiteral("queued_at"), queuedAt}};
    for (const Column& c : ticketColumns()) {
        const QString text = textOf(rec.value(c.source));
        const QString value = c.number ? numberText(text) : text;
        cells << value;
        const QString key = QLatin1String(c.name);
        // A missing number becomes JSON null, while missing text stays an empty string.
        if (!c.number) json.insert(key, value);
        else if (value.isEmpty()) json.insert(key, QJsonValue());
        else json.insert(key, numericValue(value));
    }
    for (const auto& [key, column] : {std::pair{kTail.at(0), wcol::FIRST_USER}, std::pair{kTail.at(1), wcol::SECOND_USER}}) {
        const QString name = userName(rec.value(column));
        cells << name;
        json.insert(key, name);
    }

    // The folder is checked but not created, so a drop folder that is absent for now leaves the
    // row queued.
    if (!QFileInfo(folder_).isDir()) return cannotWrite(folder_);
    if (QString e = writeWhole(folder_, jsonName(ticket, event, newTicket), QJsonDocument(json).toJson()); !e.isEmpty())
        return e;
    step("json");
    // The day is that of queueing, not of writing: a row queued before midnight and flushed after
    // it goes into the earlier day's file, and a retry searches that same file for the key. Today
    // is used only if the stored time cannot be read.
    const QDate day = Database::storedDate(queuedAt);
    if (QString e = appendOnce(folder_, csvName(day.isValid() ? day : QDate::currentDate()), cells); !e.isEmpty()) return e;
    step("csv");
    return {};
}

}  // namespace wb
