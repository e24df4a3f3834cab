#include "data/dbfilecheck.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <mutex>
#include <sqlite3.h>

namespace wb {

namespace {
QAtomicInt g_checkCounter;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Both values go into one arg() call, so a "%1" or "%2" inside the path is not taken for a
// placeholder.
QString damaged(const QString& path, const QString& why) {
    return QStringLiteral("تعذر فتح قاعدة البيانات: الملف تالف (%1)، فلا يصح العمل عليه؛ استرجع نسخة احتياطية سليمة: %2")
        .arg(why, native(path));
}

// Works on the raw bytes before any engine opens the file; returns empty text when nothing is
// wrong.
QString headerProblem(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("لا يمكن قراءة ملف قاعدة البيانات: %1").arg(native(path));
    const qint64 size = f.size();
    if (size == 0) return QStringLiteral("ملف قاعدة البيانات فارغ، فلا توجد فيه الجداول: %1").arg(native(path));
    const QByteArray h = f.read(100);
    // The length 16 is given so that the closing NUL, part of the signature, is compared too.
    static const QByteArray magic("SQLite format 3\0", 16);
    // A file shorter than the signature that matches its beginning passes here and is reported
    // below as incomplete, not as a foreign file.
    if (h.size() >= magic.size() ? !h.startsWith(magic) : !magic.startsWith(h))
        return QStringLiteral("تعذر فتح قاعدة البيانات: الملف ليس قاعدة بيانات SQLite: %1").arg(native(path));
    const QString incomplete = QStringLiteral("الملف ناقص: حجمه أقل مما يسجله رأسه");
    if (h.size() < 100) return damaged(path, incomplete);

    // uchar first: a plain char of 0x80 or more could be negative and would spoil the shifts in
    // be32.
    auto byte = [&](int i) { return uint(uchar(h[i])); };
    auto be32 = [&](int i) { return byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
    const uint raw = byte(16) << 8 | byte(17);
    // 65536 does not fit in two bytes, so the format stores it as 1.
    const qint64 pageSize = raw == 1 ? 65536 : raw;
    // A write version above 2 is legal: the engine then opens the file read-only.
    bool sane = pageSize >= 512 && (pageSize & (pageSize - 1)) == 0 && byte(18) >= 1 && byte(19) >= 1 &&
                byte(19) <= 2 && byte(21) == 64 && byte(22) == 32 && byte(23) == 32 && pageSize - byte(20) >= 480;
    for (int i = 72; i < 92; ++i) sane = sane && byte(i) == 0;
    if (!sane) return damaged(path, QStringLiteral("رأس الملف غير سليم"));
    // With 4096-byte pages, a size of 10000 leaves 1808 bytes over, so the last page was cut
    // short.
    if (size % pageSize != 0) return damaged(path, incomplete);
    // The page count in the header is trusted only when stamped by the same
    // write as the change counter; with frames in the WAL the engine reads it there.
    const bool countValid = be32(28) != 0 && be32(24) == be32(92);
    // A missing WAL also has size 0 here. Example: a header count of 10 with 32768 bytes of
    // 4096-byte pages gives 8 < 10, so the file is incomplete.
    if (countValid && QFileInfo(path + QStringLiteral("-wal")).size() == 0 && size / pageSize < qint64(be32(28)))
        return damaged(path, incomplete);
    return {};
}

}  // namespace

// Null when there is no driver or it is not SQLite's. The type name is compared before the cast
// because the variant holds an untyped pointer. The driver keeps ownership of the handle.
sqlite3* rawHandle(const QSqlDatabase& db) {
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

namespace {

// A connection of its own that can never write, closed and removed on scope exit.
class ReadOnlyConnection {
public:
    // The atomic counter gives each connection its own name, even when two threads check at once.
    // A failed open does not throw; it is left in error().
    explicit ReadOnlyConnection(const QString& path)
        : name_(QStringLiteral("wb-check-%1").arg(g_checkCounter.fetchAndAddRelaxed(1))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(sqliteFileUri(path, true));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) error_ = db.lastError().text();
    }
    ~ReadOnlyConnection() {
        {
            // The inner block destroys this handle before removeDatabase, which expects no live
            // copy of the connection.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    const QString& error() const { return error_; }

private:
    QString name_;
    QString error_;
};

// Runs one integrity pragma; true when the engine said "ok", else the
// engine's findings (or its error) in *problems.
bool integrityOk(const QSqlDatabase& db, const QString& pragma, QString* problems) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(pragma)) {
        *problems = q.lastError().databaseText();
        return false;
    }
    QStringList rows;
    while (q.next()) rows << q.value(0).toString();
    // An error part-way through joins the findings, so an interrupted check cannot pass as "ok".
    if (q.lastError().isValid()) rows << q.lastError().databaseText();
    if (rows == QStringList{QStringLiteral("ok")}) return true;
    *problems = rows.mid(0, 5).join(u'\n');
    return false;
}

std::function<void(const QString&)>& damageHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

void reportDamage(const QString& warning) {
    if (damageHandler()) damageHandler()(warning);
    else qWarning("%s", qPrintable(warning));
}
}  // namespace

// Encoding keeps a "?" or "#" in the path from ending it early: "/d/a b#1.db" becomes
// "file:/d/a%20b%231.db?mode=ro". Neither mode creates a missing file.
QString sqliteFileUri(const QString& path, bool readOnly) {
    const QString abs = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(abs, "/")) +
           (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

FileCheck checkDatabaseFile(const QString& path, qint64 fullCheckPages) {
    FileCheck r;
    r.error = headerProblem(path);
    if (!r.error.isEmpty()) return r;

    ReadOnlyConnection c(path);
    if (!c.error().isEmpty()) {
        r.error = QStringLiteral("تعذر فتح قاعدة البيانات: %1").arg(c.error());
        return r;
    }
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    QStringList tables;
    if (!q.exec(QStringLiteral("select name from sqlite_master where type='table'"))) {
        r.error = damaged(path, QStringLiteral("تعذر قراءة الجداول: %1").arg(q.lastError().databaseText()));
        return r;
    }
    while (q.next()) tables << q.value(0).toString().toLower();
    q.finish();
    QStringList missing;
    // Compared in lower case, but reported in the spelling given here.
    for (const char* t : {"weight", "Tempweight", "Fixedweight", "users", "setting", "TblScaleSetting"})
        if (!tables.contains(QString::fromLatin1(t).toLower())) missing << QString::fromLatin1(t);
    if (!missing.isEmpty()) {
        r.error = QStringLiteral("الملف ليس قاعدة بيانات الميزان: الجداول غير موجودة (%1): %2")
                      .arg(missing.join(QStringLiteral("، ")), native(path));
        return r;
    }

    QString problems;
    bool ok = false;
    // ok is still false here, so a failed page count ends as damage.
    if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next()) {
        problems = q.lastError().databaseText();
    } else if (q.value(0).toLongLong() <= fullCheckPages) {
        q.finish();
        ok = integrityOk(c.db(), QStringLiteral("PRAGMA integrity_check"), &problems);
    } else {
        // Every table but the completed tickets, which may hold millions of rows.
        q.finish();
        // Tells the caller that one table was left out, even if the checks below pass.
        r.complete = false;
        ok = true;
        for (const QString& t : tables) {
            if (t == u"weight") continue;
            // Doubled quotes keep the name one identifier: a"b is sent as "a""b".
            QString quoted = t;
            quoted.replace(u'"', QStringLiteral("\"\""));
            ok = integrityOk(c.db(), QStringLiteral("PRAGMA integrity_check(\"%1\")").arg(quoted), &problems);
            if (!ok) break;
        }
    }
    if (!ok) r.error = damaged(path, QStringLiteral("فحص السلامة")) + u'\n' + problems;
    return r;
}

QString readOnlyReason(const QSqlDatabase& db, const QString& path) {
    const QString readOnly =
        QStringLiteral("تعذر فتح قاعدة البيانات: الملف للقراءة فقط، فلا يمكن حفظ الوزنات فيه: %1").arg(native(path));
    if (!QFileInfo(path).isWritable()) return readOnly;
    // SQLite creates its journal or WAL beside the database, so a writable file in a read-only
    // folder is not enough.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable())
        return QStringLiteral("تعذر فتح قاعدة البيانات: لا يمكن الكتابة في مجلد قاعدة البيانات: %1")
            .arg(native(QFileInfo(path).absolutePath()));
    QSqlQuery q(db);
    // This must run before the read-only test below: the engine learns of a write version above 2
    // only on reading the file.
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
        return QStringLiteral("تعذر فتح قاعدة البيانات: %1").arg(q.lastError().databaseText());
    q.finish();
    sqlite3* h = rawHandle(db);
    if (h && sqlite3_db_readonly(h, "main") == 1) return readOnly;
    return {};
}

// An empty handler brings back the qWarning output.
void setDamageWarningHandler(std::function<void(const QString&)> handler) { damageHandler() = std::move(handler); }

// The mutex guards all the other members. running is set only while the worker's connection is
// open.
struct BackgroundCheck::State {
    std::mutex m;
    sqlite3* running = nullptr;
    bool stop = false;
    QString result;
};

BackgroundCheck::BackgroundCheck(const QString& path) : state_(std::make_shared<State>()) {
    // The thread holds its own share of the state and a copy of the path, not the object itself.
    thread_ = std::thread([s = state_, path] {
        QString problems;
        bool ok = true;
        {
            ReadOnlyConnection c(path);
            {
                std::lock_guard lock(s->m);
                if (s->stop) return;
                s->running = rawHandle(c.db());
            }
            if (!c.error().isEmpty()) {
                ok = false;
                problems = c.error();
            } else {
                ok = integrityOk(c.db(), QStringLiteral("PRAGMA integrity_check"), &problems);
            }
            // Declared after the connection, so the lock is released first and the connection
            // closes with running already null. Nobody can then interrupt a closed handle.
            std::lock_guard lock(s->m);
            s->running = nullptr;
            if (s->stop) return;
        }
        if (ok) return;
        const QString warning =
            QStringLiteral("تحذير: الفحص الكامل لقاعدة البيانات وجد فيها تلفاً: %1\n%2\nأوقف العمل واسترجع نسخة احتياطية سليمة.")
                .arg(native(path), problems);
        {
            std::lock_guard lock(s->m);
            s->result = warning;
        }
        // Queued, so the handler runs in the application object's thread, not in this one.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [warning] { reportDamage(warning); }, Qt::QueuedConnection);
        else
            qWarning("%s", qPrintable(warning));
    });
}

BackgroundCheck::~BackgroundCheck() {
    {
        std::lock_guard lock(state_->m);
        state_->stop = true;
        // Called under the lock, so the worker cannot close the handle meanwhile.
        if (state_->running) sqlite3_interrupt(state_->running);
    }
    // The lock is already released; joining while holding it would deadlock with the worker's last
    // steps.
    if (thread_.joinable()) thread_.join();
}

// Blocks until the check ends. Empty means no damage was found.
QString BackgroundCheck::result() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(state_->m);
    return state_->result;
}

}  // namespace wb
