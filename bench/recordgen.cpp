/*
 * Builds the cached databases that the record benchmarks run on, and reads this process's peak
 * memory from Linux's /proc. A database is made by copying the cached ticket file, starting the
 * weighing record over it and, if asked, appending entries up to a target. The steps depend on
 * that order, and an empty marker file closes the sequence. What later runs reuse is the folder on
 * disk; no state is kept in memory between calls.
 */
#include "recordgen.h"

#include "common/appsession.h"
#include "data/database.h"
#include "record/stationkey.h"
#include "record/weighlog.h"
#include "ticketgen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <stdexcept>

namespace wb::bench {

namespace {

// Folds a left-over WAL into the file, so that the file alone is the database.
void checkpoint(const QString& file) {
    if (!QFileInfo::exists(file + QStringLiteral("-wal"))) return;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-checkpoint"));
        c.setDatabaseName(file);
        if (!c.open()) throw std::runtime_error("cannot open the cached database");
        // TRUNCATE moves the WAL's pages into the main file and cuts the WAL to zero length.
        // copyTicketDatabase copies bench.db alone, so pages still in the WAL would be missing
        // from the copy.
        QSqlQuery(c).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        c.close();
    }
    // Qt wants no connection or query object alive when the name is removed, hence the inner block
    // above.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-checkpoint"));
}

void appendEntries(Database& db, const AppSession& s, qint64 target) {
    const qint64 tickets = db.scalar(QStringLiteral("select max(ID) from weight")).toLongLong();
    // Entries already in the record count towards the target: from 1 to 50,000, the batches are
    // 20,000, 20,000 and 9,999.
    qint64 have = db.scalar(QStringLiteral("select max(seq) from weighlog")).toLongLong();
    qint64 ticket = 0;
    QElapsedTimer t;
    t.start();
    while (have < target) {
        db.transaction([&] {
            db.lock(Database::Lock::Numbering);
            for (int i = 0; i < 20000 && have < target; ++i, ++have) {
                // Runs through 1 to tickets and starts again: with 3 tickets it gives 1, 2, 3, 1.
                // This needs at least one ticket and IDs without gaps.
                ticket = ticket % tickets + 1;
                record::recordRow(db, s, record::kind::Completion, QStringLiteral("weight"), ticket);
            }
        });
        QTextStream(stderr) << "  " << have << " entries, " << t.elapsed() / 1000 << " s\n";
    }
}

}  // namespace

AppSession recordSession(const QString& dir) {
    AppSession s;
    s.AppDir = dir;
    s.StationName = QStringLiteral("bench");
    s.CurUserName = QStringLiteral("admin");
    s.CurUserID = QStringLiteral("1");
    return s;
}

QString copyTicketDatabase(int n, const QString& dir) {
    const QString from = QDir(cachedTicketDatabase(n)).filePath(QStringLiteral("bench.db"));
    checkpoint(from);
    QDir().mkpath(dir);
    const QString to = QDir(dir).filePath(QStringLiteral("bench.db"));
    // QFile::copy does not overwrite an existing file, and an old WAL must not be left beside a
    // new database.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + QLatin1String(suffix));
    if (!QFile::copy(from, to)) throw std::runtime_error("cannot copy the cached database");
    return to;
}

QString cachedRecordDatabase(int n, qint64 entries) {
    // 0 and 1 entries share one folder, since nothing is appended in either case.
    const QString name = entries > 1 ? QStringLiteral("wb-bench-record-%1-%2").arg(n).arg(entries)
                                     : QStringLiteral("wb-bench-record-%1").arg(n);
    const QString dir = QDir::temp().filePath(name);
    // The marker is written last: a generation cut short is started again.
    const QString done = QDir(dir).filePath(QStringLiteral("complete"));
    if (QFileInfo::exists(done)) return dir;
    QTextStream(stderr) << "making " << dir << " (" << n << " tickets, record begun"
                        << (entries > 1 ? QStringLiteral(", %1 entries").arg(entries) : QString()) << ")\n";
    // A key left by an earlier attempt goes along with the database it belonged to, which the copy
    // replaces next.
    QFile::remove(QDir(dir).filePath(QString::fromLatin1(record::StationKey::kFile)));
    copyTicketDatabase(n, dir);
    {
        auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
        const AppSession s = recordSession(dir);
        QElapsedTimer t;
        t.start();
        record::startWeighLog(*db, s);
        QTextStream(stderr) << "  record begun over the tickets in " << t.elapsed() << " ms\n";
        if (entries > 1) appendEntries(*db, s, entries);
        db->execute(QStringLiteral("analyze"));
    }
    // Reached after the block above has closed the database. Only the marker's existence is
    // tested, so it stays empty.
    QFile f(done);
    f.open(QIODevice::WriteOnly);
    return dir;
}

double peakResidentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The kernel gives the value in kB: "VmHWM: 204800 kB" becomes 200.0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

bool resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

}  // namespace wb::bench
