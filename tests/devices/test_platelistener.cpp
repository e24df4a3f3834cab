// Plate readings pushed to our listener: by the simulator, and by hand over a
// raw socket for the refusals; and plate cameras polled at their own address.
// All on 127.0.0.1.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "devices/platelistener.h"
#include "devices/platepoller.h"
#include "devicesim.h"

using wb::devices::Device;
using wb::devices::Kind;
using wb::devices::PlateListener;
using wb::devices::PlatePoller;
using wb::test::DeviceSim;

namespace {

// One plateRead emission, its fields in the order of the signal's arguments. The image is empty
// when the push carried only text.
struct Reading {
    int scale;
    QString text;
    QByteArray image;
};

// Collects the readings a listener reports from the moment of construction, so it must be built
// before the request is sent. The lambda holds this object's address and the connection has no
// receiver to end it, so a Readings must stay where it was built while its listener can still
// report.
struct Readings {
    QList<Reading> got;
    explicit Readings(PlateListener& l) {
        QObject::connect(&l, &PlateListener::plateRead,
                         [this](int scale, const QString& text, const QByteArray& image) { got << Reading{scale, text, image}; });
    }
};

// Sends raw bytes and returns the status code of the answer (0: none came).
int exchange(quint16 port, const QByteArray& request) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QByteArray answer;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { answer += s.readAll(); });
    // The socket may still be connecting: QTcpSocket buffers the request and sends it once the
    // connection stands.
    s.write(request);
    // The wait runs the event loop, which readyRead needs. It normally ends when the listener
    // closes the connection after its answer; the 5 s limit only keeps a connection left open from
    // hanging the test.
    QElapsedTimer t;
    t.start();
    while (s.state() != QAbstractSocket::UnconnectedState && t.elapsed() < 5000) QTest::qWait(5);
    // Picks up bytes still buffered when the loop ended.
    answer += s.readAll();
    // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 403 ..." gives "403" from position 9.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// The length is counted in bytes, not characters: "ن ق 4412" has 8 characters but is sent as 10
// bytes of UTF-8.
QByteArray post(const QByteArray& body, const QByteArray& type = "application/json", const QByteArray& target = "/plate") {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The address decides the role: host:port is listened on, an http URL is polled. The camera option
// is left out altogether when no address is given.
Device plateDevice(const QString& address, int scale, const QString& cameraIp = {}) {
    Device d;
    d.kind = Kind::Plate;
    d.name = QStringLiteral("قارئ اللوحات");
    d.scale = scale;
    d.address = address;
    if (!cameraIp.isEmpty()) d.options.insert(QStringLiteral("camera"), cameraIp);
    return d;
}

}  // namespace

class TestPlateListener : public QObject {
    Q_OBJECT
private slots:
    void pushFromSimulator();
    void requests_data();
    void requests();
    void otherPeerRefused();
    void stalledPeerDropped();
    void fromDeviceSettings();
    void polledCamera();
};

void TestPlateListener::pushFromSimulator() {
    PlateListener listener;
    // Port 0 lets the system choose a free port, read back through port(). The map gives the scale
    // for each permitted sender, here 2 for the loopback address.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0, {{QHostAddress(QHostAddress::LocalHost), 2}}));
    Readings readings(listener);
    DeviceSim sim;
    QVERIFY(sim.start());
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(listener.port()) + "/plate";

    // The simulator replies with the HTTP status its push received, so this checks both ends of
    // the exchange.
    QCOMPARE(sim.send("plate أ ب ج 1234 " + url), QByteArray("ok plate 200"));
    QCOMPARE(readings.got.size(), 1);
    QCOMPARE(readings.got[0].scale, 2);
    QCOMPARE(readings.got[0].text, QStringLiteral("أ ب ج 1234"));
    QVERIFY(readings.got[0].image.isEmpty());

    // The same push with a picture: the image must arrive decoded, beginning with the JPEG marker
    // FF D8.
    QCOMPARE(sim.send("plate --image 5521 " + url), QByteArray("ok plate 200"));
    QCOMPARE(readings.got.size(), 2);
    QCOMPARE(readings.got[1].text, QStringLiteral("5521"));
    QVERIFY(readings.got[1].image.startsWith("\xff\xd8"));  // the camera's JPEG
}

void TestPlateListener::requests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // An empty plate means that the request must report no reading at all.
    QTest::addColumn<QString>("plate");
    // Blanks at the ends are dropped and inner runs become one: " 7788  ABC " is reported as "7788
    // ABC".
    QTest::newRow("json") << post(R"({"plate":" 7788  ABC "})") << 200 << "7788 ABC";
    QTest::newRow("plain text") << post("ن ق 4412", "text/plain; charset=utf-8") << 200 << "ن ق 4412";
    QTest::newRow("broken json") << post(R"({"plate":)") << 400 << "";
    QTest::newRow("no plate") << post(R"({"image":""})") << 400 << "";
    // The plate alone would be valid, but an image that is not base64 refuses the whole push, so
    // no half reading is reported.
    QTest::newRow("bad image") << post(R"({"plate":"1","image":"**"})") << 400 << "";
    QTest::newRow("empty body") << post("", "text/plain") << 400 << "";
    QTest::newRow("no length") << QByteArray("POST /plate HTTP/1.1\r\nHost: x\r\n\r\n") << 400 << "";
    // The body would be accepted on /plate, so only the path can cause this refusal.
    QTest::newRow("other path") << post("1", "text/plain", "/other") << 404 << "";
    QTest::newRow("GET") << QByteArray("GET /plate HTTP/1.1\r\nHost: x\r\n\r\n") << 405 << "";
    // Refused from the header alone, before any of the body is read.
    QTest::newRow("over 4 MB") << QByteArray("POST /plate HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 4194305\r\n\r\n")
                               << 413 << "";
}

void TestPlateListener::requests() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, plate);
    PlateListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0, {{QHostAddress(QHostAddress::LocalHost), 1}}));
    Readings readings(listener);
    QCOMPARE(exchange(listener.port(), request), status);
    // A refusal must also be silent: the status alone would not show a reading reported before the
    // error was found.
    QCOMPARE(readings.got.size(), plate.isEmpty() ? 0 : 1);
    if (!plate.isEmpty()) QCOMPARE(readings.got[0].text, plate);
}

void TestPlateListener::otherPeerRefused() {
    // Only a camera elsewhere may push: this station's own address is refused.
    PlateListener listener;
    // The only permitted sender is a documentation address, so a push from loopback matches no
    // entry.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0, {{QHostAddress(QStringLiteral("192.0.2.10")), 1}}));
    Readings readings(listener);
    QCOMPARE(exchange(listener.port(), post(R"({"plate":"1234"})")), 403);
    DeviceSim sim;
    QVERIFY(sim.start());
    // "ok" says only that the push was answered; the 403 after it is the refusal.
    QCOMPARE(sim.send("plate 1234 http://127.0.0.1:" + QByteArray::number(listener.port()) + "/plate"), QByteArray("ok plate 403"));
    QVERIFY(readings.got.isEmpty());
}

void TestPlateListener::stalledPeerDropped() {
    PlateListener listener;
    listener.setReadTimeoutMs(200);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0, {{QHostAddress(QHostAddress::LocalHost), 1}}));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(s.waitForConnected(2000));
    // The header promises 10 bytes and only 2 follow, so the request stays incomplete until the
    // 200 ms read timeout ends it.
    s.write("POST /plate HTTP/1.1\r\nContent-Length: 10\r\n\r\n12");
    QTRY_COMPARE_WITH_TIMEOUT(s.state(), QAbstractSocket::UnconnectedState, 5000);
}

void TestPlateListener::fromDeviceSettings() {
    // Two plate readers on one listening address; the loopback pusher picks its scale.
    PlateListener listener;
    // The first reader supplies the listening address and scale 3. The second has a URL to poll,
    // and its scale 4 must not be given to a loopback push.
    const QList<Device> plates{plateDevice(QStringLiteral("127.0.0.1:0"), 3, QStringLiteral("192.0.2.20")),
                               plateDevice(QStringLiteral("http://192.0.2.21/plate"), 4)};
    QString error;
    QVERIFY2(listener.listen(plates, &error), qPrintable(error));
    Readings readings(listener);
    // Loopback is not the configured camera address, yet it is accepted here and gets the
    // listening reader's scale, 3.
    QCOMPARE(exchange(listener.port(), post("111", "text/plain")), 200);
    // A scale in the query wins over the configured one, even though no device here has scale 5.
    QCOMPARE(exchange(listener.port(), post("222", "text/plain", "/plate?scale=5")), 200);
    QCOMPARE(readings.got.size(), 2);
    QCOMPARE(readings.got[0].scale, 3);
    QCOMPARE(readings.got[1].scale, 5);

    PlateListener none;
    // A reader that is only polled leaves nothing to listen on, so listen fails.
    QVERIFY(!none.listen(QList<Device>{plates[1]}, &error));
    // "nowhere" has no port; the message checked below comes from this call.
    QVERIFY(!none.listen(QList<Device>{plateDevice(QStringLiteral("nowhere"), 1)}, &error));
    QVERIFY(error.contains(QStringLiteral("غير صالح")));
}

void TestPlateListener::polledCamera() {
    // The simulator's camera asks for a digest answer; another camera takes
    // the connection and never answers.
    DeviceSim sim;
    QVERIFY(sim.start({QStringLiteral("--user"), QStringLiteral("cam"), QStringLiteral("--password"), QStringLiteral("s3cret"),
                       QStringLiteral("--auth"), QStringLiteral("digest")}));
    QTcpServer silent;
    // Connections are accepted by the system but never read or answered, so each poll of this
    // camera can end only by timeout.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QSignalSpy connections(&silent, &QTcpServer::newConnection);

    // Swapping the path keeps the simulator's own host and port.
    Device reader = plateDevice(QString(sim.cameras.value(0)).replace(QLatin1String("/snapshot.jpg"), QLatin1String("/plate/current")), 2);
    reader.user = QStringLiteral("cam");
    reader.options.insert(QStringLiteral("poll_ms"), QStringLiteral("20"));
    Device hanging = plateDevice(QStringLiteral("http://127.0.0.1:%1/plate").arg(silent.serverPort()), 1);
    hanging.name = QStringLiteral("كاميرا صامتة");
    hanging.options.insert(QStringLiteral("poll_ms"), QStringLiteral("20"));

    // The password comes from this callback, not from the device row, and must match the one the
    // simulator was started with.
    PlatePoller poller([](const Device&) { return QStringLiteral("s3cret"); });
    PlatePoller stuck;
    stuck.setTimeoutMs(200);
    QSignalSpy read(&poller, &PlatePoller::plateRead), said(&poller, &PlatePoller::status), stuckSaid(&stuck, &PlatePoller::status);
    // Pushing plate devices are not polled.
    QCOMPARE(poller.start({reader, plateDevice(QStringLiteral("127.0.0.1:0"), 1)}), 1);
    QCOMPARE(stuck.start({hanging}), 1);

    // No reading yet: answered, nothing reported.
    QTRY_VERIFY_WITH_TIMEOUT(poller.pollsDone() >= 3, 5000);
    QCOMPARE(read.count(), 0);
    // Without a URL the command pushes nothing; it sets what the camera answers to the next poll.
    QCOMPARE(sim.send("plate 12ABC"), QByteArray("ok plate set"));
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, 5000);
    QCOMPARE(read.at(0).at(0).toInt(), 2);
    QCOMPARE(read.at(0).at(1).toString(), QStringLiteral("12ABC"));
    // The same reading polled again is not a new one.
    const qint64 after = poller.pollsDone();
    QTRY_VERIFY_WITH_TIMEOUT(poller.pollsDone() >= after + 5, 5000);
    QCOMPARE(read.count(), 1);
    QCOMPARE(sim.send("plate 34 DEF"), QByteArray("ok plate set"));
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), 2, 5000);
    QCOMPARE(read.at(1).at(1).toString(), QStringLiteral("34 DEF"));
    // The digest challenges along the way are not reported as failures.
    QCOMPARE(said.count(), 0);

    // The silent camera, meanwhile: given up each time, asked again only
    // then, and said once.
    QTRY_VERIFY_WITH_TIMEOUT(stuck.pollsDone() >= 3, 10000);
    // One request may be under way beyond the finished polls: after 3 polls at most 4 connections.
    // More would mean that polls overlap.
    QVERIFY2(connections.count() <= stuck.pollsDone() + 1,
             qPrintable(QStringLiteral("%1 requests for %2 polls").arg(connections.count()).arg(stuck.pollsDone())));
    QCOMPARE(stuckSaid.count(), 1);
    QVERIFY(stuckSaid.at(0).at(0).toString().contains(QStringLiteral("كاميرا صامتة")));

    // A camera that fails is said once; answering again, it may be said again.
    QCOMPARE(sim.send("hang on"), QByteArray("ok hang on"));
    // The timeout is shortened on a running poller, so the hung polls end quickly enough to count
    // four of them.
    poller.setTimeoutMs(200);
    const qint64 hung = poller.pollsDone();
    QTRY_VERIFY_WITH_TIMEOUT(poller.pollsDone() >= hung + 4, 10000);
    QCOMPARE(said.count(), 1);
    QCOMPARE(read.count(), 2);
}

QTEST_MAIN(TestPlateListener)
#include "test_platelistener.moc"
