// The server stops while a station works: nothing half-written, a clear
// message, and the station carries on once the server is back. Runs its own
// throw-away server (scripts/pg-cluster), since it stops it.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/database.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/second/completion.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

class TestServerFault : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stoppedDuringCompletion();
    void stoppedWhileIdle();

private:
    bool cluster(const QString& command);
    QTemporaryDir dir_;
    QString clusterDir_;
};

bool TestServerFault::cluster(const QString& command) {
    QProcess p;
    p.start(QStringLiteral(WB_SOURCE_DIR "/scripts/pg-cluster"), {command, clusterDir_});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("pg-cluster %s: %s", qPrintable(command), p.readAllStandardError().constData());
        return false;
    }
    if (command == u"start") qputenv("WB_TEST_PG", p.readAllStandardOutput().trimmed());
    return true;
}

void TestServerFault::initTestCase() {
    if (qEnvironmentVariableIsEmpty("WB_TEST_PG")) QSKIP("no PostgreSQL server programs for this run (WB_TEST_PG unset)");
    // The server's account must reach its folder inside ours.
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeGroup | QFile::ExeOther);
    clusterDir_ = dir_.filePath(QStringLiteral("cluster"));
    QVERIFY(cluster(QStringLiteral("start")));
    qputenv("WB_TEST_ENGINE", "postgres");
}

void TestServerFault::cleanupTestCase() {
    if (!clusterDir_.isEmpty()) cluster(QStringLiteral("stop"));
}

void TestServerFault::stoppedDuringCompletion() {
    TestDb t;
    AppSession s;
    s.CurUserID = QStringLiteral("1");
    ScriptedPrompter p;
    Clock clock;
    t.addWeighing(QStringLiteral("Tempweight"), 5, {{QStringLiteral("Car_No"), QStringLiteral("555")},
                                                    {QStringLiteral("Car_W1"), 12000}});
    // The copy into weight takes a while; the server goes down meanwhile.
    t->execute(QStringLiteral("CREATE FUNCTION slow_copy() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$ BEGIN PERFORM pg_sleep(3); RETURN NEW; END $$"));
    t->execute(QStringLiteral("CREATE TRIGGER slow_copy BEFORE INSERT ON weight FOR EACH ROW EXECUTE FUNCTION slow_copy()"));
    QProcess halt;
    halt.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" halt \"$1\""),
                                      QStringLiteral(WB_SOURCE_DIR "/scripts/pg-cluster"), clusterDir_});
    Completion c(t.db(), s, p, clock);
    SecondWeighingEntry e;
    e.ticketId = 5;
    e.carNo = QStringLiteral("555");
    e.carW2 = e.carCaptured = QStringLiteral("30000");
    e.carDate2 = e.makDate2 = QDate(2024, 5, 1);
    e.carTime2 = e.makTime2 = QTime(10, 0);
    p.expectContaining(QStringLiteral("انقطع الاتصال بخادم قاعدة البيانات"));
    QVERIFY(!c.save(e, true, nullptr));
    WB_VERIFY_PROMPTS(p);
    QVERIFY(halt.waitForFinished(60000));
    QVERIFY(t->connectionLost());
    QVERIFY(!t->inTransaction());

    // The server is back: the same connection object carries on, and the
    // ticket is pending only, untouched.
    QVERIFY(cluster(QStringLiteral("resume")));
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight where id=5")).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight where id=5")).toInt(), 1);
    QCOMPARE(t->scalar(QStringLiteral("select Car_W2 from tempweight where id=5")).toDouble(), 0.0);
    QVERIFY(!t->connectionLost());

    // Saving again completes it, whole.
    t->execute(QStringLiteral("DROP TRIGGER slow_copy ON weight"));
    p.clear();
    QVERIFY(c.save(e, true, nullptr));
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("select Car_Net from weight where id=5")).toDouble(), 18000.0);
}

void TestServerFault::stoppedWhileIdle() {
    TestDb t;
    t.addWeighing(QStringLiteral("Tempweight"), 8, {{QStringLiteral("Car_No"), QStringLiteral("8")}});
    QVERIFY(cluster(QStringLiteral("halt")));
    QVERIFY(cluster(QStringLiteral("resume")));
    // The connection died while nobody used it: a read finds a new one by itself...
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 1);
    QVERIFY(cluster(QStringLiteral("halt")));
    QVERIFY(cluster(QStringLiteral("resume")));
    // ...and so does a save.
    t->transaction([&] { t.addWeighing(QStringLiteral("Tempweight"), 9, {{QStringLiteral("Car_No"), QStringLiteral("9")}}); });
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 2);
}

QTEST_MAIN(TestServerFault)
#include "test_serverfault.moc"
