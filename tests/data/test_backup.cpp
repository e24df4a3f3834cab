// Backups of the SQLite database taken while another station saves: the copy
// passes integrity_check and holds every ticket committed before it began;
// keeping removes only our own copies older than the limit.
#include "data/backup.h"
#include "data/database.h"
#include "common/appsession.h"
#include "shell/sitebackup.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace wb;
using wb::test::TestDb;

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupDuringSaves();
    void failureLeavesNothing();
    void keepRemovesOnlyOlderCopies_data();
    void keepRemovesOnlyOlderCopies();
    void oncePerDayFromSettings();
    void failureIsOnlyAMessage();
    void copyRunsBesideTheWindows();
    void restoreTool();
};

namespace {
QSet<QString> cars(Database& db) {
    QSet<QString> out;
    for (QSqlQuery q = db.query(QStringLiteral("select Car_No from Tempweight")); q.next();) out << q.value(0).toString();
    return out;
}
}  // namespace

void TestBackup::backupDuringSaves() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    QProcess hammer;
    hammer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wb-savehammer"),
                 {t.file(), QStringLiteral("4000"), QStringLiteral("H")});
    QVERIFY(hammer.waitForStarted());
    // Saves are under way before the copy starts.
    while (t->scalar(QStringLiteral("select count(*) from Tempweight")).toInt() < 200 && hammer.state() == QProcess::Running)
        QThread::msleep(5);
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("backups"));
    QStringList copies;
    QList<QSet<QString>> before;
    for (int i = 0; i < 3; ++i) {
        before << cars(t.db());
        copies << backupDatabase(t.db(), dir, QDateTime(QDate(2026, 12, 16), QTime(10, 0, i)));
    }
    const bool stillSaving = hammer.state() == QProcess::Running;
    QVERIFY(hammer.waitForFinished(120000));
    QCOMPARE(hammer.exitCode(), 0);
    QVERIFY2(stillSaving, "the saves ended before the copies: too few to overlap");
    for (int i = 0; i < copies.size(); ++i) {
        QString why;
        QVERIFY2(integrityOk(copies[i], &why), qPrintable(why));
        auto copy = Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(copies[i]).fileName(), dir);
        const QSet<QString> held = cars(*copy);
        QVERIFY(held.contains(before[i]));
        QVERIFY(held.size() >= 200);
    }
    QVERIFY(QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

void TestBackup::failureLeavesNothing() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    // A file where the folder should be.
    const QString blocked = QDir(t.dir()).filePath(QStringLiteral("notadir"));
    QFile f(blocked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY_THROWS_EXCEPTION(Failure, backupDatabase(t.db(), blocked, QDateTime::currentDateTime()));
    // Inside an unfinished save no copy is taken.
    t->begin();
    QVERIFY_THROWS_EXCEPTION(Failure, backupDatabase(t.db(), QDir(t.dir()).filePath(QStringLiteral("b")),
                                                     QDateTime::currentDateTime()));
    t->rollback();
}

void TestBackup::keepRemovesOnlyOlderCopies_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("left");
    const QStringList all = {"weighbridge-backup-20261116-090000.db", "weighbridge-backup-20261116-110000.db",
                             "weighbridge-backup-20261210-080000.db", "weighbridge-backup-20261216-080000.db",
                             "notes-20261001.db", "weighbridge.db", "weighbridge-backup-old.db"};
    QTest::newRow("30 days") << 30 << QStringList{all[1], all[2], all[3], all[4], all[5], all[6]};
    QTest::newRow("3 days") << 3 << QStringList{all[3], all[4], all[5], all[6]};
    QTest::newRow("0 keeps everything") << 0 << all;
}

void TestBackup::keepRemovesOnlyOlderCopies() {
    QFETCH(int, keep);
    QFETCH(QStringList, left);
    QTemporaryDir tmp;
    const char* const names[] = {"weighbridge-backup-20261116-090000.db", "weighbridge-backup-20261116-110000.db",
                                 "weighbridge-backup-20261210-080000.db", "weighbridge-backup-20261216-080000.db",
                                 "notes-20261001.db", "weighbridge.db", "weighbridge-backup-old.db"};
    for (const char* name : names) {
        QFile f(QDir(tmp.path()).filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    pruneBackups(tmp.path(), keep, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    QStringList now = QDir(tmp.path()).entryList(QDir::Files);
    now.sort();
    left.sort();
    QCOMPARE(now, left);
}

void TestBackup::oncePerDayFromSettings() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    AppSession s;
    s.AppDir = t.dir();
    wb::test::ScriptedPrompter p;
    SiteBackup b(t.db(), s, p);
    t.writeSettingsIni(QStringLiteral("[provider]\n"));
    QVERIFY(!b.runIfDue(QDateTime(QDate(2026, 12, 16), QTime(7, 0))));  // no folder set: no daily copy
    t.writeSettingsIni(QStringLiteral("[backup]\ndir=copies\nkeep=2\n"));
    QCOMPARE(b.settings().dir, QDir(t.dir()).filePath(QStringLiteral("copies")));
    QCOMPARE(b.settings().keep, 2);
    QVERIFY(b.runIfDue(QDateTime(QDate(2026, 12, 14), QTime(7, 0))));
    QVERIFY(b.runIfDue(QDateTime(QDate(2026, 12, 16), QTime(7, 0))));
    QVERIFY(!b.runIfDue(QDateTime(QDate(2026, 12, 16), QTime(18, 0))));  // once a day
    QVERIFY(b.runIfDue(QDateTime(QDate(2026, 12, 17), QTime(6, 0))));
    QStringList names = QDir(b.settings().dir).entryList(QDir::Files);
    QCOMPARE(names, (QStringList{"weighbridge-backup-20261216-070000.db", "weighbridge-backup-20261217-060000.db"}));
    WB_VERIFY_PROMPTS(p);
    p.expectContaining(QStringLiteral("تم أخذ النسخة الاحتياطية"));
    QVERIFY(b.runNow(QDateTime(QDate(2026, 12, 17), QTime(9, 0))));
    WB_VERIFY_PROMPTS(p);
}

void TestBackup::failureIsOnlyAMessage() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    AppSession s;
    s.AppDir = t.dir();
    wb::test::ScriptedPrompter p;
    QFile blocker(QDir(t.dir()).filePath(QStringLiteral("copies")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    t.writeSettingsIni(QStringLiteral("[backup]\ndir=copies\n"));
    p.expectContaining(QStringLiteral("تعذر أخذ النسخة الاحتياطية، ويمكن متابعة العمل"));
    QVERIFY(!SiteBackup(t.db(), s, p).runIfDue(QDateTime(QDate(2026, 12, 16), QTime(7, 0))));
    WB_VERIFY_PROMPTS(p);
    // The database goes on taking saves.
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (1, 'X')")); });
    t.writeSettingsIni(QStringLiteral("[provider]\n"));
    p.expectContaining(QStringLiteral("لم يحدد مجلد النسخ الاحتياطية"));
    QVERIFY(!SiteBackup(t.db(), s, p).runNow(QDateTime::currentDateTime()));
    WB_VERIFY_PROMPTS(p);
}

void TestBackup::copyRunsBesideTheWindows() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    // Some megabytes, so that the copy and its check take a while.
    t->transaction([&] {
        const QString remark(400, u'ر');
        for (int i = 1; i <= 20000; ++i)
            t->execute(QStringLiteral("insert into weight (ID, Car_No, Rmk) values (?, ?, ?)"), {i, QString::number(i), remark});
    });
    AppSession s;
    s.AppDir = t.dir();
    t.writeSettingsIni(QStringLiteral("[backup]\ndir=copies\n"));
    wb::test::ScriptedPrompter p;
    SiteBackup b(t.db(), s, p);
    QStringList said;
    int saves = 0;
    b.setStatus([&](const QString& text) {
        said << text;
        // A second copy asked for meanwhile (the menu during the day's copy) is refused.
        if (!text.isEmpty()) {
            wb::test::ScriptedPrompter menu;
            menu.expect(SiteBackup::alreadyRunningText());
            QVERIFY(!SiteBackup(t.db(), s, menu).runNow(QDateTime::currentDateTime()));
            WB_VERIFY_PROMPTS(menu);
        }
    });
    // The window's own work goes on during the copy: here a save every millisecond.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++saves;
        t->transaction([&] {
            t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (?, ?)"), {saves, QStringLiteral("T%1").arg(saves)});
        });
    });
    tick.start(1);
    p.expectContaining(QStringLiteral("تم أخذ النسخة الاحتياطية"));
    QVERIFY(b.runNow(QDateTime(QDate(2026, 12, 17), QTime(9, 0))));
    tick.stop();
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(said, (QStringList{SiteBackup::busyText(), QString()}));
    QVERIFY2(saves > 0, "nothing else ran while the copy was taken");
    const QString copy = QDir(b.settings().dir).filePath(QStringLiteral("weighbridge-backup-20261217-090000.db"));
    QVERIFY(integrityOk(copy));
    auto c = Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(copy).fileName(), b.settings().dir);
    QCOMPARE(c->scalar(QStringLiteral("select count(*) from weight")).toInt(), 20000);
}

void TestBackup::restoreTool() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (1, 'OLD')")); });
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("copies"));
    const QString copy = backupDatabase(t.db(), dir, QDateTime::currentDateTime().addSecs(3600));
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (2, 'NEW')")); });
    const auto restoreFrom = [&](const QString& backup, const QStringList& extra) {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-restore"),
                QStringList{backup, t.file()} + extra);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    const auto restore = [&](const QStringList& extra) { return restoreFrom(copy, extra); };
    // Open in this program: refused, even when forced.
    auto [code, err] = restore({QStringLiteral("--force")});
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QStringLiteral("open")), qPrintable(err));
    t.closeConnection();
    std::tie(code, err) = restore({});
    QCOMPARE(code, 0);
    auto db = Database::open(t.conStr(), t.dir());
    QCOMPARE(cars(*db), (QSet<QString>{QStringLiteral("OLD")}));
    db->transaction([&] { db->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (3, 'LATER')")); });
    db.reset();
    // Changed after the copy: refused unless forced.
    const QString older = QDir(dir).filePath(QStringLiteral("weighbridge-backup-20200101-000000.db"));
    QVERIFY(QFile::copy(copy, older));
    std::tie(code, err) = restoreFrom(older, {});
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QStringLiteral("--force")), qPrintable(err));
    // An intact SQLite file that is not ours is refused, even when forced.
    const QString foreign = QDir(dir).filePath(QStringLiteral("weighbridge-backup-20300101-000000.db"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        other.setDatabaseName(foreign);
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("create table notes (x text)")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    std::tie(code, err) = restoreFrom(foreign, {QStringLiteral("--force")});
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QStringLiteral("not a usable weighbridge database")), qPrintable(err));
    std::tie(code, err) = restoreFrom(older, {QStringLiteral("--force")});
    QCOMPARE(code, 0);
    db = Database::open(t.conStr(), t.dir());
    QCOMPARE(cars(*db), (QSet<QString>{QStringLiteral("OLD")}));
    QString why;
    QVERIFY2(integrityOk(t.file(), &why), qPrintable(why));
}

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
