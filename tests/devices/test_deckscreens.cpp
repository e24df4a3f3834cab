// The first weighing screen with the scale's devices on 127.0.0.1: a plate
// reading fills the car number, a broken beam refuses the capture, the
// cameras' pictures go with the save (one camera never answers and delays
// nothing), and the deck's lights follow the vehicle; a polled plate camera,
// the remote display repeating what the screen shows, and the hand override
// of the lights and barriers.
#include "data/auditlog.h"
#include "data/database.h"
#include "devices/deck.h"
#include "devices/deckoverride.h"
#include "devices/devicehub.h"
#include "devices/devicestore.h"
#include "devices/photostore.h"
#include "record/verify.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "support/indicatorsim.h"
#include "support/pty.h"
#include "devices/devicesim.h"
#include "weighing/weighingsite.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmsocandweight.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>
#include <fcntl.h>

using namespace wb;

namespace {
// A fixed time for the site's clock, so that no test depends on the day it runs.
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0, 0));
// The padding is part of the expected prompt text.
const QString kSaved = QStringLiteral("             تم الحفظ          ");

// The socket closes on return, which frees the port for whoever is given the number.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Always for scale 1, the same scale the tests pass to DeviceStore::save().
devices::Device device(devices::Kind kind, const QString& name, const QString& address, const QString& options = {}) {
    devices::Device d;
    d.scale = 1;
    d.kind = kind;
    d.name = name;
    d.address = address;
    d.options = devices::decodeOptions(options);
    return d;
}
}  // namespace

// The tests store their devices first, then reset the hub, and only then build a screen or ask for
// the hub, so that it starts from what was stored. Readings travel from the simulators through the
// hub or MyComm1 to the screen and the deck, across sockets and timers, so nearly every result is
// waited for.
class TestDeckScreens : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and every data row, so no hub carries over to
    // the next one, whose site has a database of its own.
    void cleanup() { devices::DeviceHub::resetAll(); }
    void firstWeighingWithDevices();
    void noDeviceNothingChanges();
    void polledPlate();
    void displayRepeatsScreen_data();
    void displayRepeatsScreen();
    void overrideFromScreen_data();
    void overrideFromScreen();
};

// One vehicle is followed from arrival to departure, and each step needs the one before: the
// weight makes the deck occupied, the plate gives the number the ticket is looked up by, and the
// photo's hash is compared with the log after the save.
void TestDeckScreens::firstWeighingWithDevices() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    wb::test::DeviceSim sim;
    QVERIFY(sim.start());
    QVERIFY(!sim.cameras.isEmpty() && !sim.modbus.isEmpty());
    // A camera that takes the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Chosen here because the test has to tell the simulator where to send its plate.
    const quint16 platePort = freePort();
    devices::DeviceStore store(site.t.db(), site.s, site.p);
    // No coils are given for the barriers, so only the four lights are checked below. The one beam
    // is input 0.
    QVERIFY(store.save(1, {device(devices::Kind::Camera, QStringLiteral("كاميرا المدخل"), sim.cameras.first()),
                           device(devices::Kind::Camera, QStringLiteral("كاميرا صامتة"),
                                  QStringLiteral("http://127.0.0.1:%1/snapshot.jpg").arg(silent.serverPort())),
                           device(devices::Kind::Plate, QStringLiteral("كاميرا اللوحات"),
                                  QStringLiteral("127.0.0.1:%1").arg(platePort)),
                           device(devices::Kind::Modbus, QStringLiteral("وحدة الإشارات"), sim.modbus,
                                  QStringLiteral("unit=1;entry_green=0;entry_red=1;exit_green=2;exit_red=3;"
                                                 "beams=0;threshold=200;poll_ms=50"))}));
    // Has to come after the save and before the screen is built, so that the screen's hub works
    // with these devices.
    devices::DeviceHub::resetAll();

    wb::test::Simulator scale;
    QVERIFY(scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    QSignalSpy status(&w, &FrmFristWeight::statusMessage);
    // Set before load(), which is when the screen goes looking for its scale line.
    w.MyComm1->setPortMapFile(wb::test::writePortMap(scale.dir, scale.link));
    w.load();
    w.show();
    // Everything below relies on this reading: it occupies the deck and is the weight the capture
    // must copy.
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    devices::DeviceHub& hub = devices::DeviceHub::of(site.t.db(), site.s, site.p);
    QVERIFY(hub.deck());
    // The simulator answers "ok" and a row of digits; the last word is taken, whose first digit is
    // coil 0. "0101" is thus red at both ends.
    const auto coils = [&] { return QString::fromLatin1(sim.send("coils")).section(u' ', -1); };
    // A vehicle on the deck: both lights red, and the screen says so.
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("0101")), 5000);
    auto* lights = w.findChild<QLabel*>(QStringLiteral("LblDeck"));
    QVERIFY(lights && lights->isVisible());
    QCOMPARE(lights->text(), QStringLiteral("سيارة على الميزان"));

    // The plate camera's reading fills the empty car number.
    QVERIFY(sim.send(QStringLiteral("plate 55ABC http://127.0.0.1:%1/plate").arg(platePort).toUtf8()).startsWith("ok"));
    // The reading makes a round trip, from the simulator over HTTP to the hub's plate port and on
    // to the screen, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(w.txtCar_No->text(), QStringLiteral("55ABC"), 5000);

    // A broken beam refuses the capture.
    QVERIFY(sim.send("input 0 1").startsWith("ok"));
    // The click must wait until the hub has polled the broken beam; any earlier and the capture
    // would be allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!hub.captureRefusal().isEmpty(), 5000);
    // Announced before the click, because the prompt appears while the click is being handled.
    site.p.expect(QStringLiteral("السيارة ليست بالكامل على الميزان"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // A refused capture must leave no weight behind that could then be saved.
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    QVERIFY(sim.send("input 0 0").startsWith("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(hub.captureRefusal().isEmpty(), 5000);

    // The capture asks both cameras; the entrance camera answers at once.
    QSignalSpy photos(&hub, &devices::DeviceHub::photoTaken);
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    // The weight is there as soon as the click returns; the pictures arrive later and must not
    // hold it up.
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("12500"));
    // Exactly one: the silent camera has produced no picture to announce.
    QTRY_COMPARE_WITH_TIMEOUT(photos.count(), 1, 5000);
    // Saved at once, the silent camera still unanswered.
    site.p.expect(kSaved);
    // The limit of 1500 ms lies below the two seconds a camera is given, so a save that waited for
    // the silent camera would fail here.
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
    WB_VERIFY_PROMPTS(site.p);
    // No matching row would give 0, so the check on id also proves that the ticket was stored
    // under the plate's number.
    const int id = site.t->scalar(QStringLiteral("select ID from Tempweight where Car_No='55ABC'")).toInt();
    QVERIFY(id > 0);
    const devices::Photo taken = photos.first().at(1).value<devices::Photo>();
    // The ticket's newest log entry has to name the camera and the hash of its picture, which ties
    // the picture to this weighing.
    QCOMPARE(site.t->scalar(QStringLiteral("select detail from weighlog where ticket=? order by seq desc limit 1"), {id})
                 .toString(),
             QStringLiteral("photo cam%1=%2").arg(taken.camera).arg(taken.sha256));
    // The file is found by ticket, weighing and camera. Hashing its bytes again shows that what
    // was stored is the picture the log speaks of.
    QFile file(QDir(devices::PhotoStore(site.s).folder()).filePath(devices::PhotoStore::fileName(id, QStringLiteral("first"), taken.camera)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(devices::PhotoStore::sha256Of(file.readAll()), taken.sha256);
    // The photo's entry is part of the log by now, and the record must still verify with it.
    QVERIFY(record::verifyRecord(site.t.db()).intact());
    // The silent camera is named in the status bar once its two seconds are up.
    QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(0).toString().contains(QStringLiteral("كاميرا صامتة")),
                             5000);

    // Saved with the vehicle still on the deck: the exit light turns green;
    // gone, the entrance is green again.
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("0110")), 5000);
    // The empty scale reaches the deck by way of the screen's own reading; nothing here tells the
    // deck directly.
    scale.send("weight 0");
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("1001")), 5000);
    QCOMPARE(lights->text(), QStringLiteral("الميزان فارغ"));
}

// A station without devices must work as if the hub were not there: no lights label, no pictures,
// and above all no refusal that would block a weighing.
void TestDeckScreens::noDeviceNothingChanges() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    FrmFristWeight w(site.ctx, &site.clock);
    site.p.allowAny();  // no scale line here
    w.load();
    // Drops the prompts about the missing scale line, so that the final check covers only what the
    // hub calls bring up.
    site.p.clear();
    // The window is never shown, so isVisible() would be false for every label; isHidden() tells
    // whether this one was hidden on purpose.
    QVERIFY(w.findChild<QLabel*>(QStringLiteral("LblDeck"))->isHidden());
    devices::DeviceHub& hub = devices::DeviceHub::of(site.t.db(), site.s, site.p);
    QVERIFY(!hub.hasDevices());
    QVERIFY(!hub.deck());
    QCOMPARE(hub.capture(false), 0);
    QVERIFY(hub.captureRefusal().isEmpty());
    WB_VERIFY_PROMPTS(site.p);
}

// Works on the hub without a screen. The plate device is given a URL to ask instead of a host and
// port to listen on.
void TestDeckScreens::polledPlate() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    wb::test::DeviceSim sim;
    QVERIFY(sim.start());
    devices::DeviceStore store(site.t.db(), site.s, site.p);
    QVERIFY(store.save(1, {device(devices::Kind::Plate, QStringLiteral("كاميرا اللوحات"),
                                  QString(sim.cameras.first()).replace(QLatin1String("/snapshot.jpg"), QLatin1String("/plate/current")),
                                  QStringLiteral("poll_ms=20"))}));
    devices::DeviceHub::resetAll();
    devices::DeviceHub& hub = devices::DeviceHub::of(site.t.db(), site.s, site.p);
    // Both spies are in place before the plate is set, so the first reading cannot slip past.
    QSignalSpy read(&hub, &devices::DeviceHub::plateRead), said(&hub, &devices::DeviceHub::status);
    QCOMPARE(sim.send("plate 77XYZ"), QByteArray("ok plate set"));
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, 5000);
    QCOMPARE(read.at(0).at(0).toString(), QStringLiteral("77XYZ"));
    // Polled again and again, the same reading is not offered twice.
    QTest::qWait(300);
    // At 20 ms a poll, the 300 ms leave room for about fifteen more answers with the same plate.
    QCOMPARE(read.count(), 1);
    // Polls that find nothing new must not put messages in the status bar.
    QCOMPARE(said.count(), 0);
}

namespace {
// Every byte the display sent so far on the pseudo-terminal.
QByteArray drain(const wb::test::Pty& pty, QByteArray& got) {
    // The loop ends when read() has nothing to give, which needs a non-blocking master; otherwise
    // it would hang. The bytes pile up in got across calls, so a line split between two reads is
    // still found.
    char buf[512];
    for (ssize_t k; (k = ::read(pty.master, buf, sizeof buf)) > 0;) got.append(buf, qsizetype(k));
    return got;
}
}  // namespace

// The display shows the weight the screen shows, with the screen's
// stable/moving mark in a shape that has one.
void TestDeckScreens::displayRepeatsScreen_data() {
    QTest::addColumn<bool>("stableOnly");
    QTest::newRow("the screen shows the mark") << true;
    // The screen shows none: the display repeats the indicator's own.
    QTest::newRow("the screen shows no mark") << false;
}

void TestDeckScreens::displayRepeatsScreen() {
    QFETCH(bool, stableOnly);
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    // Set before the screen is built and loaded, as it decides whether the mark is shown.
    site.s.ScaleStableOnly = stableOnly;
    wb::test::Pty pty;
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    devices::DeviceStore store(site.t.db(), site.s, site.p);
    QVERIFY(store.save(1, {device(devices::Kind::Display, QStringLiteral("شاشة المدخل"), pty.path, QStringLiteral("shape=st-gs;rate_ms=20"))}));
    devices::DeviceHub::resetAll();

    wb::test::Simulator scale;
    QVERIFY(scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(scale.dir, scale.link));
    w.load();
    w.show();
    // Waits for the stability as well as the weight, since the display line carries both.
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->stability(), scale::Stability::Stable, 5000);
    QCOMPARE(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"));
    QCOMPARE(w.MyComm1->stabilityMark()->isVisible(), stableOnly);
    QByteArray got;
    // The weight is sent with a sign and six digits, so 12500 becomes +012500; ST stands for a
    // stable reading and US, below, for a moving one.
    QTRY_VERIFY_WITH_TIMEOUT(drain(pty, got).contains("ST,GS,+012500kg\r\n"), 5000);

    // Motion comes first, so the scale never reports 13000 as stable; the last check depends on
    // this order.
    scale.send("unstable");
    scale.send("weight 13000");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->stability(), scale::Stability::Motion, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("13000"), 5000);
    // Drops only what was already read. Lines still waiting in the terminal are read next, so a
    // 13000 wrongly marked stable on the way would still be found.
    got.clear();
    QTRY_VERIFY_WITH_TIMEOUT(drain(pty, got).contains("US,GS,+013000kg\r\n"), 5000);
    QVERIFY(!got.contains("ST,GS,+013000kg"));
}

void TestDeckScreens::overrideFromScreen_data() {
    QTest::addColumn<QString>("level");
    QTest::newRow("level 1") << "1";
    QTest::newRow("level 2") << "2";
}

// Level 1 only sees the disabled button; level 2 goes on to override the exit barrier twice, once
// with the module connected and once without.
void TestDeckScreens::overrideFromScreen() {
    QFETCH(QString, level);
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    wb::test::DeviceSim sim;
    QVERIFY(sim.start());
    devices::DeviceStore store(site.t.db(), site.s, site.p);
    QVERIFY(store.save(1, {device(devices::Kind::Modbus, QStringLiteral("وحدة الإشارات"), sim.modbus,
                                  QStringLiteral("unit=1;entry_green=0;entry_red=1;exit_green=2;exit_red=3;"
                                                 "entry_barrier=4;exit_barrier=5;threshold=200;poll_ms=50"))}));
    devices::DeviceHub::resetAll();
    site.s.CurUserPerm = level;  // the devices are stored by level 3; the screen's operator is another

    FrmFristWeight w(site.ctx, &site.clock);
    QSignalSpy status(&w, &FrmFristWeight::statusMessage);
    site.p.allowAny();  // no scale line here
    w.load();
    w.show();
    site.p.clear();
    const auto coils = [&] { return QString::fromLatin1(sim.send("coils")).section(u' ', -1); };
    // With no scale line there is no reading at all, and the deck still starts out free: entry
    // green, exit red, barriers closed.
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("100100")), 5000);
    auto* button = w.findChild<QPushButton*>(QStringLiteral("BtnDeckOverride"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("تجاوز الإشارات"));
    QCOMPARE(button->isEnabled(), level == QLatin1String("2"));
    {
        // The second weighing screen has it too.
        FrmSocandWeight second(site.ctx, &site.clock);
        site.p.allowAny();
        second.load();
        site.p.clear();
        auto* its = second.findChild<QPushButton*>(QStringLiteral("BtnDeckOverride"));
        QVERIFY(its && !its->isHidden());
        // This screen is not shown, so the button is tested with isHidden(), and its permission
        // must agree with the first screen's.
        QCOMPARE(its->isEnabled(), button->isEnabled());
    }
    if (!button->isEnabled()) return;

    // Opens the dialog; a reason is required.
    const auto openDialog = [&] {
        // The click returns while the dialog is open, so the dialog can be found as a child of the
        // window and operated from here.
        button->click();
        return w.findChild<devices::DlgDeckOverride*>(QStringLiteral("DlgDeckOverride"));
    };
    auto* dialog = openDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(dialog->LblReason->buddy(), dialog->TxtReason);
    QCOMPARE(dialog->CboOutput->count(), 6);
    // Looked up by the output's value, so the order of the entries in the list does not matter.
    dialog->CboOutput->setCurrentIndex(dialog->CboOutput->findData(int(devices::DeckController::Output::ExitBarrier)));
    QCOMPARE(dialog->OptOn->text(), QStringLiteral("مفتوح"));
    dialog->OptOn->setChecked(true);
    // Expected before the click, as the prompt comes up during it. The dialog then has to stay
    // open so the reason can be added without choosing the output again.
    site.p.expect(QStringLiteral("اكتب سبب تشغيل الإشارة أو الحاجز يدويا"));
    dialog->BtnApply->click();
    WB_VERIFY_PROMPTS(site.p);
    QVERIFY(dialog->isVisible());
    dialog->TxtReason->setText(QStringLiteral("شاحنة معطلة عند المخرج"));
    dialog->BtnApply->click();
    // The dialog may be deleted a little after it closes, so the test waits until it can no longer
    // be found; openDialog() would otherwise pick up the old one later.
    QTRY_VERIFY(!w.findChild<devices::DlgDeckOverride*>(QStringLiteral("DlgDeckOverride")));
    // Digit 5 is coil 5, the exit barrier.
    QTRY_COMPARE_WITH_TIMEOUT(coils().mid(5, 1), QStringLiteral("1"), 5000);
    QVERIFY(status.last().at(0).toString().contains(QStringLiteral("حاجز المخرج")));
    // Recorded, as another station sees it.
    auto other = site.t.openAnother();
    // Read over a second connection, which sees the row only once it has been committed.
    QCOMPARE((*other).scalar(QStringLiteral("select After_Value from auditlog where Action=? order by ID desc"), {audit::DeckOverride})
                 .toString(),
             QStringLiteral("الميزان 1، حاجز المخرج: مفتوح، السبب: شاحنة معطلة عند المخرج"));

    // With the module's link lost the override is kept, said, and sent once it is back.
    QCOMPARE(sim.send("modbus down"), QByteArray("ok modbus down"));
    devices::DeckController* deck = devices::DeviceHub::of(site.t.db(), site.s, site.p).deck();
    // The override has to be made during the outage, so the test first waits until the deck has
    // noticed it.
    QTRY_COMPARE_WITH_TIMEOUT(deck->state(), devices::DeckController::State::NoLink, 10000);
    dialog = openDialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->CboOutput->setCurrentIndex(dialog->CboOutput->findData(int(devices::DeckController::Output::ExitBarrier)));
    // The opposite of the first override, so its effect can be told apart from the earlier one.
    dialog->OptOff->setChecked(true);
    dialog->TxtReason->setText(QStringLiteral("أغلق المخرج"));
    dialog->BtnApply->click();
    QTRY_VERIFY(!w.findChild<devices::DlgDeckOverride*>(QStringLiteral("DlgDeckOverride")));
    QVERIFY(status.last().at(0).toString().contains(QStringLiteral("عند عودة الاتصال")));
    QCOMPARE(sim.send("modbus up"), QByteArray("ok modbus up"));
    // Nothing is applied again after the link returns; the 0 has to come from the override that
    // was kept.
    QTRY_COMPARE_WITH_TIMEOUT(coils().mid(5, 1), QStringLiteral("0"), 10000);
    // The second override is recorded although the module was away, and the attempt without a
    // reason left no row.
    QCOMPARE((*other).scalar(QStringLiteral("select count(*) from auditlog where Action=?"), {audit::DeckOverride}).toInt(), 2);
    WB_VERIFY_PROMPTS(site.p);
}

QTEST_MAIN(TestDeckScreens)
#include "test_deckscreens.moc"
