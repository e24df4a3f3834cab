// Moving a site from its SQLite file to the server with weighbridge-migrate.
#include "common/appsession.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "data/optionalcolumns.h"
#include "support/testdb.h"
#include "ticketgen.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace wb;
using wb::test::ServerScratch;

class TestMigrate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hundredThousandTicketsVerified();

private:
    QString tool_;
};

void TestMigrate::initTestCase() {
    if (qEnvironmentVariableIsEmpty("WB_TEST_PG")) QSKIP("no PostgreSQL server for this run (WB_TEST_PG unset)");
    tool_ = QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-migrate");
    QVERIFY(QFileInfo::exists(tool_));
}

void TestMigrate::hundredThousandTicketsVerified() {
    QTemporaryDir dir;
    const QString file = bench::createDatabaseWithTickets(dir.path(), 100000);
    QVERIFY(QFileInfo::exists(file));
    {
        // A few pending tickets above the completed ones, and a fixed weight.
        auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(file).fileName(), dir.path());
        db->transaction([&] {
            for (int id : {100001, 100002})
                db->execute(QStringLiteral("insert into Tempweight (ID, Car_No, Car_W1, Car_Date1, Car_Time1, Mak_Time1) "
                                           "values (?, ?, 12000, ?, '10:05 AM', ?)"),
                            {id, QStringLiteral("P%1").arg(id), QDate(2025, 12, 30), QTime(10, 5)});
            db->execute(QStringLiteral("insert into Fixedweight (ID, Car_No, Car_W1) values (0, 'F1', 9000)"));
            // Setting columns the site added when it first needed them.
            for (const OptionalColumn& c : kOptionalColumns) db->execute(addColumnStatement(c));
            db->execute(QStringLiteral("update TblScaleSetting set StableOnly=1, StableWait=7, CheckSum=2"));
        });
        // The weighing record, begun over all of it, and a step after its start.
        AppSession s;
        s.CurUserName = QStringLiteral("admin");
        record::startWeighLog(*db, s);
        db->transaction([&] {
            db->execute(QStringLiteral("update Tempweight set Car_W1=12100 where ID=100002"));
            record::recordRow(*db, s, record::kind::First, QStringLiteral("Tempweight"), 100002);
        });
        QVERIFY(record::verifyRecord(*db).intact());
    }
    ServerScratch server;
    QProcess p;
    p.start(tool_, {file, server.conStr()});
    QVERIFY(p.waitForFinished(10 * 60 * 1000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
    QVERIFY2(out.contains(QStringLiteral("weight: 100000 rows")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Tempweight: highest ticket 100002")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("verified")));

    // The application opens the server database and carries on numbering.
    auto pg = Database::open(server.conStr(), dir.path());
    // The chain came across whole and still holds every row.
    const record::VerifyResult chain = record::verifyRecord(*pg);
    QVERIFY2(chain.intact() && chain.entries == 2 && chain.rows == 100003, qPrintable(chain.summary()));
    QCOMPARE(pg->scalar(QStringLiteral("select count(*) from weight")).toInt(), 100000);
    QCOMPARE(pg->scalar(QStringLiteral("select max(id) from weight")).toInt(), 100000);
    QCOMPARE(pg->scalar(QStringLiteral("select Car_Time1 from tempweight where id=100001")).toString(), QStringLiteral("10:05 AM"));
    QCOMPARE(pg->scalar(QStringLiteral("select Mak_Time1 from tempweight where id=100001")).toString(), QStringLiteral("10:05:00"));
    QCOMPARE(pg->scalar(QStringLiteral("select Car_Date1 from tempweight where id=100001")).toString(), QStringLiteral("2025-12-30"));
    QCOMPARE(pg->scalar(QStringLiteral("select count(*) from fixedweight")).toInt(), 1);
    QCOMPARE(pg->scalar(QStringLiteral("select StableOnly + StableWait + CheckSum + StableHold from TblScaleSetting")).toInt(),
             1 + 7 + 2 + 2);
    // The lists go on with new IDs after the copied ones.
    const int before = pg->scalar(QStringLiteral("select max(id) from custmers")).toInt();
    pg->execute(QStringLiteral("insert into custmers (Name) values ('new')"));
    QCOMPARE(pg->scalar(QStringLiteral("select max(id) from custmers")).toInt(), before + 1);
    pg.reset();

    // A database that holds tickets is refused and left alone; the password
    // comes from a file, as a site's dbpassword, never from the command line.
    QString parseError;
    const QString password = ConnectionString::parse(server.conStr(), &parseError).password;
    QString tokenised = server.conStr();
    tokenised.replace(QRegularExpression(QStringLiteral("Password=[^;]*")), QStringLiteral("Password=DBPassword"));
    QVERIFY(tokenised.contains(QStringLiteral("DBPassword")));
    p.start(tool_, {file, tokenised});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("--db-password-file")));
    QFile secret(dir.filePath(QStringLiteral("dbpassword")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(password.toUtf8() + "\n");
    secret.close();
    p.start(tool_, {QStringLiteral("--db-password-file"), secret.fileName(), file, tokenised});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    const QString refusal = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(refusal.contains(QStringLiteral("refusing")), qPrintable(refusal));
    QVERIFY(!refusal.contains(QStringLiteral("Password")));
    // Left alone: not one ticket more, none gone.
    auto after = Database::open(server.conStr(), dir.path());
    QCOMPARE(after->scalar(QStringLiteral("select count(*) from weight")).toInt(), 100000);
    QCOMPARE(after->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 2);
}

QTEST_MAIN(TestMigrate)
#include "test_migrate.moc"
