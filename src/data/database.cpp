#include "data/database.h"

#include "data/connectionstring.h"
#include "common/sharedfiles.h"
#include "data/dbfilecheck.h"
#include "data/recordset.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlRecord>

#include <libpq-fe.h>

namespace wb {

namespace {
QAtomicInt g_connectionCounter;

const QString kLost = QStringLiteral(
    "انقطع الاتصال بخادم قاعدة البيانات فلم تتم العملية ولم يحفظ منها شىء. سيعاد الاتصال تلقائيا عند المحاولة التالية");
const QString kLostAtCommit = QStringLiteral(
    "انقطع الاتصال بخادم قاعدة البيانات لحظة تأكيد الحفظ، فالحفظ إما تم كاملا أو لم يتم منه شىء. راجع التذكرة قبل "
    "إعادة الحفظ. سيعاد الاتصال تلقائيا عند المحاولة التالية");

// Connection options of every server connection: give up on an unreachable
// server, and notice a cut network, within seconds instead of minutes.
const QString kServerOptions =
    QStringLiteral("connect_timeout=5;keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3");

void configureServer(QSqlDatabase& db, const ConnectionString& cs) {
    db.setDatabaseName(cs.database);
    if (!cs.host.isEmpty()) db.setHostName(cs.host);
    if (cs.port > 0) db.setPort(cs.port);
    if (!cs.user.isEmpty()) db.setUserName(cs.user);
    if (!cs.password.isEmpty()) db.setPassword(cs.password);
    db.setConnectOptions(kServerOptions);
}

// Session settings of a server connection: a station waits at most this
// long for another station's lock, then hears that the database is busy.
bool setUpServerSession(QSqlDatabase& db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SET lock_timeout = '10s'")) && q.exec(QStringLiteral("SET DateStyle = 'ISO, YMD'"));
}

QString describe(const QSqlError& e) {
    // SQLITE_BUSY / SQLITE_LOCKED: another program or station holds the
    // database past the busy timeout. The operator can simply try again.
    const QString code = e.nativeErrorCode();
    bool numeric = false;
    const int primary = code.toInt(&numeric) & 0xFF;  // extended codes keep the primary one in the low byte
    if ((numeric && (primary == 5 || primary == 6)) || code == u"55P03")
        return QStringLiteral("قاعدة البيانات مشغولة بعملية من برنامج آخر، لم يتم الحفظ. حاول مرة أخرى بعد لحظات");
    // Two stations waiting on each other: the server gave up one of them.
    if (code == u"40P01" || code == u"40001")
        return QStringLiteral("تعارضت العملية مع عملية من جهاز آخر، لم يتم الحفظ. حاول مرة أخرى");
    // The server is shutting down or the link broke.
    if (code.startsWith(u"08") || code.startsWith(u"57P0"))
        return QStringLiteral("انقطع الاتصال بخادم قاعدة البيانات، لم يتم الحفظ. حاول مرة أخرى بعد لحظات");
    QString t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.text().trimmed();
    // A connection cut while it was opening leaves no words at all.
    if (t.isEmpty()) return QStringLiteral("لم ترد قاعدة البيانات ولم تذكر سببا (ربما انقطع الاتصال بها). حاول مرة أخرى بعد لحظات");
    // What an operator can act on, in words: the engine's text is for the technician.
    const bool sqlite = numeric;
    if ((sqlite && primary == 13) || code == u"53100")
        return QStringLiteral("لا توجد مساحة كافية على قرص قاعدة البيانات، لم يتم الحفظ. أبلغ الفني ليفرغ مساحة ثم حاول مرة أخرى");
    if ((sqlite && (primary == 10 || primary == 11 || primary == 26)) || code == u"58030" || code == u"XX001" ||
        code == u"XX002")
        return QStringLiteral("تعذرت القراءة أو الكتابة على قرص قاعدة البيانات، لم يتم الحفظ. أبلغ الفني");
    if ((sqlite && primary == 9) || code == u"57014" || code == u"25P03")
        return QStringLiteral("استغرقت العملية على قاعدة البيانات وقتا أطول من المسموح فأوقفت، لم يتم الحفظ. حاول مرة أخرى");
    if (code == u"23505" ||
        (sqlite && primary == 19 && (t.contains(QStringLiteral("UNIQUE")) || t.contains(QStringLiteral("PRIMARY KEY")))))
        return QStringLiteral("يوجد سجل بنفس البيانات فى قاعدة البيانات (ربما حفظ من جهاز آخر الآن)، لم يتم الحفظ. "
                              "حاول مرة أخرى");
    return t;
}
}  // namespace

QString Database::canonicalDateTime(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString Database::canonicalDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString Database::canonicalTime(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }

QDate Database::storedDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return v.toDate();
    if (v.isNull()) return {};
    return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
}

QVariant Database::bindable(const QVariant& v) const {
    // Qt's SQLite driver would store a QDateTime as "2024-05-31T10:00:00.000",
    // which a period ending '2024-05-31 23:59:59' no longer includes. The
    // server takes the same texts into its date, timestamp and text columns
    // (a time-of-day column is text and holds "10:05:00" either way).
    if (v.isNull()) return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime: return canonicalDateTime(v.toDateTime());
    case QMetaType::QDate: return canonicalDate(v.toDate());
    case QMetaType::QTime: return canonicalTime(v.toTime());
    default: return v;
    }
}

QVariant Database::readable(const QVariant& v) const {
    if (engine_ != Engine::Postgres || v.isNull()) return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime: return canonicalDateTime(v.toDateTime());
    case QMetaType::QDate: return canonicalDate(v.toDate());
    case QMetaType::QTime: return canonicalTime(v.toTime());
    default: return v;
    }
}

void Database::bindAll(QSqlQuery& q, const QVariantList& params) const {
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, bindable(params.at(i)));
}

Database::Database(QString name, Engine engine, QString databaseName)
    : name_(std::move(name)), engine_(engine), databaseName_(std::move(databaseName)) {}

Database::~Database() {
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

std::unique_ptr<Database> Database::open(const QString& conStr, const QString& baseDir) {
    QString err;
    const ConnectionString cs = ConnectionString::parse(conStr, &err);
    if (!err.isEmpty()) throw DbError(err);
    if (!QSqlDatabase::isDriverAvailable(cs.driver))
        throw DbError(QStringLiteral("مشغل قاعدة البيانات \"%1\" غير مثبت على هذا الجهاز").arg(cs.driver));

    const QString name = QStringLiteral("wb-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    const Engine engine = cs.driver == u"QPSQL" ? Engine::Postgres : Engine::Sqlite;
    QString dbName = cs.database;
    FileCheck check;
    if (engine == Engine::Sqlite) {
        dbName = QDir(baseDir).absoluteFilePath(cs.database);
        const QFileInfo fi(dbName);
        if (reach(dbName, true) == FileReach::Denied)
            throw DbError(deniedMessage(dbName, QStringLiteral("ملف قاعدة البيانات")));
        if (reach(fi.absolutePath(), true) == FileReach::Denied)
            throw DbError(deniedMessage(fi.absolutePath(), QStringLiteral("مجلد قاعدة البيانات")));
        // The database is delivered; never let the driver create an empty one.
        if (!fi.exists())
            throw DbError(QStringLiteral("ملف قاعدة البيانات غير موجود: %1").arg(QDir::toNativeSeparators(dbName)));
        if (!fi.isFile() || !fi.isReadable())
            throw DbError(QStringLiteral("لا يمكن قراءة ملف قاعدة البيانات: %1").arg(QDir::toNativeSeparators(dbName)));
        // Nothing may write to the file before it is known to be ours and intact.
        check = checkDatabaseFile(dbName);
        if (!check.error.isEmpty()) throw DbError(check.error);
    }
    std::unique_ptr<Database> self(new Database(name, engine, dbName));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(cs.driver, name);
        db.setDatabaseName(engine == Engine::Sqlite ? sqliteFileUri(dbName, false) : dbName);
        if (engine == Engine::Postgres) {
            configureServer(db, cs);
        } else {
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI"));
        }
        if (!db.open())
            throw DbError(QStringLiteral("تعذر فتح قاعدة البيانات: %1").arg(describe(db.lastError())));
        if (engine == Engine::Postgres && !setUpServerSession(db))
            throw DbError(QStringLiteral("تعذر فتح قاعدة البيانات: %1").arg(describe(db.lastError())));
    }
    if (engine == Engine::Sqlite) {
        const QString readOnly = readOnlyReason(self->handle(), dbName);
        if (!readOnly.isEmpty()) throw DbError(readOnly);
        try {
            // A confirmed weighing must survive a power cut.
            self->query(QStringLiteral("PRAGMA journal_mode=WAL"));
            self->execute(QStringLiteral("PRAGMA synchronous=FULL"));
            // Made owner-only by an older version: opened to the site's other accounts.
            for (const char* suffix : {"", "-wal", "-shm"})
                shareIfOurs(dbName + QLatin1String(suffix), FileUse::Data);
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("تعذر فتح قاعدة البيانات: %1").arg(e.message()));
        }
        if (!check.complete) self->backgroundCheck_ = std::make_unique<BackgroundCheck>(dbName);
    }
    if (!self->hasTable(QStringLiteral("weight")) || !self->hasTable(QStringLiteral("Tempweight")))
        throw DbError(QStringLiteral("الملف ليس قاعدة بيانات الميزان: الجداول غير موجودة"));
    return self;
}

QSqlDatabase Database::connectServer(const QString& conStr, const QString& name) {
    QString err;
    const ConnectionString cs = ConnectionString::parse(conStr, &err);
    if (!err.isEmpty()) throw DbError(err);
    if (cs.driver != u"QPSQL") throw DbError(QStringLiteral("نص الاتصال لا يحدد خادم قاعدة بيانات (Driver=QPSQL)"));
    if (!QSqlDatabase::isDriverAvailable(cs.driver))
        throw DbError(QStringLiteral("مشغل قاعدة البيانات \"%1\" غير مثبت على هذا الجهاز").arg(cs.driver));
    QSqlDatabase db = QSqlDatabase::addDatabase(cs.driver, name);
    configureServer(db, cs);
    if (!db.open() || !setUpServerSession(db)) {
        const QString msg = describe(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(QStringLiteral("تعذر فتح قاعدة البيانات: %1").arg(msg));
    }
    return db;
}

bool Database::serverGone() const {
    if (engine_ != Engine::Postgres) return false;
    const QSqlDatabase db = handle();
    // Qt's driver closes itself when it notices the server has gone.
    if (!db.isValid() || !db.driver() || !db.isOpen()) return true;
    const QVariant h = db.driver()->handle();
    // libpq's connection, registered as "pg_conn*" (or by its typedef).
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return false;
    PGconn* conn = *static_cast<PGconn* const*>(h.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

void Database::fail(const QSqlError& e, bool committing) {
    if (serverGone()) {
        lost_ = true;
        throw ConnectionLost(committing ? kLostAtCommit : kLost);
    }
    // A failed statement leaves a server transaction able only to roll back.
    if (engine_ == Engine::Postgres && depth_ > 0) aborted_ = true;
    throw DbError(describe(e));
}

void Database::reopen() {
    QSqlDatabase db = handle();
    db.close();
    bool ok = db.open();
    if (ok && engine_ == Engine::Postgres) ok = setUpServerSession(db);
    if (ok && engine_ == Engine::Sqlite) ok = QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
    if (!ok) {
        const QString why = describe(db.lastError());
        db.close();
        throw ConnectionLost(QStringLiteral("تعذر الاتصال بقاعدة البيانات: %1\nسيعاد المحاولة عند العملية التالية").arg(why));
    }
}

void Database::ensureConnected() {
    if (!lost_) return;
    // The transaction went with the connection: every level of it fails
    // until the outermost has unwound; only then is a new one opened.
    if (depth_ > 0) throw ConnectionLost(kLost);
    reopen();
    lost_ = false;
}

bool Database::engineInTransaction() const {
    const QSqlDatabase db = handle();
    if (!db.isValid() || !db.isOpen()) return false;
    if (engine_ == Engine::Sqlite) {
        sqlite3* h = rawHandle(db);
        return h && sqlite3_get_autocommit(h) == 0;
    }
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return false;
    PGconn* conn = *static_cast<PGconn* const*>(h.constData());
    if (!conn) return false;
    const PGTransactionStatusType t = PQtransactionStatus(conn);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

void Database::settle() noexcept {
    if (lost_ || !engineInTransaction()) return;
    QSqlQuery(handle()).exec(QStringLiteral("ROLLBACK"));
    if (!engineInTransaction()) return;
    // Nothing ends it: drop the connection (the engine undoes what it held)
    // and open a new one at the next operation.
    handle().close();
    lost_ = true;
}

QString Database::injected(const QString& sql) const {
    // A table that never exists: the engine itself refuses the statement,
    // and a server transaction is left able only to roll back, as after any
    // real failure.
    if (faultHook_ && faultHook_(sql)) return QStringLiteral("SELECT * FROM wb_injected_fault_no_such_table");
    return sql;
}

void Database::throwDoomed() {
    throw DbError(QStringLiteral("تعذر إتمام الحفظ: فشلت خطوة داخلية ولم يعد من الممكن حفظ ما سبقها. لم يتم حفظ شىء"));
}

QSqlQuery Database::run(const QString& sql, const QVariantList& params, bool forwardOnly, bool retryable) {
    ensureConnected();
    if (doomed_ && depth_ > 0) throwDoomed();
    const QString sent = injected(sql);
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(handle());
        q.setForwardOnly(forwardOnly);
        // Without parameters the statement goes as it is: the server
        // prepares only queries and changes of rows, never a "create view".
        if (params.isEmpty() || sent != sql) {
            if (q.exec(sent)) return q;
        } else if (q.prepare(sent)) {
            bindAll(q, params);
            if (q.exec()) return q;
        }
        // A read outside a transaction on a connection the server dropped
        // while the station was idle: open a new one and read again.
        if (attempt == 0 && retryable && depth_ == 0 && serverGone()) {
            lost_ = true;
            ensureConnected();
            continue;
        }
        fail(q.lastError());
    }
}

namespace {
bool isRead(const QString& sql) {
    return sql.trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive) &&
           !sql.contains(QStringLiteral("returning"), Qt::CaseInsensitive);
}
}  // namespace

void Database::execute(const QString& sql, const QVariantList& params) { executeCount(sql, params); }

int Database::executeCount(const QString& sql, const QVariantList& params) {
    return run(sql, params, true, false).numRowsAffected();
}

QString Database::rowKey() const {
    return engine_ == Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
}

QVariant Database::insertRow(const QString& sql, const QVariantList& params) {
    if (engine_ == Engine::Postgres) return scalar(sql + QStringLiteral(" RETURNING ctid"), params);
    return run(sql, params, true, false).lastInsertId();
}

QVariant Database::updateRow(const QString& sql, const QVariantList& params) {
    // A server row moves to a new ctid when it is updated.
    if (engine_ == Engine::Postgres) return scalar(sql + QStringLiteral(" RETURNING ctid"), params);
    executeCount(sql, params);
    return {};
}

QSqlQuery Database::query(const QString& sql, const QVariantList& params) {
    return run(sql, params, true, isRead(sql));
}

QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    QSqlQuery q = query(sql, params);
    if (!q.next()) return {};
    return readable(q.value(0));
}

RecordSet Database::openRecordSet(const QString& tableOrSelect, const QVariantList& params) {
    return RecordSet(*this, tableOrSelect, params);
}

namespace {
QString savepointName(int level) { return QStringLiteral("wb_sp%1").arg(level); }
}  // namespace

void Database::control(const QString& sql) {
    QSqlQuery q(handle());
    if (!q.exec(injected(sql))) fail(q.lastError());
}

void Database::begin() {
    if (depth_ == 0) {
        ensureConnected();
        // Whatever an earlier failure left behind goes before a new start.
        settle();
        ensureConnected();
        doomed_ = aborted_ = false;
        const QString sql = engine_ == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
        QSqlQuery q(handle());
        if (!q.exec(injected(sql))) {
            // Nothing was written yet: on a connection dropped while idle,
            // open a new one and begin there.
            if (!serverGone()) fail(q.lastError());
            lost_ = true;
            ensureConnected();
            control(sql);
        }
    } else {
        if (lost_) throw ConnectionLost(kLost);
        if (doomed_) throwDoomed();
        control(QStringLiteral("SAVEPOINT ") + savepointName(depth_));
    }
    ++depth_;
}

void Database::lock(Lock which) {
    if (depth_ == 0) throw std::logic_error("a station lock is taken inside a transaction");
    if (engine_ != Engine::Postgres) return;
    control(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(0x57420000LL + int(which)));
}

void Database::endOutermost() noexcept {
    depth_ = 0;
    if (!lost_) {
        QSqlQuery(handle()).exec(QStringLiteral("ROLLBACK"));
        if (serverGone()) lost_ = true;
    }
    settle();
    doomed_ = aborted_ = false;
}

void Database::commit() {
    if (depth_ == 0) return;
    if (depth_ > 1) {
        // The level closes whatever happens; a savepoint that cannot be
        // released leaves the outer transaction unable to commit.
        if (lost_) {
            --depth_;
            throw ConnectionLost(kLost);
        }
        if (doomed_) {
            --depth_;
            throwDoomed();
        }
        QSqlQuery q(handle());
        if (!q.exec(injected(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(depth_ - 1)))) {
            const QSqlError e = q.lastError();
            --depth_;
            doomed_ = true;
            fail(e);
        }
        --depth_;
        return;
    }
    if (lost_) {
        endOutermost();
        throw ConnectionLost(kLost);
    }
    if (doomed_ || aborted_) {
        endOutermost();
        throwDoomed();
    }
    QSqlQuery q(handle());
    if (!q.exec(injected(QStringLiteral("COMMIT")))) {
        const QSqlError e = q.lastError();
        const bool gone = serverGone();
        if (gone) lost_ = true;
        endOutermost();
        if (gone) throw ConnectionLost(kLostAtCommit);
        throw DbError(describe(e));
    }
    depth_ = 0;
    doomed_ = aborted_ = false;
    // A COMMIT the engine answered without ending the transaction (it can
    // on SQLite while a statement is still reading) must not leave it open.
    if (engineInTransaction()) {
        endOutermost();
        throw DbError(QStringLiteral("تعذر تأكيد الحفظ، ولم يتم حفظ شىء. حاول مرة أخرى"));
    }
}

void Database::rollback() noexcept {
    if (depth_ == 0) return;
    if (depth_ == 1) {
        endOutermost();
        return;
    }
    --depth_;
    if (lost_ || doomed_) return;
    const QString sp = savepointName(depth_);
    // A savepoint stays on the stack after ROLLBACK TO; release it so the
    // outer level carries on as if the inner step never ran.
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp) ||
        !q.exec(QStringLiteral("RELEASE SAVEPOINT ") + sp)) {
        if (serverGone()) {
            lost_ = true;
            return;
        }
        // The engine lost the outer transaction too (it can on some errors):
        // the outer commit must not pretend.
        doomed_ = true;
        return;
    }
    aborted_ = false;
}

QString Database::dateTimeLiteral(const QDateTime& t) const {
    // Stored date-times are ISO texts (SQLite) or timestamps (server); both
    // compare correctly against this form.
    const QString s = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (engine_ == Engine::Postgres) return QStringLiteral("TIMESTAMP '%1'").arg(s);
    return QStringLiteral("'%1'").arg(s);
}

QString Database::quoteText(const QString& s) {
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

bool Database::isPlainName(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

bool Database::hasTable(const QString& name) const {
    const QStringList all = handle().tables(QSql::AllTables);
    for (const QString& t : all)
        if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool Database::hasRowKey(const QString& name) {
    if (engine_ != Engine::Postgres) return true;
    const QString key = name.toLower();
    const auto it = rowKeyKnown_.constFind(key);
    if (it != rowKeyKnown_.constEnd()) return *it;
    const bool keyed = scalar(QStringLiteral("select count(*) from pg_class where relname = ? and relkind = 'r' "
                                             "and pg_table_is_visible(oid)"),
                              {key})
                           .toInt() > 0;
    rowKeyKnown_.insert(key, keyed);
    return keyed;
}

bool Database::hasView(const QString& name) const {
    const QStringList all = handle().tables(QSql::Views);
    for (const QString& t : all)
        if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace wb
