/*
 * Gives each test a fresh database, either an SQLite file in a temporary folder or, when
 * WB_TEST_ENGINE is postgres, a database of its own on the server named by WB_TEST_PG. The TestDb
 * constructor creates it, fills in the first settings and opens the connection that the helpers
 * use; the destructor closes that connection before it drops a server database. Creating and
 * dropping go through a short-lived administration connection. Setup failures are thrown, while
 * failures to drop are swallowed.
 */
#include "common/appsession.h"
#include "record/weighlog.h"
#include "support/testdb.h"

#include "data/connectionstring.h"
#include "data/initdb.h"
#include "data/serverdb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace wb::test {

namespace {
// Numbers both the administration connections and the scratch databases, so no two share a name
// within the process. The process id in the database name keeps parallel test programs apart.
QAtomicInt g_serverDbs;

// Runs one statement on the server's administration connection.
void administer(const QString& sql) {
    const QString name = QStringLiteral("wb-test-admin-%1").arg(g_serverDbs.fetchAndAddRelaxed(1));
    {
        // The inner block ends the life of the query and the handle before removeDatabase() runs,
        // since Qt wants no handle in use when a connection is removed.
        QSqlDatabase admin = Database::connectServer(qEnvironmentVariable("WB_TEST_PG"), name);
        QSqlQuery q(admin);
        const bool ok = q.exec(sql);
        const QString err = q.lastError().text();
        q.finish();
        admin.close();
        if (!ok) {
            // This path is still inside the block, so the handle is let go by hand before the
            // connection is removed.
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw std::runtime_error((sql + QStringLiteral(": ") + err).toStdString());
        }
    }
    QSqlDatabase::removeDatabase(name);
}
// A new, empty database on the test server; returns its connection string.
QString createServerScratch(QString* name) {
    QString error;
    const ConnectionString admin = ConnectionString::parse(qEnvironmentVariable("WB_TEST_PG"), &error);
    if (!error.isEmpty() || admin.driver != u"QPSQL")
        throw std::runtime_error("the server tests need WB_TEST_PG, a QPSQL connection string");
    *name = QStringLiteral("wbtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(g_serverDbs.fetchAndAddRelaxed(1));
    // An earlier process with the same id may have left a database of this name behind. FORCE ends
    // sessions still connected to it, which would otherwise make the drop fail.
    administer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(*name));
    administer(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0 STRATEGY FILE_COPY").arg(*name));
    return QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4;Password=%5")
        .arg(admin.host)
        .arg(admin.port > 0 ? admin.port : 5432)
        .arg(*name, admin.user, ConnectionString::quoteValue(admin.password));
}
}  // namespace

ServerScratch::ServerScratch() { conStr_ = createServerScratch(&name_); }

ServerScratch::~ServerScratch() {
    // An exception leaving a destructor would end the whole test program, so a failed drop is let
    // pass.
    try {
        administer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    } catch (const std::exception&) {
    }
}

void TestDb::addFailingTrigger(const QString& name, const QString& event, const QString& table,
                               const QString& message) {
    // PostgreSQL triggers can only call a function, so one of the same name is created first;
    // SQLite takes the body inline. All arguments go into the SQL as text, so the message must not
    // contain a single quote.
    if (onServer()) {
        db_->execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                                    "'%2'; END $$")
                         .arg(name, message));
        db_->execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, event, table));
    } else {
        db_->execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                         .arg(name, event, table, message));
    }
}

void TestDb::dropTrigger(const QString& name, const QString& table) {
    // PostgreSQL names triggers per table and needs the table here. The function made with the
    // trigger stays, so a name can be used only once in a server database.
    db_->execute(onServer() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                            : QStringLiteral("DROP TRIGGER %1").arg(name));
}

std::unique_ptr<Database> TestDb::openAnother() const { return Database::open(conStr_, dirPath_); }

bool TestDb::onServer() { return qEnvironmentVariable("WB_TEST_ENGINE") == u"postgres"; }

TestDb::TestDb(const QString& adminName, const QString& adminPassword) {
    if (!tmp_.isValid()) throw std::runtime_error("no temporary folder");
    dirPath_ = tmp_.path();
    NewDatabase spec;
    spec.adminName = adminName;
    spec.adminPassword = adminPassword;
    spec.companyName = QStringLiteral("شركة الاختبار");
    spec.companyName2 = QStringLiteral("قسم الموازين");
    if (onServer()) {
        conStr_ = createServerScratch(&serverDb_);
        const QString err = createServerDatabase(spec, conStr_);
        if (!err.isEmpty()) throw std::runtime_error(err.toStdString());
    } else {
        file_ = QDir(dirPath_).filePath(QStringLiteral("weighbridge.db"));
        spec.path = file_;
        const QString err = createDeliveredDatabase(spec);
        if (!err.isEmpty()) throw std::runtime_error(err.toStdString());
        conStr_ = QStringLiteral("Driver=QSQLITE;Database=weighbridge.db");
    }
    db_ = Database::open(conStr_, dirPath_);
}

TestDb::~TestDb() {
    // Closes the test's own connection before the database under it is dropped.
    db_.reset();
    if (serverDb_.isEmpty()) return;
    try {
        administer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(serverDb_));
    } catch (const std::exception&) {
        // A test database left behind goes with the throw-away server.
    }
}

void TestDb::writeSettingsIni(const QString& body) const {
    QFile f(QDir(dirPath_).filePath(QStringLiteral("settings.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write settings.ini");
    f.write(body.toUtf8());
}

void TestDb::installPdfReports() const {
    writeSettingsIni(QStringLiteral("[provider]\nconstring=%1\n"
                                    "DBName=weighbridge.db\n[report]\ndestination=pdf\npdfdir=out\n")
                         .arg(conStr_));
    const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
    QDir(dirPath_).mkpath(QStringLiteral("layouts"));
    for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
        QFile::copy(src.filePath(f), QDir(dirPath_).filePath(QStringLiteral("layouts/") + f));
}

// Names are put into the SQL as text and only the values are bound. The id is added here, so
// columns must not hold an ID as well.
void TestDb::addWeighing(const QString& table, int id, const QVariantMap& columns) {
    QStringList names{QStringLiteral("ID")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{id};
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    // Stored as a station stores it: with its entry in the weighing record.
    db_->transaction([&] {
        db_->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                     values);
        AppSession s;
        s.CurUserName = QStringLiteral("test");
        // The table decides the kind of record entry, whatever the case of its name: Fixedweight
        // is keyed by car number, weight counts as a completion, and any other table as a first
        // weighing.
        const bool fixed = table.compare(QStringLiteral("Fixedweight"), Qt::CaseInsensitive) == 0;
        const bool done = table.compare(QStringLiteral("weight"), Qt::CaseInsensitive) == 0;
        record::recordRow(*db_, s, fixed ? record::kind::FixedStored : done ? record::kind::Completion : record::kind::First,
                          table, fixed ? columns.value(QStringLiteral("Car_No")) : QVariant(id));
    });
}

// Tables and rows are sorted, so two snapshots are equal when the contents are, whatever order the
// engine returns rows in. Cells are compared as text, which makes a NULL and an empty text look
// alike.
QString TestDb::snapshot(const QStringList& except) {
    QStringList tables = db_->handle().tables(QSql::Tables);
    tables.sort(Qt::CaseInsensitive);
    QStringList out;
    for (const QString& table : tables) {
        if (table.startsWith(u"sqlite_") || except.contains(table, Qt::CaseInsensitive)) continue;
        QStringList rows;
        for (QSqlQuery q = db_->query(QStringLiteral("select * from %1").arg(table)); q.next();) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
            rows << cells.join(u'|');
        }
        rows.sort();
        out << table + u':' + rows.join(u'\n');
    }
    return out.join(u'\n');
}

}  // namespace wb::test
