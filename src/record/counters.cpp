/*
 * Keeps the two counters in the table sealcounters, raises them when settings are saved and
 * carries them over a restore. recordSettingChanges() ends each entry's detail with the figure it
 * raised, and countersIn() reads that ending back, so the texts written and the patterns that read
 * them must change together. restoreKeepingCounters() reads the counters of both files before the
 * replacement and afterwards lifts the restored file to the higher figures. Raising a counter and
 * writing its entry share one transaction under the numbering lock, so neither is stored without
 * the other.
 */
#include "record/counters.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "data/backup.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "data/dbfilecheck.h"
#include "record/stationkey.h"
#include "record/weighlog.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace wb::record {

namespace {
// These names are both the row keys in sealcounters and the words countersIn() looks for in stored
// entries; changing one would cut off the figures already written.
const QString kConfiguration = QStringLiteral("configuration");
const QString kCalibration = QStringLiteral("calibration");

// Raises the counter by one (its row made when missing); the new figure.
// The caller holds the numbering lock.
qint64 raise(Database& db, const QString& name) {
    // An update that touches no row means the row is missing, so the first raise stores 1.
    if (db.executeCount(QStringLiteral("update sealcounters set value = value + 1 where name = ?"), {name}) == 0)
        db.execute(QStringLiteral("insert into sealcounters (name, value) values (?, 1)"), {name});
    return db.scalar(QStringLiteral("select value from sealcounters where name = ?"), {name}).toLongLong();
}

// Sets the counter to at least `to`.
void raiseTo(Database& db, const QString& name, qint64 to) {
    // No row updated can mean two things, and the select tells them apart: the row is missing and
    // gets inserted, or it already holds enough. With 12 stored and `to` 9, the 12 stays.
    if (db.executeCount(QStringLiteral("update sealcounters set value = ? where name = ? and value < ?"), {to, name, to}) == 0 &&
        !db.scalar(QStringLiteral("select 1 from sealcounters where name = ?"), {name}).isValid())
        db.execute(QStringLiteral("insert into sealcounters (name, value) values (?, ?)"), {name, to});
}

// Rows with any other name are passed over.
void take(SealCounters* c, const QString& name, qint64 value) {
    if (name == kConfiguration) c->configuration = value;
    else if (name == kCalibration) c->calibration = value;
}

// Returns "" on success, else the database's error text. Asking sqlite_master first lets a file
// without the table read as zeros instead of failing in the select.
QString readCountersOf(QSqlDatabase& db, SealCounters* c) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'sealcounters'")) || !q.next())
        return q.lastError().text();
    if (q.value(0).toInt() == 0) return {};
    if (!q.exec(QStringLiteral("select name, value from sealcounters"))) return q.lastError().text();
    while (q.next()) take(c, q.value(0).toString(), q.value(1).toLongLong());
    // next() returns false on an error as well as after the last row, so only lastError() shows
    // whether the reading was complete.
    return q.lastError().isValid() ? q.lastError().text() : QString();
}

// The counters of the SQLite file at path, read without writing to it
// (a file that is not there, or older than the counters, holds 0, 0);
// why not when they cannot be read.
QString countersOfFile(const QString& path, SealCounters* out) {
    *out = {};
    if (!QFileInfo(path).isFile()) return {};
    // Qt keeps connections by name for the whole process; a fresh number per call keeps two
    // simultaneous reads from replacing each other's connection.
    static QAtomicInt serial;
    const QString name = QStringLiteral("wb-counters-%1").arg(serial.fetchAndAddRelaxed(1));
    QString error;
    {
        // The inner block destroys this handle before removeDatabase(), which must not run while a
        // handle to the connection still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqliteFileUri(path, true));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!db.open()) error = db.lastError().text();
        else error = readCountersOf(db, out);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error.isEmpty() ? QString() : QStringLiteral("cannot read the counters of %1: %2").arg(path, error);
}
}  // namespace

SealCounters readCounters(Database& db) {
    SealCounters c;
    if (!db.hasTable(QStringLiteral("sealcounters"))) return c;
    QSqlQuery q = db.query(QStringLiteral("select name, value from sealcounters"));
    while (q.next()) take(&c, q.value(0).toString(), q.value(1).toLongLong());
    return c;
}

SealCounters recordSettingChanges(Database& db, const AppSession& session, const QList<SettingChange>& changes) {
    if (changes.isEmpty()) return readCounters(db);
    SealCounters now;
    db.transaction([&] {
        ensureWeighLog(db);
        // Two stations saving at once each raise the figure the other left.
        db.lock(Database::Lock::Numbering);
        // Read under the lock, so the figure of a kind this save does not touch is returned as it
        // stands now.
        now = readCounters(db);
        bool calibration = false, configuration = false;
        // The flags make a save count once per kind: three calibration changes at counter 6 raise
        // it to 7, and all three entries end in "; calibration 7".
        for (const SettingChange& c : changes) (c.calibration ? calibration : configuration) = true;
        if (configuration) now.configuration = raise(db, kConfiguration);
        if (calibration) now.calibration = raise(db, kCalibration);
        for (const SettingChange& c : changes) {
            const QString counter = c.calibration ? kCalibration : kConfiguration;
            const qint64 figure = c.calibration ? now.calibration : now.configuration;
            recordEvent(db, session, kind::Setting, 0, QString(),
                        QStringLiteral("%1: %2 -> %3; %4 %5").arg(c.name, c.before, c.after, counter).arg(figure));
        }
    });
    return now;
}

// Works from the text alone. A detail ending in "; calibration 7" gives calibration 7 and leaves
// configuration at -1; entries of other kinds give -1 for both.
CarriedCounters countersIn(const Entry& e) {
    CarriedCounters c;
    if (e.kind == kind::Setting) {
        // Only the end: a setting's own value may hold any text.
        static const QRegularExpression one(QStringLiteral("; (configuration|calibration) (\\d{1,18})\\z"));
        // At most 18 digits fit a qint64, so toLongLong() cannot overflow here.
        const QRegularExpressionMatch m = one.match(e.detail);
        if (!m.hasMatch()) return c;  // an entry written before the counters were kept
        (m.captured(1) == kConfiguration ? c.configuration : c.calibration) = m.captured(2).toLongLong();
    } else if (e.kind == kind::Restore) {
        // The detail of a restore also names the copy's own figures, further forward and parted by
        // a comma. The semicolons and the anchor at the end pick the figures that hold after the
        // restore.
        static const QRegularExpression both(QStringLiteral("; configuration (\\d{1,18}); calibration (\\d{1,18})\\z"));
        const QRegularExpressionMatch m = both.match(e.detail);
        if (!m.hasMatch()) return c;
        c.configuration = m.captured(1).toLongLong();
        c.calibration = m.captured(2).toLongLong();
    }
    return c;
}

QString restoreKeepingCounters(const QString& backup, const QString& target, bool force, const AppSession& session,
                               QString* note) {
    note->clear();
    // Both files are read now, because restoreBackup() puts the copy in the target's place and the
    // old figures would be gone.
    SealCounters before, copy;
    // A damaged database is what a restore is for: its figures are then unknown, and the copy's stand.
    const QString unreadable =
        countersOfFile(target, &before).isEmpty()
            ? QString()
            : QStringLiteral("تعذرت قراءة عدادات قاعدة البيانات التى حلت محلها النسخة، فتبقى العدادات كما فى النسخة");
    // A read that broke off may have filled one figure already; both go back to 0 so that half a
    // result does not raise anything.
    if (!unreadable.isEmpty()) before = {};
    // Unlike a damaged target, an unreadable backup ends the restore, with the target still
    // untouched.
    if (const QString error = countersOfFile(backup, &copy); !error.isEmpty()) return error;
    try {
        // The entry that raises them is signed: a key this account cannot use stops the restore before it begins.
        if (copy.configuration < before.configuration || copy.calibration < before.calibration) StationKey::of(session.AppDir);
    } catch (const Failure& e) {
        return e.message();
    }
    if (const QString error = restoreBackup(backup, target, force); !error.isEmpty()) return error;
    // Each counter takes its own maximum: a copy at 12 and 3 replacing a file at 10 and 5
    // continues at 12 and 5.
    const SealCounters now{std::max(copy.configuration, before.configuration), std::max(copy.calibration, before.calibration)};
    // The copy was not lower in either figure, so there is nothing to raise or record. An
    // unreadable target ends here too, since its figures count as 0.
    if (now == copy) {
        *note = unreadable;
        return {};
    }
    try {
        const auto db = Database::open(
            QStringLiteral("Driver=QSQLITE;Database=%1").arg(ConnectionString::quoteValue(QFileInfo(target).absoluteFilePath())),
            QString());
        ensureWeighLog(*db);
        db->transaction([&] {
            db->lock(Database::Lock::Numbering);
            // Both can be called even if only one was lower, as raiseTo() leaves a sufficient
            // figure alone.
            raiseTo(*db, kConfiguration, now.configuration);
            raiseTo(*db, kCalibration, now.calibration);
            recordEvent(*db, session, kind::Restore, 0, QString(),
                        QStringLiteral("backup=%1; the copy held configuration %2, calibration %3; configuration %4; calibration %5")
                            .arg(QFileInfo(backup).fileName())
                            .arg(copy.configuration)
                            .arg(copy.calibration)
                            .arg(now.configuration)
                            .arg(now.calibration));
        });
    } catch (const Failure& e) {
        // The target already holds the copy at this point, so the message has to say that the
        // restore itself took place.
        return QStringLiteral("the backup was restored, but its counters could not be raised to configuration %1, "
                              "calibration %2: %3")
            .arg(now.configuration)
            .arg(now.calibration)
            .arg(e.message());
    }
    *note = QStringLiteral("النسخة المستعادة أقدم من قاعدة البيانات التى حلت محلها، فيستمر عداد تعديل الإعدادات من %1 "
                           "وعداد المعايرة من %2 (كانا فى النسخة %3 و %4)")
                .arg(now.configuration)
                .arg(now.calibration)
                .arg(copy.configuration)
                .arg(copy.calibration);
    return {};
}

}  // namespace wb::record
