// The database file: how weighbridge-initdb makes one, and which files the
// application accepts at start-up.
#include "data/database.h"
#include "data/dbfilecheck.h"
#include "data/passwordhash.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace wb;

namespace {
// Runs the weighbridge-initdb program as a separate process and opens database files through
// Database::open, checkDatabaseFile and BackgroundCheck. initTestCase builds one healthy database
// through makeTemplate and keeps its bytes together with the page numbers of a few tables. The
// start-up and background tests copy those bytes, damage the copy at offsets worked out from the
// page numbers, and write it into a temporary directory of their own. The initdb tests start from
// a directory holding at most a seed or an existing file, and judge exit code, output, directory
// listing and database contents.
const QString kDbName = QStringLiteral("weighbridge.db");

QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-initdb"); }

struct Run {
    // Stays -1 when the tool could not start, timed out or crashed, so a check for code > 0
    // accepts only an orderly failure.
    int code = -1;
    QString out, err;
};

Run initdb(const QStringList& args) {
    QProcess p;
    p.start(tool(), args);
    Run r;
    // On a timeout the output is left empty, and the QProcess destructor kills the child as the
    // function returns.
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // The marker keeps a missing or unreadable file from comparing equal to an empty one, which
    // matters where a test expects zero bytes to be still in place.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString& dir) {
    // Hidden and system entries are listed too, so leftover temporary or journal files show up.
    // Sorting by name makes two listings comparable.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::unique_ptr<Database> openIn(const QString& dir) {
    return Database::open(QStringLiteral("Driver=QSQLITE;Database=") + kDbName, dir);
}

// A closed delivered database holding some tickets, as bytes, with where its
// pages lie.
struct Template {
    QByteArray bytes;
    int pageSize = 0;
    // SQLite counts pages from 1, so page n covers the bytes from (n - 1) * pageSize to n *
    // pageSize - 1. Page 1 is the schema page, hence a table or index root is at least 2.
    int weightRoot = 0;       // completed tickets
    int weightIdIndex = 0;    // an index on weight(ID), a single leaf page
    int usersRoot = 0;
};

// The page numbers are asked for while the connection is open, and the file is read only after it
// is closed: changes still waiting in a write-ahead log would be absent from the bytes.
Template makeTemplate() {
    Template tp;
    test::TestDb t;
    t->transaction([&] {
        // IDs 1000 to 1299, 300 tickets. Many more would split the index on ID over several pages,
        // and its root would no longer be the single leaf that the damage offsets rely on.
        for (int id = 1000; id < 1300; ++id)
            t.addWeighing(QStringLiteral("weight"), id, {{QStringLiteral("Car_No"), QStringLiteral("%1 أ ب").arg(id)}});
    });
    tp.pageSize = t->scalar(QStringLiteral("PRAGMA page_size")).toInt();
    tp.weightRoot = t->scalar(QStringLiteral("select rootpage from sqlite_master where name='weight'")).toInt();
    // Lower-casing and removing spaces turns "ON weight (ID)" into "onweight(id)", which the
    // pattern finds. An index on several columns, such as "(id,car_no)", does not match, nor does
    // an automatic index, whose sql is null.
    tp.weightIdIndex = t->scalar(QStringLiteral("select rootpage from sqlite_master where type='index' and "
                                                "lower(tbl_name)='weight' and replace(lower(sql),' ','') like '%(id)%'"))
                           .toInt();
    tp.usersRoot = t->scalar(QStringLiteral("select rootpage from sqlite_master where name='users'")).toInt();
    t.closeConnection();
    tp.bytes = readAll(t.file());
    return tp;
}

// Makes a sound SQLite file that has none of the application's tables, so a refusal has to come
// from looking at the schema and not from damage.
QByteArray foreignDatabase(const QString& dir) {
    const QString path = QDir(dir).filePath(QStringLiteral("other.db"));
    {
        // The inner block destroys this handle before removeDatabase runs; Qt warns about a
        // connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("create table notes (id integer primary key, body text)"));
        QSqlQuery(db).exec(QStringLiteral("insert into notes (body) values ('ملاحظة')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    return readAll(path);
}
}  // namespace

class TestDbFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void initdbSplitsSeedAsTheEngineDoes_data();
    void initdbSplitsSeedAsTheEngineDoes();
    void initdbFailureLeavesNothing_data();
    void initdbFailureLeavesNothing();
    void initdbConcurrentRunsOneWinsIntact();
    void startupRefusesDamagedOrForeignFilesUntouched_data();
    void startupRefusesDamagedOrForeignFilesUntouched();
    void largeFileIsCheckedFullyInBackground();

private:
    // Filled before the other slots run, as startupRefusesDamagedOrForeignFilesUntouched_data
    // already needs it to build its rows. Tests change copies, not this member.
    Template tp_;
};

void TestDbFile::initTestCase() {
    tp_ = makeTemplate();
    // A root of 0 or 1 means a lookup failed. Failing here stops the remaining tests, which would
    // otherwise compute offsets before or inside the schema page.
    QVERIFY(tp_.pageSize > 0 && tp_.weightRoot > 1 && tp_.weightIdIndex > 1 && tp_.usersRoot > 1);
}

void TestDbFile::initdbSplitsSeedAsTheEngineDoes_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QStringList>("cargo");
    QTest::newRow("double dash inside quotes") << QStringLiteral("INSERT INTO cargo (Cargo) VALUES ('رمل -- ناعم');")
                                               << QStringList{QStringLiteral("رمل -- ناعم")};
    QTest::newRow("semicolon and line break inside quotes")
        << QStringLiteral("INSERT INTO cargo (Cargo) VALUES ('a;\n-- b');\nINSERT INTO cargo (Cargo) VALUES ('c');")
        << QStringList{QStringLiteral("a;\n-- b"), QStringLiteral("c")};
    // The apostrophes in both comments must not open a string, and the semicolons there must not
    // end a statement. The last insert has no semicolon and still has to run.
    QTest::newRow("comments holding ; and quotes")
        << QStringLiteral("/* ; ' */ INSERT INTO cargo (Cargo) VALUES ('d'); -- it's done;\n"
                          "INSERT INTO cargo (Cargo) VALUES ('e')")
        << QStringList{QStringLiteral("d"), QStringLiteral("e")};
    QTest::newRow("quoted names") << QStringLiteral("INSERT INTO \"cargo\" ([Cargo]) VALUES ('g;h');")
                                  << QStringList{QStringLiteral("g;h")};
    // The semicolon inside BEGIN ... END belongs to the trigger; cutting there would leave an
    // incomplete CREATE TRIGGER. The trigger writes to custmers, so cargo still holds just one
    // row.
    QTest::newRow("trigger body")
        << QStringLiteral("CREATE TRIGGER cargo_copy AFTER INSERT ON cargo BEGIN\n"
                          "  INSERT INTO custmers (Name) VALUES (new.Cargo);\nEND;\n"
                          "INSERT INTO cargo (Cargo) VALUES ('f');")
        << QStringList{QStringLiteral("f")};
}

void TestDbFile::initdbSplitsSeedAsTheEngineDoes() {
    QFETCH(QString, seed);
    QFETCH(QStringList, cargo);
    QTemporaryDir dir;
    const QString seedFile = dir.filePath(QStringLiteral("seed.sql"));
    QVERIFY(writeAll(seedFile, seed.toUtf8()));
    const Run r = initdb({QStringLiteral("--seed"), seedFile, dir.filePath(kDbName)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // No --password is passed, so the tool prints one of its own. It is captured here to be
    // checked against the stored value below.
    const auto m = QRegularExpression(QStringLiteral("password \\(shown once\\): (\\S+)")).match(r.out);
    QVERIFY2(m.hasMatch(), qPrintable(r.out));
    auto db = openIn(dir.path());
    QStringList stored;
    // Ordering by ID gives the order of insertion. The whole table is compared, so a statement run
    // twice or left out shows up as well.
    QSqlQuery q = db->query(QStringLiteral("select Cargo from cargo order by ID"));
    while (q.next()) stored << q.value(0).toString();
    QCOMPARE(stored, cargo);
    QVERIFY(verifyPassword(db->scalar(QStringLiteral("select User_PWD from users")).toString(), m.captured(1)));
}

void TestDbFile::initdbFailureLeavesNothing_data() {
    QTest::addColumn<QString>("seed");           // "" = no --seed, "-" = a seed file that cannot be read
    QTest::addColumn<bool>("existing");          // a file is at the path already
    QTest::addColumn<QByteArray>("existingBytes");
    // The first insert succeeds before the second names a table that does not exist, so work
    // already done has to disappear too.
    QTest::newRow("seed fails on its last statement")
        << QStringLiteral("INSERT INTO cargo (Cargo) VALUES ('a');\nINSERT INTO nowhere VALUES (1);") << false << QByteArray();
    QTest::newRow("seed file cannot be read") << QStringLiteral("-") << false << QByteArray();
    QTest::newRow("stale empty file at the path") << QString() << true << QByteArray();
    QTest::newRow("another file at the path") << QString() << true << QByteArray("not ours\n");
}

void TestDbFile::initdbFailureLeavesNothing() {
    QFETCH(QString, seed);
    QFETCH(bool, existing);
    QFETCH(QByteArray, existingBytes);
    QTemporaryDir dir;
    const QString target = dir.filePath(kDbName);
    if (existing) QVERIFY(writeAll(target, existingBytes));
    QStringList args;
    // absent.sql is never created, which makes reading it fail even for root, unlike a file with
    // its permissions removed.
    if (seed == u"-") {
        args << QStringLiteral("--seed") << dir.filePath(QStringLiteral("absent.sql"));
    } else if (!seed.isEmpty()) {
        QVERIFY(writeAll(dir.filePath(QStringLiteral("seed.sql")), seed.toUtf8()));
        args << QStringLiteral("--seed") << dir.filePath(QStringLiteral("seed.sql"));
    }
    // Listed after the seed and any existing file are in place, so a difference afterwards can
    // only come from the tool.
    const QStringList before = entries(dir.path());
    const Run r = initdb(args << target);
    QVERIFY(r.code > 0);
    QVERIFY(!r.err.trimmed().isEmpty());
    // A password must not be announced for a database that was not made.
    QVERIFY(!r.out.contains(QStringLiteral("password")));
    QCOMPARE(entries(dir.path()), before);
    // The listing compares names only; this catches a file that was overwritten in place.
    if (existing) QCOMPARE(readAll(target), existingBytes);
}

// Three processes race for one path. Each has its own administrator and password, so the stored
// user tells whose database survived, and a mixture of two runs would not match the winner.
// Repeating the race gives different timings a chance.
void TestDbFile::initdbConcurrentRunsOneWinsIntact() {
    for (int round = 0; round < 4; ++round) {
        QTemporaryDir dir;
        const QString target = dir.filePath(kDbName);
        QProcess runs[3];
        // All three are started before the first wait, since start() does not wait for the process
        // to end; waiting inside this loop would run them one after another.
        for (int k = 0; k < 3; ++k)
            runs[k].start(tool(), {QStringLiteral("--admin"), QStringLiteral("op%1").arg(k), QStringLiteral("--password"),
                                   QStringLiteral("pw%1").arg(k), target});
        int winner = -1, wins = 0;
        for (int k = 0; k < 3; ++k) {
            QVERIFY(runs[k].waitForFinished(60000));
            QCOMPARE(runs[k].exitStatus(), QProcess::NormalExit);
            if (runs[k].exitCode() == 0) {
                winner = k;
                ++wins;
                QVERIFY(QString::fromUtf8(runs[k].readAllStandardOutput()).contains(QStringLiteral("created ") + target));
            }
        }
        QCOMPARE(wins, 1);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        // Checked before the database is opened, because SQLite may put its own side files next to
        // it while it is in use.
        QCOMPARE(entries(dir.path()), QStringList{kDbName});
        auto db = openIn(dir.path());
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from users")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("select User_Name from users")).toString(), QStringLiteral("op%1").arg(winner));
        QVERIFY(verifyPassword(db->scalar(QStringLiteral("select User_PWD from users")).toString(),
                               QStringLiteral("pw%1").arg(winner)));
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from TblScaleSetting")).toInt(), 1);
    }
}

void TestDbFile::startupRefusesDamagedOrForeignFilesUntouched_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withoutWritePermission");
    QTest::addColumn<QString>("fragment");  // empty: the file must open
    const QByteArray good = tp_.bytes;
    const int ps = tp_.pageSize;
    // Overwrites as many bytes as it is given, so the file keeps its length and later offsets stay
    // valid.
    auto changed = [&](qsizetype at, const QByteArray& with) { return QByteArray(good).replace(at, with.size(), with); };
    // Flipping one bit guarantees a byte that differs from the good one, whatever its value was.
    auto flipped = [&](qsizetype at) { return changed(at, QByteArray(1, char(good.at(at) ^ 0x40))); };
    const QString damaged = QStringLiteral("الملف تالف");
    QTemporaryDir scratch;

    QTest::newRow("good database") << good << false << QString();
    QTest::newRow("zero bytes") << QByteArray() << false << QStringLiteral("فارغ");
    QTest::newRow("text file") << QStringLiteral("هذه ليست قاعدة بيانات\n").toUtf8() << false
                               << QStringLiteral("ليس قاعدة بيانات SQLite");
    QTest::newRow("another program's database") << foreignDatabase(scratch.path()) << false
                                                << QStringLiteral("الجداول غير موجودة");
    // The SQLite header takes 100 bytes, so 60 end inside it.
    QTest::newRow("cut inside the header") << good.left(60) << false << damaged;
    QTest::newRow("cut mid-page") << good.left(good.size() - 1000) << false << damaged;
    QTest::newRow("last page missing") << good.left(good.size() - ps) << false << damaged;
    // The division rounds down to whole pages: 45 pages of 4096 bytes give 92160, then 22 pages,
    // 90112 bytes. No page is torn, so only the missing pages betray the cut.
    QTest::newRow("cut to half") << good.left(good.size() / 2 / ps * ps) << false << damaged;
    // With 4096-byte pages the field starts with 0x10; the flip makes it 0x50, a size of 20480,
    // which is not a power of two.
    QTest::newRow("header: page size") << flipped(16) << false << damaged;
    // This byte must be 64 (0x40) in every SQLite file, and the flip turns it into 0.
    QTest::newRow("header: payload fraction") << flipped(21) << false << damaged;
    // The header of the first page's tree follows the 100-byte file header, and 1 is not a valid
    // page type.
    QTest::newRow("schema page: page type") << changed(100, QByteArray(1, '\x01')) << false << damaged;
    const qsizetype sql = good.indexOf("CREATE TABLE weight");
    QTest::newRow("schema page: table definition") << changed(sql, "CREATE TABLE weight(((") << false << damaged;
    const qsizetype weight = qsizetype(tp_.weightRoot - 1) * ps;
    QTest::newRow("data page: page type") << changed(weight, QByteArray(1, '\x07')) << false << damaged;
    // Offset 8 is where the cell pointers of a leaf page start; on an interior page the same four
    // bytes name the right-most child. Filled with 0xff, either leads outside.
    QTest::newRow("data page: cell pointers") << changed(weight + 8, QByteArray(4, '\xff')) << false << damaged;
    // The row number of an index entry: only the full integrity check sees it.
    QTest::newRow("index entry") << flipped(qsizetype(tp_.weightIdIndex) * ps - 1) << false << damaged;
    // Root writes through any permission bits: there only the engine's own
    // read-only state (a file format newer than the engine writes) is testable.
    QTest::newRow("engine opens it read-only") << changed(18, QByteArray(1, '\x03')) << false
                                               << QStringLiteral("للقراءة فقط");
    QTest::newRow("file without write permission") << good << true << QStringLiteral("للقراءة فقط");
}

void TestDbFile::startupRefusesDamagedOrForeignFilesUntouched() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withoutWritePermission);
    QFETCH(QString, fragment);
    if (withoutWritePermission && ::geteuid() == 0) QSKIP("root writes through any permission bits");
    QTemporaryDir dir;
    const QString path = dir.filePath(kDbName);
    QVERIFY(writeAll(path, bytes));
    // Taken away after the bytes are written, as writing them needs the permission. Reading stays
    // allowed for the comparison at the end.
    if (withoutWritePermission) QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QString error;
    try {
        auto db = openIn(dir.path());
        QVERIFY2(fragment.isEmpty(), "a file that must be refused was opened");
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(db->scalar(QStringLiteral("select count(*) from weight")).toInt() > 0);
        // Only the row with an empty fragment gets this far; everything after the try block deals
        // with refusals.
        return;
    } catch (const DbError& e) {
        error = e.message();
    }
    QVERIFY2(!fragment.isEmpty(), qPrintable(error));
    QVERIFY2(error.contains(fragment), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // A refused file must stay as it was, so that nothing is lost for a later repair.
    QCOMPARE(readAll(path), bytes);
}

void TestDbFile::largeFileIsCheckedFullyInBackground() {
    QTemporaryDir dir;
    const QString path = dir.filePath(kDbName);
    // Damage in the big table of completed tickets: left to the background check.
    QByteArray bytes = tp_.bytes;
    // Last byte of the index page. SQLite fills a page from its end, and an index entry ends with
    // its row number, so the flip alters that number and leaves the page structure intact.
    const qsizetype at = qsizetype(tp_.weightIdIndex) * tp_.pageSize - 1;
    bytes[at] = char(bytes.at(at) ^ 0x40);
    QVERIFY(writeAll(path, bytes));
    // The quick check accepts the file but reports itself incomplete, which is what leaves the
    // damage to BackgroundCheck.
    const FileCheck quick = checkDatabaseFile(path, 1);
    QVERIFY2(quick.error.isEmpty(), qPrintable(quick.error));
    QVERIFY(!quick.complete);
    QStringList shown;
    setDamageWarningHandler([&](const QString& w) { shown << w; });
    QString warning;
    {
        BackgroundCheck check(path);
        warning = check.result();
    }
    // No event loop runs in this test, so a warning posted to this thread is delivered here, after
    // the check object is gone.
    QCoreApplication::sendPostedEvents();
    // The handler refers to the local list, so it has to be removed before the function returns.
    setDamageWarningHandler({});
    QVERIFY2(warning.contains(QStringLiteral("تلف")), qPrintable(warning));
    QCOMPARE(shown, QStringList{warning});
    QCOMPARE(readAll(path), bytes);

    // The intact file: nothing to report.
    QVERIFY(writeAll(path, tp_.bytes));
    QCOMPARE(BackgroundCheck(path).result(), QString());
    // Damage in a small table is still found before the file is accepted.
    bytes = tp_.bytes;
    // The first byte of the users root page is its page type, and 7 is not a valid one. The same
    // call that passed the damaged index has to refuse this.
    bytes[qsizetype(tp_.usersRoot - 1) * tp_.pageSize] = '\x07';
    QVERIFY(writeAll(path, bytes));
    QVERIFY(!checkDatabaseFile(path, 1).error.isEmpty());
}

QTEST_GUILESS_MAIN(TestDbFile)
#include "test_dbfile.moc"
