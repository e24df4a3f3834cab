// The devices of each scale as the database keeps them, their passwords kept
// apart in the program folder, the refusals, the audit and the configuration
// counter, and the dialog over them.
#include "common/appsession.h"
#include "common/sharedfiles.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/schema.h"
#include "data/serverdb.h"
#include "devices/devicestore.h"
#include "devices/frmdevices.h"
#include "record/counters.h"
#include "record/weighlog.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace wb;
using namespace wb::devices;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// The store is built from the database, session and prompter above it, and members are made in the
// order they are declared, so it has to stay last. At that moment the session is still blank; the
// constructor body fills it afterwards, and a later change to it, such as a lower level, counts at
// the next save.
struct Site {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    DeviceStore store{t.db(), s, p};
    Site() {
        // The program folder is the folder of the test database, so devicesecrets is written there
        // and goes by the path the tests read.
        s.AppDir = t.dir();
        s.CurUserName = QStringLiteral("admin");
        s.CurUserID = QStringLiteral("1");
        s.CurUserPerm = QStringLiteral("3");
        s.StationName = QStringLiteral("محطة 1");
        s.ScalePort = 2;
        // Started last, when the session handed to it already has its user and station. The
        // entries counted by settingEntries() land in this record.
        record::startWeighLog(t.db(), s);
    }
    // A running total over the whole database, not per save: a test compares it before and after,
    // and a save that changes nothing must leave it as it was.
    qint64 audits() {
        return t->scalar(QStringLiteral("select count(*) from auditlog where Action = ?"), {audit::DevicesChanged}).toLongLong();
    }
    // Counts the entries of kind 'setting' whatever the scale, so the expected numbers add up over
    // a test: 4 after four devices are added, 7 after three more changes.
    qint64 settingEntries() {
        return t->scalar(QStringLiteral("select count(*) from weighlog where kind = 'setting'")).toLongLong();
    }
};

// Leaves id and scale as Device sets them. The store gives both on a save, which roundTripPerScale
// checks on the list it reads back.
Device device(Kind kind, const QString& name, const QString& address, const QString& user = QString(),
              const QMap<QString, QString>& options = {}, bool enabled = true) {
    Device d;
    d.kind = kind;
    d.name = name;
    d.address = address;
    d.user = user;
    d.options = options;
    d.enabled = enabled;
    return d;
}

// The order matters: tests reach these devices by position (0 camera, 1 plate reader, 2 signals, 3
// display), and the password maps given to save() are keyed the same way. Between them they cover
// a user name, an option value with a comma in it and a device switched off, so a field lost on
// the way to the table shows up in settingsOf().
QList<Device> deck() {
    return {device(Kind::Camera, QStringLiteral("كاميرا المدخل"), QStringLiteral("http://127.0.0.1:8081/snap.jpg"),
                   QStringLiteral("viewer"), {{QStringLiteral("auth"), QStringLiteral("digest")}}),
            device(Kind::Plate, QStringLiteral("قارئ اللوحات"), QStringLiteral("127.0.0.1:8090")),
            device(Kind::Modbus, QStringLiteral("الاشارات"), QStringLiteral("127.0.0.1:1502"), QString(),
                   {{QStringLiteral("unit"), QStringLiteral("1")}, {QStringLiteral("beams"), QStringLiteral("0,1")}}),
            device(Kind::Display, QStringLiteral("الشاشة الكبيرة"), QStringLiteral("/dev/ttyUSB2"), QString(),
                   {{QStringLiteral("rate_ms"), QStringLiteral("200")}}, false)};
}

// The settings a save keeps (id and scale aside).
QStringList settingsOf(const QList<Device>& list) {
    // One line per device, in list order, so comparing two results checks the order of the devices
    // as well as their fields. The options map is compared through its encoded text.
    QStringList out;
    for (const Device& d : list)
        out << QStringList{kindName(d.kind), d.name, d.address, d.user, encodeOptions(d.options), d.enabled ? "1" : "0"}.join(u'|');
    return out;
}

// Every text of every row of every table.
QString everyText(Database& db) {
    // Goes through the tables by what the database itself lists, so a password that leaked into
    // the audit, the weighing record or a table added later is found without this helper naming
    // it.
    QString out;
    for (const QString& table : db.handle().tables(QSql::Tables)) {
        if (table.startsWith(u"sqlite_")) continue;
        // A table name cannot be bound as a parameter, so it is put into the text; it comes from
        // the database's own list. The loop steps in its condition: next() moves to the first row
        // before the body runs, and an empty table is skipped.
        for (QSqlQuery q = db.query(QStringLiteral("select * from %1").arg(table)); q.next();)
            for (int i = 0; i < q.record().count(); ++i) out += q.value(i).toString() + u'\n';
    }
    return out;
}

}  // namespace

// Qt Test runs these slots in the order declared. Every test builds its own Site, so none depends
// on rows or passwords another one left behind.
class TestDeviceStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripPerScale();
    void badSettingsRefused_data();
    void badSettingsRefused();
    void passwordsStayOutOfTheDatabase();
    void oneAuditAndOneRisePerSave();
    void anOlderDatabaseGetsTheTable();
    void theMoveToTheServerCopiesThem();
    void theDialogForLevelThree();
};

void TestDeviceStore::roundTripPerScale() {
    Site site;
    // save() takes the complete list of one scale: what is in it is added or changed, and a stored
    // device left out of it is removed. The second save, for scale 3, must therefore not touch
    // these four.
    QVERIFY(site.store.save(2, deck()));
    QVERIFY(site.store.save(3, {device(Kind::Camera, QStringLiteral("كاميرا الخروج"), QStringLiteral("https://127.0.0.1/cam2"))}));
    WB_VERIFY_PROMPTS(site.p);

    QList<Device> two = site.store.forScale(2);
    QCOMPARE(settingsOf(two), settingsOf(deck()));
    for (const Device& d : two) {
        QVERIFY(d.id > 0);
        QCOMPARE(d.scale, 2);
    }
    QCOMPARE(site.store.forScale(3).size(), 1);
    // A scale nothing was ever saved for gives an empty list, not a failure.
    QVERIFY(site.store.forScale(1).isEmpty());

    // Change one, remove one, add one: the other scale is untouched.
    two[0].address = QStringLiteral("http://127.0.0.1:8082/snap.jpg");
    // Takes out the plate reader, so the signals and the display move up to positions 1 and 2 and
    // the new camera comes fourth. The comparison below then checks the order after a change, a
    // removal and an addition in one save.
    two.removeAt(1);
    two << device(Kind::Camera, QStringLiteral("كاميرا الخلف"), QStringLiteral("http://127.0.0.1:8083/"));
    QVERIFY(site.store.save(2, two));
    QCOMPARE(settingsOf(site.store.forScale(2)), settingsOf(two));
    // A changed device keeps its id. Passwords are looked up by id, so a save that deleted and
    // inserted again would part a device from its password.
    QCOMPARE(site.store.forScale(2).first().id, two.first().id);
    QCOMPARE(site.store.forScale(3).size(), 1);
}

void TestDeviceStore::badSettingsRefused_data() {
    // The kind travels as an int and is cast back in the test. The message is a fragment, looked
    // for inside the prompt, so the full wording may vary around it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("message");
    const auto row = [](const char* tag, Kind k, const QString& name, const QString& address, const QString& options,
                        const QString& message) {
        QTest::newRow(tag) << int(k) << name << address << options << message;
    };
    const QString cam = QStringLiteral("كاميرا");
    // Two blanks count as no name.
    row("no name", Kind::Camera, QStringLiteral("  "), QStringLiteral("http://127.0.0.1/"), {}, QStringLiteral("اكتب اسما لكل جهاز"));
    row("no address", Kind::Camera, cam, QString(), {}, QStringLiteral("اكتب عنوان الجهاز"));
    row("camera not http", Kind::Camera, cam, QStringLiteral("rtsp://127.0.0.1/live"), {}, QStringLiteral("عنوان الكاميرا"));
    // Host and port alone suit the plate reader and the signals unit, but a camera is fetched by
    // URL.
    row("camera host:port", Kind::Camera, cam, QStringLiteral("127.0.0.1:80"), {}, QStringLiteral("عنوان الكاميرا"));
    // The address is kept in the devices table, so a user and password inside the URL would end up
    // in the database; they have their own fields.
    row("camera with password", Kind::Camera, cam, QStringLiteral("http://admin:pw@127.0.0.1/snap"), {},
        QStringLiteral("لا تكتب اسم المستخدم او كلمة السر"));
    // A port ends at 65535, so the number has to be range checked and not merely found to be
    // digits.
    row("plate bad port", Kind::Plate, cam, QStringLiteral("127.0.0.1:99999"), {}, QStringLiteral("عنوان كاميرا اللوحات"));
    // A plate camera may have an http address as well as host:port, so the address here passes and
    // the refusal comes from the option.
    row("plate poll not a number", Kind::Plate, cam, QStringLiteral("http://127.0.0.1/plate/current"), QStringLiteral("poll_ms=soon"),
        QStringLiteral("poll_ms لكاميرا اللوحات"));
    row("modbus no port", Kind::Modbus, cam, QStringLiteral("127.0.0.1"), {}, QStringLiteral("عنوان وحدة التحكم"));
    // The reverse of the camera rule: a plain host and port is wanted, without a scheme.
    row("modbus url", Kind::Modbus, cam, QStringLiteral("http://127.0.0.1:502"), {}, QStringLiteral("عنوان وحدة التحكم"));
    row("display not a device", Kind::Display, cam, QStringLiteral("/tmp/ttyUSB0"), {}, QStringLiteral("عنوان الشاشة"));
    row("display space", Kind::Display, cam, QStringLiteral("/dev/tty USB0"), {}, QStringLiteral("عنوان الشاشة"));
    // The text form of the options puts ';' between them, so a value holding one would read back
    // as something else. The address is good, which leaves the option as the reason.
    row("option with ;", Kind::Modbus, cam, QStringLiteral("127.0.0.1:502"), QStringLiteral("unit=1;2"),
        QStringLiteral("خيارات الجهاز"));
}

void TestDeviceStore::badSettingsRefused() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, options);
    QFETCH(QString, message);
    Site site;
    // The key 0 is the device's position in the list, not its id, since a new device has no id
    // yet. Saving a password first makes sure there is a devicesecrets file to compare later.
    QVERIFY(site.store.save(2, {deck().first()}, {{0, QStringLiteral("pw1")}}));
    const QString before = site.t.snapshot();
    const QByteArray secretsBefore = [&] {
        QFile f(QDir(site.t.dir()).filePath(QStringLiteral("devicesecrets")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Device bad = device(Kind(kind), name, address);
    // Goes round decodeOptions() so that the ';' reaches save() inside a single value: mid(5)
    // drops "unit=" and leaves "1;2".
    if (options.startsWith(QLatin1String("unit="))) bad.options = {{QStringLiteral("unit"), options.mid(5)}};  // "1;2": a value holding ';'
    else if (!options.isEmpty()) bad.options = devices::decodeOptions(options);
    QList<Device> list = site.store.forScale(2);
    list << bad;
    site.p.expectContaining(message);
    // Position 1 is the bad device, right after the stored camera. Its password comes along in the
    // refused call, so the checks below show that a refusal leaves the secrets file alone too, not
    // just the database.
    QVERIFY(!site.store.save(2, list, {{1, QStringLiteral("pw2")}}));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t.snapshot(), before);
    QFile f(QDir(site.t.dir()).filePath(QStringLiteral("devicesecrets")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), secretsBefore);

    // Two devices of one name are refused too.
    list = site.store.forScale(2);
    list << list.first();
    // With id 0 the copy stands as a device of its own rather than the same stored row listed
    // twice, so the refusal is about the repeated name.
    list.last().id = 0;
    site.p.expectContaining(QStringLiteral("مكرر"));
    QVERIFY(!site.store.save(2, list));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t.snapshot(), before);
}

void TestDeviceStore::passwordsStayOutOfTheDatabase() {
    Site site;
    // Mixes Arabic letters, a blank and the signs ';', '=' and '%', which often have a meaning in
    // settings text, so the password must come back unchanged through whatever form the file uses.
    const QString secret = QStringLiteral("Zq9-سر خاص;=%");
    QVERIFY(site.store.save(2, deck(), {{0, secret}, {1, QStringLiteral("plate-Pw7")}}));
    QList<Device> stored = site.store.forScale(2);
    QCOMPARE(site.store.password(stored[0].id), secret);
    QCOMPARE(site.store.password(stored[1].id), QStringLiteral("plate-Pw7"));
    // A device that never had a password gives an empty text.
    QCOMPARE(site.store.password(stored[2].id), QString());

    const QString all = everyText(site.t.db());
    QVERIFY(!all.contains(secret));
    QVERIFY(!all.contains(QStringLiteral("plate-Pw7")));
    // Base64 is looked for as well, because it can be turned back by anyone who reads the table.
    QVERIFY(!all.contains(QString::fromLatin1(secret.toUtf8().toBase64())));

    // The file: a secret's access, the password not in the clear.
    const QString path = QDir(site.t.dir()).filePath(QStringLiteral("devicesecrets"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // The expected mode is asked of accessIn() for this folder, so the test follows the program's
    // rule instead of a number of its own.
    QCOMPARE(st.st_mode & 07777, accessIn(site.t.dir(), FileUse::Secret).mode);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!QString::fromUtf8(f.readAll()).contains(secret));

    // No password given: kept. An empty one: removed. A removed device takes its own along.
    stored[2].address = QStringLiteral("127.0.0.1:1503");
    // The address of another device has changed, so this save really writes, and the passwords not
    // mentioned must live through it.
    QVERIFY(site.store.save(2, stored));
    QCOMPARE(site.store.password(stored[0].id), secret);
    QVERIFY(site.store.save(2, stored, {{1, QString()}}));
    QCOMPARE(site.store.password(stored[1].id), QString());
    // Taken before the removal, since the password is asked for by id and the device is about to
    // leave the list.
    const qint64 gone = stored[0].id;
    stored.removeFirst();
    QVERIFY(site.store.save(2, stored));
    QCOMPARE(site.store.password(gone), QString());
    // The removal is recorded too, and what is written about it must not carry the password.
    QVERIFY(!everyText(site.t.db()).contains(secret));
    WB_VERIFY_PROMPTS(site.p);
}

void TestDeviceStore::oneAuditAndOneRisePerSave() {
    Site site;
    const record::SealCounters c0 = record::readCounters(site.t.db());
    QVERIFY(site.store.save(2, deck(), {{0, QStringLiteral("pw")}}));
    const record::SealCounters c1 = record::readCounters(site.t.db());
    // Four devices added in one save raise the configuration counter once, and the calibration
    // counter stays out of it.
    QCOMPARE(c1.configuration, c0.configuration + 1);
    QCOMPARE(c1.calibration, c0.calibration);
    QCOMPARE(site.audits(), 1);
    QCOMPARE(site.settingEntries(), 4);  // one per device added

    // Nothing changed: nothing counted.
    QList<Device> stored = site.store.forScale(2);
    // Saving the list exactly as it was read is a success that writes no audit row and moves no
    // counter.
    QVERIFY(site.store.save(2, stored));
    QCOMPARE(record::readCounters(site.t.db()), c1);
    QCOMPARE(site.audits(), 1);

    // One changed, one removed, a password changed: one rise, one audit row, three entries.
    stored[1].enabled = false;
    // The last device goes, so positions 0 to 2 keep their meaning and key 0 below is still the
    // camera. The three entries are the plate reader switched off, the display removed and the
    // camera's password: 4 + 3 = 7.
    stored.removeAt(3);
    QVERIFY(site.store.save(2, stored, {{0, QStringLiteral("pw2")}}));
    QCOMPARE(record::readCounters(site.t.db()).configuration, c1.configuration + 1);
    QCOMPARE(site.audits(), 2);
    QCOMPARE(site.settingEntries(), 7);
    // Newest first, as scalar() is used here for a single value and the first save's audit row has
    // the same action.
    const QString after = site.t->scalar(QStringLiteral("select After_Value from auditlog where Action = ? order by ID desc"),
                                         {audit::DevicesChanged}).toString();
    // The audit says that a password changed, not what it became; the line after looks for the new
    // one in the whole database.
    QVERIFY2(after.contains(QStringLiteral("password changed")), qPrintable(after));
    QVERIFY(!everyText(site.t.db()).contains(QStringLiteral("pw2")));

    // Below level 3: refused, nothing written.
    site.s.CurUserPerm = QStringLiteral("2");
    const QString before = site.t.snapshot();
    site.p.expectContaining(QStringLiteral("الصلاحية الثالثة"));
    // An empty list would remove the three devices left if it were accepted, so a save that got
    // past the level check would show in the snapshot.
    QVERIFY(!site.store.save(2, {}));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t.snapshot(), before);
}

void TestDeviceStore::anOlderDatabaseGetsTheTable() {
    Site site;
    // Gives a database as it was before it had a devices table. The first ensureDevices() has to
    // create the table, the second has to find it and leave it alone.
    site.t->execute(QStringLiteral("DROP TABLE devices"));
    QVERIFY(!site.t->hasTable(QStringLiteral("devices")));
    ensureDevices(site.t.db());
    ensureDevices(site.t.db());
    QVERIFY(site.store.save(2, deck()));
    QCOMPARE(site.store.forScale(2).size(), 4);
}

void TestDeviceStore::theMoveToTheServerCopiesThem() {
    if (TestDb::onServer() || qEnvironmentVariableIsEmpty("WB_TEST_PG")) QSKIP("a file moved to a PostgreSQL server (WB_TEST_PG)");
    Site site;
    QVERIFY(site.store.save(2, deck()));
    // Read while the file's connection is still open; after it is closed the test goes through a
    // second store over the server.
    const QList<Device> before = site.store.forScale(2);
    site.t.closeConnection();
    // Declared before the connection opened below, so on leaving the test that connection is
    // closed before the scratch server object goes.
    wb::test::ServerScratch server;
    const MigrationResult r = migrateToServer(site.t.file(), server.conStr());
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY(r.report.contains(QStringLiteral("devices: 4 rows")));
    auto db = Database::open(server.conStr(), QString());
    DeviceStore moved(*db, site.s, site.p);
    const QList<Device> after = moved.forScale(2);
    QCOMPARE(settingsOf(after), settingsOf(before));
    // The ids are copied as they are, which passwords depend on, being looked up by id.
    QCOMPARE(after.last().id, before.last().id);
    // The server numbers the next device after the copied ones.
    QList<Device> more = after;
    more << device(Kind::Camera, QStringLiteral("كاميرا اضافية"), QStringLiteral("http://127.0.0.1:8086/"));
    // Rows copied with their own ids do not move a PostgreSQL sequence on. If the copied ids run
    // to 4, the sequence must be set past 4, or the next insert would be given a number already
    // taken.
    QVERIFY(moved.save(2, more));
    QVERIFY(moved.forScale(2).last().id > before.last().id);
}

void TestDeviceStore::theDialogForLevelThree() {
    Site site;
    QVERIFY(site.store.save(2, deck()));
    ScreenContext ctx{site.t.db(), site.s, site.p};
    {
        site.s.CurUserPerm = QStringLiteral("1");
        // The refusal comes from load(), before the dialog has anything to show. The block ends
        // this dialog before the second one is made.
        FrmDevices d(ctx);
        site.p.expectContaining(QStringLiteral("الصلاحية الثالثة"));
        QVERIFY(!d.load());
        WB_VERIFY_PROMPTS(site.p);
    }
    site.s.CurUserPerm = QStringLiteral("3");
    FrmDevices d(ctx);
    QVERIFY(d.load());
    QCOMPARE(d.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(d.GrdDevices->rowCount(), 4);
    QCOMPARE(settingsOf(d.shown()), settingsOf(deck()));
    QVERIFY(d.TxtPassword->text().isEmpty());

    // Options that would lose a part are refused before anything is stored.
    const QString before = site.t.snapshot();
    // Row 2 is the signals unit. "beams" has no '=' and so no value; storing what could be read
    // would quietly lose it, so the dialog refuses and names the device.
    d.GrdDevices->item(2, FrmDevices::ColOptions)->setText(QStringLiteral("unit=1;beams"));
    site.p.expectContaining(QStringLiteral("خيارات الجهاز \"الاشارات\""));
    d.CmdSave->click();
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t.snapshot(), before);
    // Put back, so that the save further down holds just the new camera and the removal.
    d.GrdDevices->item(2, FrmDevices::ColOptions)->setText(encodeOptions(deck()[2].options));

    // A new camera with its password, typed like an operator.
    d.CmdAdd->click();
    const int row = d.GrdDevices->rowCount() - 1;
    d.GrdDevices->item(row, FrmDevices::ColName)->setText(QStringLiteral("كاميرا جديدة"));
    d.GrdDevices->item(row, FrmDevices::ColAddress)->setText(QStringLiteral("http://127.0.0.1:8085/"));
    // Adding must make the new row the current one, because the password box belongs to whichever
    // row is current.
    QCOMPARE(d.GrdDevices->currentRow(), row);
    // Sent as key presses: setText() would not emit textEdited, which typing does.
    QTest::keyClicks(d.TxtPassword, QStringLiteral("newpw"));
    // The first device goes.
    d.GrdDevices->setCurrentCell(0, FrmDevices::ColName);
    // The box has to empty when the row changes, or the new camera's password would stand against
    // the first device.
    QVERIFY(d.TxtPassword->text().isEmpty());
    // Removing row 0 moves the new camera from row 4 to row 3. The password typed for it must
    // follow the device, not the row number; the last check of this test asks for it by the stored
    // id.
    d.CmdRemove->click();
    d.CmdSave->click();
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const QList<Device> stored = site.store.forScale(2);
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.last().name, QStringLiteral("كاميرا جديدة"));
    QCOMPARE(site.store.password(stored.last().id), QStringLiteral("newpw"));
}

// Supplies main() and the application object the dialog's widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestDeviceStore)
#include "test_devicestore.moc"
