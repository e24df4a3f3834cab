// The first weighing screen with the scale's devices on 127.0.0.1: a plate
// reading fills the car number, a broken beam refuses the capture, the
// cameras' pictures go with the save (one camera never answers and delays
// nothing), and the deck's lights follow the vehicle.
#include "data/database.h"
#include "devices/devicehub.h"
#include "devices/devicestore.h"
#include "devices/photostore.h"
#include "record/verify.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "support/indicatorsim.h"
#include "devices/devicesim.h"
#include "weighing/weighingsite.h"
#include "weighing/first/frmfristweight.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace wb;

namespace {
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0, 0));
const QString kSaved = QStringLiteral("             تم الحفظ          ");

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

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

class TestDeckScreens : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { devices::DeviceHub::resetAll(); }
    void firstWeighingWithDevices();
    void noDeviceNothingChanges();
};

void TestDeckScreens::firstWeighingWithDevices() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    wb::test::DeviceSim sim;
    QVERIFY(sim.start());
    QVERIFY(!sim.cameras.isEmpty() && !sim.modbus.isEmpty());
    // A camera that takes the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const quint16 platePort = freePort();
    devices::DeviceStore store(site.t.db(), site.s, site.p);
    QVERIFY(store.save(1, {device(devices::Kind::Camera, QStringLiteral("كاميرا المدخل"), sim.cameras.first()),
                           device(devices::Kind::Camera, QStringLiteral("كاميرا صامتة"),
                                  QStringLiteral("http://127.0.0.1:%1/snapshot.jpg").arg(silent.serverPort())),
                           device(devices::Kind::Plate, QStringLiteral("كاميرا اللوحات"),
                                  QStringLiteral("127.0.0.1:%1").arg(platePort)),
                           device(devices::Kind::Modbus, QStringLiteral("وحدة الإشارات"), sim.modbus,
                                  QStringLiteral("unit=1;entry_green=0;entry_red=1;exit_green=2;exit_red=3;"
                                                 "beams=0;threshold=200;poll_ms=50"))}));
    devices::DeviceHub::resetAll();

    wb::test::Simulator scale;
    QVERIFY(scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    QSignalSpy status(&w, &FrmFristWeight::statusMessage);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(scale.dir, scale.link));
    w.load();
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    devices::DeviceHub& hub = devices::DeviceHub::of(site.t.db(), site.s, site.p);
    QVERIFY(hub.deck());
    const auto coils = [&] { return QString::fromLatin1(sim.send("coils")).section(u' ', -1); };
    // A vehicle on the deck: both lights red, and the screen says so.
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("0101")), 5000);
    auto* lights = w.findChild<QLabel*>(QStringLiteral("LblDeck"));
    QVERIFY(lights && lights->isVisible());
    QCOMPARE(lights->text(), QStringLiteral("سيارة على الميزان"));

    // The plate camera's reading fills the empty car number.
    QVERIFY(sim.send(QStringLiteral("plate 55ABC http://127.0.0.1:%1/plate").arg(platePort).toUtf8()).startsWith("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(w.txtCar_No->text(), QStringLiteral("55ABC"), 5000);

    // A broken beam refuses the capture.
    QVERIFY(sim.send("input 0 1").startsWith("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!hub.captureRefusal().isEmpty(), 5000);
    site.p.expect(QStringLiteral("السيارة ليست بالكامل على الميزان"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    QVERIFY(sim.send("input 0 0").startsWith("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(hub.captureRefusal().isEmpty(), 5000);

    // The capture asks both cameras; the entrance camera answers at once.
    QSignalSpy photos(&hub, &devices::DeviceHub::photoTaken);
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("12500"));
    QTRY_COMPARE_WITH_TIMEOUT(photos.count(), 1, 5000);
    // Saved at once, the silent camera still unanswered.
    site.p.expect(kSaved);
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
    WB_VERIFY_PROMPTS(site.p);
    const int id = site.t->scalar(QStringLiteral("select ID from Tempweight where Car_No='55ABC'")).toInt();
    QVERIFY(id > 0);
    const devices::Photo taken = photos.first().at(1).value<devices::Photo>();
    QCOMPARE(site.t->scalar(QStringLiteral("select detail from weighlog where ticket=? order by seq desc limit 1"), {id})
                 .toString(),
             QStringLiteral("photo cam%1=%2").arg(taken.camera).arg(taken.sha256));
    QFile file(QDir(devices::PhotoStore(site.s).folder()).filePath(devices::PhotoStore::fileName(id, QStringLiteral("first"), taken.camera)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(devices::PhotoStore::sha256Of(file.readAll()), taken.sha256);
    QVERIFY(record::verifyRecord(site.t.db()).intact());
    // The silent camera is named in the status bar once its two seconds are up.
    QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(0).toString().contains(QStringLiteral("كاميرا صامتة")),
                             5000);

    // Saved with the vehicle still on the deck: the exit light turns green;
    // gone, the entrance is green again.
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("0110")), 5000);
    scale.send("weight 0");
    QTRY_VERIFY_WITH_TIMEOUT(coils().startsWith(QLatin1String("1001")), 5000);
    QCOMPARE(lights->text(), QStringLiteral("الميزان فارغ"));
}

void TestDeckScreens::noDeviceNothingChanges() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    FrmFristWeight w(site.ctx, &site.clock);
    site.p.allowAny();  // no scale line here
    w.load();
    site.p.clear();
    QVERIFY(w.findChild<QLabel*>(QStringLiteral("LblDeck"))->isHidden());
    devices::DeviceHub& hub = devices::DeviceHub::of(site.t.db(), site.s, site.p);
    QVERIFY(!hub.hasDevices());
    QVERIFY(!hub.deck());
    QCOMPARE(hub.capture(false), 0);
    QVERIFY(hub.captureRefusal().isEmpty());
    WB_VERIFY_PROMPTS(site.p);
}

QTEST_MAIN(TestDeckScreens)
#include "test_deckscreens.moc"
