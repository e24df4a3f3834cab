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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace wb;
using wb::test::TestDb;

// Apart from the pruning test, which needs only a folder of empty files, each test builds its own
// TestDb, so none depends on rows or copies left by another. The tests of file copies skip
// themselves on a server, and serverDump skips itself everywhere else. Times are mostly passed in
// rather than read from the clock, because the copy names are made from them and the tests compare
// those names.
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
    void ownerOnlyFromTheStart();
    void leftOverPartsNeverBlock_data();
    void leftOverPartsNeverBlock();
    void oneCopyAtATimeInAFolder();
    void serverDump();
};

namespace {
// Written with the Owner flags only, so compare it with the result of permissions() below and not
// with QFile::permissions() directly.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A umask that would let anyone read what is created, for the span of a test:
// what must be private is made so by its own creation, not by the umask.
struct OpenUmask {
    // umask() installs the new mask and returns the previous one, so this initializer both saves
    // and changes it. The mask belongs to the whole process, and child processes started meanwhile
    // inherit it.
    mode_t old = ::umask(0);
    // A destructor does this because a failing QCOMPARE returns from the test early, and the open
    // mask must not leak into later tests.
    ~OpenUmask() { ::umask(old); }
};

// Qt reports the rights of the current user as User flags beside the Owner flags. Mode 0600 seen
// by its owner reads as ReadOwner, WriteOwner, ReadUser and WriteUser, and only the first two
// remain here. Group and other bits are kept, so 0644 still differs from kOwnerOnly.
QFileDevice::Permissions permissions(const QString& path) {
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// A set, because the tests ask which tickets are present and not in what order. Equal car numbers
// would collapse into one, so the size matches the row count only while the numbers differ.
QSet<QString> cars(Database& db) {
    QSet<QString> out;
    for (QSqlQuery q = db.query(QStringLiteral("select Car_No from Tempweight")); q.next();) out << q.value(0).toString();
    return out;
}
}  // namespace

// Runs the saving program as a second process and takes three copies while it works, noting before
// each copy which tickets were already committed. The copies are opened only after the saves end,
// and each must hold at least its own noted set.
void TestBackup::backupDuringSaves() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    QProcess hammer;
    // The arguments are the file, the number of saves and a tag, so the tickets are called H-0 to
    // H-3999 and no two share a car number.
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
        // Noted before the copy begins. Tickets committed during the copy may or may not be in it,
        // so the check further down is for a subset and not for equality.
        before << cars(t.db());
        // The seconds differ so that the three names do: they end in 100000, 100001 and 100002.
        copies << backupDatabase(t.db(), dir, QDateTime(QDate(2026, 12, 16), QTime(10, 0, i)));
    }
    // Read before waitForFinished, after which the process is not running in any case and the
    // overlap could no longer be shown.
    const bool stillSaving = hammer.state() == QProcess::Running;
    QVERIFY(hammer.waitForFinished(120000));
    // The saving program returns 1 if even one save failed, so 0 also shows that the copies did
    // not make a writer fail.
    QCOMPARE(hammer.exitCode(), 0);
    QVERIFY2(stillSaving, "the saves ended before the copies: too few to overlap");
    for (int i = 0; i < copies.size(); ++i) {
        QString why;
        QVERIFY2(integrityOk(copies[i], &why), qPrintable(why));
        auto copy = Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(copies[i]).fileName(), dir);
        const QSet<QString> held = cars(*copy);
        QVERIFY(held.contains(before[i]));
        // Without a lower bound an empty noted set would pass the check above. The wait for 200
        // committed tickets is what makes 200 hold for the first copy too.
        QVERIFY(held.size() >= 200);
    }
    // A copy grows under a .part name, so such a name left here would mean a copy that was never
    // completed or cleared away.
    QVERIFY(QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

// Two ways a copy cannot be made, a folder that cannot exist and a transaction still open. Both
// must reach the caller as Failure.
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
    // Ends the transaction opened by hand above, so that the TestDb is not torn down with one
    // pending.
    t->rollback();
}

// Each row gives the limit in days and the files that must survive it. The test passes 2026-12-16
// 10:00 as the present, and the limits below are counted back from there.
void TestBackup::keepRemovesOnlyOlderCopies_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("left");
    // The rows pick from this list by index, and the test creates its files from a second list
    // with the same names. Change both together, or the expected files will not be those created.
    const QStringList all = {"weighbridge-backup-20261116-090000.db", "weighbridge-backup-20261116-110000.db",
                             "weighbridge-backup-20261210-080000.db", "weighbridge-backup-20261216-080000.db",
                             "notes-20261001.db", "weighbridge.db", "weighbridge-backup-old.db"};
    // Thirty days back is 2026-11-16 10:00. The copy of 09:00 that day goes and the one of 11:00
    // stays, so the hour in the name counts and not only the date.
    QTest::newRow("30 days") << 30 << QStringList{all[1], all[2], all[3], all[4], all[5], all[6]};
    // The limit is 2026-12-13 10:00, which leaves one dated copy. The last three names stay under
    // any limit: two lack the prefix, and the third has the prefix but no time after it.
    QTest::newRow("3 days") << 3 << QStringList{all[3], all[4], all[5], all[6]};
    // Zero switches the removal off. Taken as an age it would remove every copy made before the
    // present moment.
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
        // All files are created empty at about the same moment, so the different outcomes can come
        // only from the times in their names.
        QFile f(QDir(tmp.path()).filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    pruneBackups(tmp.path(), keep, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    QStringList now = QDir(tmp.path()).entryList(QDir::Files);
    // Both lists are sorted because only the set of remaining names matters.
    now.sort();
    left.sort();
    QCOMPARE(now, left);
}

// Drives one SiteBackup object through several days by passing the time in, and changes the
// settings file between calls.
void TestBackup::oncePerDayFromSettings() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    AppSession s;
    s.AppDir = t.dir();
    wb::test::ScriptedPrompter p;
    SiteBackup b(t.db(), s, p);
    t.writeSettingsIni(QStringLiteral("[provider]\n"));
    QVERIFY(!b.runIfDue(QDateTime(QDate(2026, 12, 16), QTime(7, 0))));  // no folder set: no daily copy
    // The object was built before this rewrite, and the checks below still expect the new values,
    // so the settings must not be kept from construction or from the first call.
    t.writeSettingsIni(QStringLiteral("[backup]\ndir=copies\nkeep=2\n"));
    // A relative folder is taken from AppDir and not from the working directory of the process.
    QCOMPARE(b.settings().dir, QDir(t.dir()).filePath(QStringLiteral("copies")));
    QCOMPARE(b.settings().keep, 2);
    QVERIFY(b.runIfDue(QDateTime(QDate(2026, 12, 14), QTime(7, 0))));
    QVERIFY(b.runIfDue(QDateTime(QDate(2026, 12, 16), QTime(7, 0))));
    QVERIFY(!b.runIfDue(QDateTime(QDate(2026, 12, 16), QTime(18, 0))));  // once a day
    // Only 23 hours after the copy of the 16th at 07:00, yet due, because the calendar day decides
    // and not a span of 24 hours.
    QVERIFY(b.runIfDue(QDateTime(QDate(2026, 12, 17), QTime(6, 0))));
    QStringList names = QDir(b.settings().dir).entryList(QDir::Files);
    // With keep=2 the run on the 17th at 06:00 counts back to the 15th at 06:00, so the copy of
    // the 14th is gone by now.
    QCOMPARE(names, (QStringList{"weighbridge-backup-20261216-070000.db", "weighbridge-backup-20261217-060000.db"}));
    // No prompt has been scripted up to this point: the daily copy is meant to do its work without
    // a message when it succeeds.
    WB_VERIFY_PROMPTS(p);
    p.expectContaining(QStringLiteral("تم أخذ النسخة الاحتياطية"));
    // The 17th already has its copy from 06:00. A copy asked for by hand is not held to one a day,
    // and it does tell the user the outcome.
    QVERIFY(b.runNow(QDateTime(QDate(2026, 12, 17), QTime(9, 0))));
    WB_VERIFY_PROMPTS(p);
}

// A failed copy must end in a message and a false result, not in an exception, so that the day's
// weighing can go on.
void TestBackup::failureIsOnlyAMessage() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    AppSession s;
    s.AppDir = t.dir();
    wb::test::ScriptedPrompter p;
    // A plain file stands where the setting would put the folder, so the folder cannot be created.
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
    // Without a folder set, the daily run just returns false, as oncePerDayFromSettings shows. The
    // user who asks by hand is told why nothing happened.
    QVERIFY(!SiteBackup(t.db(), s, p).runNow(QDateTime::currentDateTime()));
    WB_VERIFY_PROMPTS(p);
}

void TestBackup::copyRunsBesideTheWindows() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    // Some megabytes, so that the copy and its check take a while.
    t->transaction([&] {
        // The letter takes two bytes, so each remark is 800 bytes and the 20000 rows come to about
        // 16 MB.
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
    // Called with the busy text when the copy starts and with an empty text when it ends, which is
    // why the second request is made only for a non-empty one. A QVERIFY that fails in here
    // records the failure but leaves only the lambda.
    b.setStatus([&](const QString& text) {
        said << text;
        // A second copy asked for meanwhile (the menu during the day's copy) is refused.
        if (!text.isEmpty()) {
            wb::test::ScriptedPrompter menu;
            menu.expect(SiteBackup::alreadyRunningText());
            // A separate SiteBackup object is refused too, so the mark that a copy is running
            // cannot live in one object alone.
            QVERIFY(!SiteBackup(t.db(), s, menu).runNow(QDateTime::currentDateTime()));
            WB_VERIFY_PROMPTS(menu);
        }
    });
    // The window's own work goes on during the copy: here a save every millisecond.
    QTimer tick;
    // The timer fires only while events are processed, so these saves happen only if runNow keeps
    // an event loop turning during the copy.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++saves;
        t->transaction([&] {
            t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (?, ?)"), {saves, QStringLiteral("T%1").arg(saves)});
        });
    });
    tick.start(1);
    p.expectContaining(QStringLiteral("تم أخذ النسخة الاحتياطية"));
    // Returns once the copy is finished, although the window's events ran meanwhile, so the checks
    // below can open the copy at once.
    QVERIFY(b.runNow(QDateTime(QDate(2026, 12, 17), QTime(9, 0))));
    tick.stop();
    WB_VERIFY_PROMPTS(p);
    // Exactly one busy text and one clearing text, in that order. Without the second the status
    // would stay on screen.
    QCOMPARE(said, (QStringList{SiteBackup::busyText(), QString()}));
    QVERIFY2(saves > 0, "nothing else ran while the copy was taken");
    const QString copy = QDir(b.settings().dir).filePath(QStringLiteral("weighbridge-backup-20261217-090000.db"));
    QVERIFY(integrityOk(copy));
    auto c = Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(copy).fileName(), b.settings().dir);
    QCOMPARE(c->scalar(QStringLiteral("select count(*) from weight")).toInt(), 20000);
}

// Runs the restore program as its own process, through each reason it has to refuse and both ways
// it succeeds. The order matters, since each step starts from the database file the previous one
// left.
void TestBackup::restoreTool() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (1, 'OLD')")); });
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("copies"));
    // Dated an hour ahead, so the copy counts as newer than the ticket saved next and the first
    // restore needs no force.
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
    // The restore below has no --force and the same copy. Only the closed connection separates it
    // from the refusal above.
    t.closeConnection();
    std::tie(code, err) = restore({});
    QCOMPARE(code, 0);
    auto db = Database::open(t.conStr(), t.dir());
    // NEW was saved after the copy and is gone: a restore replaces the database and does not merge
    // into it.
    QCOMPARE(cars(*db), (QSet<QString>{QStringLiteral("OLD")}));
    db->transaction([&] { db->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (3, 'LATER')")); });
    // Closed again, or the next refusal would be about an open database and not about the later
    // change.
    db.reset();
    // Changed after the copy: refused unless forced.
    const QString older = QDir(dir).filePath(QStringLiteral("weighbridge-backup-20200101-000000.db"));
    // The same content under a name dated 2020, so the time in the name is what makes this copy
    // older than the database.
    QVERIFY(QFile::copy(copy, older));
    std::tie(code, err) = restoreFrom(older, {});
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QStringLiteral("--force")), qPrintable(err));
    // An intact SQLite file that is not ours is refused, even when forced.
    const QString foreign = QDir(dir).filePath(QStringLiteral("weighbridge-backup-20300101-000000.db"));
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase or query alive when
        // removeDatabase is called. The name is dated 2030, so age cannot be the reason for the
        // refusal.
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
    // LATER, saved after the first restore, is given up by the forced one.
    QCOMPARE(cars(*db), (QSet<QString>{QStringLiteral("OLD")}));
    QString why;
    QVERIFY2(integrityOk(t.file(), &why), qPrintable(why));
}

void TestBackup::ownerOnlyFromTheStart() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (1, 'A')")); });
    // Created after the TestDb, so it covers just the files made by the copy and by the restore.
    const OpenUmask open;
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("copies"));
    const QString copy = backupDatabase(t.db(), dir, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    QCOMPARE(permissions(copy), kOwnerOnly);
    // A database the restore makes is the site's tickets too.
    const QString fresh = QDir(t.dir()).filePath(QStringLiteral("restored.db"));
    // An empty text means success, otherwise it holds the reason. The last argument is the force
    // flag, not needed here because the target does not exist yet.
    QCOMPARE(restoreBackup(copy, fresh, false), QString());
    QCOMPARE(permissions(fresh), kOwnerOnly);
    auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=restored.db"), t.dir());
    QCOMPARE(cars(*db), (QSet<QString>{QStringLiteral("A")}));
    // A restore that fails leaves no database of its own making behind.
    const QString notOurs = QDir(t.dir()).filePath(QStringLiteral("weighbridge-backup-20300101-000000.db"));
    QFile junk(notOurs);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    const QString other = QDir(t.dir()).filePath(QStringLiteral("other.db"));
    // Forced and dated 2030, so neither age nor a missing flag explains the refusal, only the
    // content.
    QVERIFY(!restoreBackup(notOurs, other, true).isEmpty());
    QVERIFY(!QFile::exists(other));
}

void TestBackup::leftOverPartsNeverBlock_data() {
    QTest::addColumn<QStringList>("leftOver");
    // The same second as the copy the test takes, so the new part would be written under this very
    // name.
    QTest::newRow("the same name") << QStringList{"weighbridge-backup-20261216-100000.db.part"};
    QTest::newRow("with its hot journal") << QStringList{"weighbridge-backup-20261216-100000.db.part",
                                                         "weighbridge-backup-20261216-100000.db.part-journal"};
    QTest::newRow("a journal alone") << QStringList{"weighbridge-backup-20261216-100000.db.part-journal"};
    // Names of another day and of the server's dump. A copy clears these as well, whatever engine
    // they came from.
    QTest::newRow("an older copy and dump") << QStringList{"weighbridge-backup-20261215-100000.db.part",
                                                           "weighbridge-backup-20261215-110000.dump.part"};
}

void TestBackup::leftOverPartsNeverBlock() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    QFETCH(QStringList, leftOver);
    TestDb t;
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (1, 'A')")); });
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("copies"));
    // The folder is made by hand because the left-overs have to be there before the first copy.
    QVERIFY(QDir().mkpath(dir));
    // What a copy killed part-way leaves: pages of something else, a journal that would be rolled back into the copy.
    for (const QString& name : leftOver) {
        QFile f(QDir(dir).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const QString copy = backupDatabase(t.db(), dir, QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    // Only the finished copy may be listed. The lock file in the same folder starts with a dot,
    // and QDir::Files without QDir::Hidden leaves it out.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(copy).fileName()});
    QString why;
    QVERIFY2(integrityOk(copy, &why), qPrintable(why));
    auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(copy).fileName(), dir);
    QCOMPARE(cars(*db), (QSet<QString>{QStringLiteral("A")}));
}

// Plays the other station inside this process by holding the folder's lock file, then lets go and
// repeats the same copy.
void TestBackup::oneCopyAtATimeInAFolder() {
    if (TestDb::onServer()) QSKIP("an SQLite file only");
    TestDb t;
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("copies"));
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 0));
    // This first copy creates the folder and the lock file, which the open() below expects to find
    // since it passes no O_CREAT.
    backupDatabase(t.db(), dir, at.addSecs(-60));
    // Another station's copy into the same folder holds it; its part is not touched.
    const QString theirs = QDir(dir).filePath(QStringLiteral("weighbridge-backup-20261216-095959.db.part"));
    QFile part(theirs);
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.close();
    const int fd = ::open(QFile::encodeName(QDir(dir).filePath(QStringLiteral(".weighbridge-backup.lock"))).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // flock belongs to the open file and not to the process, so a lock held through this
    // descriptor also stops the copy made by this same program. LOCK_NB makes a conflict fail at
    // once instead of hanging the test.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    try {
        backupDatabase(t.db(), dir, at);
        QFAIL("a copy was taken while another was being made in the folder");
    } catch (const Failure& f) {
        QVERIFY2(f.message().contains(QStringLiteral("نسخة احتياطية اخرى")), qPrintable(f.message()));
    }
    // Whoever fails to get the lock must not clear parts away, since this one may still be
    // growing.
    QVERIFY(QFile::exists(theirs));
    ::close(fd);
    // Once it is gone (killed), its part is a left-over.
    const QString copy = backupDatabase(t.db(), dir, at);
    QVERIFY(!QFile::exists(theirs));
    QVERIFY(integrityOk(copy));
}

// The server counterpart of the tests above: the copy is made by pg_dump, so the connection string
// has to be in the session as well.
void TestBackup::serverDump() {
    if (!TestDb::onServer()) QSKIP("the server engine only");
    if (QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty()) QSKIP("pg_dump is not installed");
    TestDb t;
    t->transaction([&] { t->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (7, 'DUMPED')")); });
    AppSession s;
    s.AppDir = t.dir();
    s.ConStr = t.conStr();
    t.writeSettingsIni(QStringLiteral("[backup]\ndir=copies\n"));
    const QString dir = QDir(t.dir()).filePath(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(dir));
    // A dump killed part-way before.
    QFile old(QDir(dir).filePath(QStringLiteral("weighbridge-backup-20261216-100000.dump.part")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // pg_dump, as a child process, inherits this mask, so the owner-only mode checked below cannot
    // come from a strict umask.
    const OpenUmask open;
    wb::test::ScriptedPrompter p;
    p.expectContaining(QStringLiteral("تم أخذ النسخة الاحتياطية"));
    QVERIFY(SiteBackup(t.db(), s, p).runNow(QDateTime(QDate(2026, 12, 16), QTime(10, 0))));
    WB_VERIFY_PROMPTS(p);
    const QString dump = QDir(dir).filePath(QStringLiteral("weighbridge-backup-20261216-100000.dump"));
    // The dump has replaced the part of the same name, and nothing else is listed.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(dump).fileName()});
    QCOMPARE(permissions(dump), kOwnerOnly);
    // The dump is whole: the server's own tool reads the ticket back out of it.
    QProcess restore;
    // Without a target database pg_restore writes its script to standard output. The table is
    // named in lower case because the server folds unquoted names that way.
    restore.start(QStringLiteral("pg_restore"), {QStringLiteral("--data-only"), QStringLiteral("--table=tempweight"),
                                                 QStringLiteral("-f"), QStringLiteral("-"), dump});
    QVERIFY(restore.waitForFinished(60000));
    QCOMPARE(restore.exitCode(), 0);
    QVERIFY(QString::fromUtf8(restore.readAllStandardOutput()).contains(QStringLiteral("DUMPED")));

    // A dump that fails says why, and leaves nothing.
    s.ConStr = QString(t.conStr()).replace(QRegularExpression(QStringLiteral("Database=[^;]*")),
                                  QStringLiteral("Database=wb_no_such_database"));
    p.expectContaining(QStringLiteral("لم تنجح أداة pg_dump:\n"));
    QVERIFY(!SiteBackup(t.db(), s, p).runNow(QDateTime(QDate(2026, 12, 16), QTime(11, 0))));
    WB_VERIFY_PROMPTS(p);
    // The name appears in the message only if the tool's own error text was passed on to the user.
    QVERIFY2(p.shown().last().text.contains(QStringLiteral("wb_no_such_database")), qPrintable(p.shown().last().text));
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(dump).fileName()});
}

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBackup)
#include "test_backup.moc"
