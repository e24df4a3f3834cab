// The remote display: its frames, on a pseudo-terminal and on a TCP port of
// 127.0.0.1, read back by the scale's own reading cycle with the same
// indicator row's settings; its rate; a lost connection taken up again.
#include "devices/remotedisplay.h"
#include "scale/indicators.h"
#include "scale/readingcycle.h"
#include "support/pty.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <fcntl.h>
#include <memory>

using namespace wb;
using wb::scale::Stability;

namespace {

devices::Device displayAt(const QString& address, const QString& shape, int rateMs) {
    devices::Device d;
    d.kind = devices::Kind::Display;
    d.name = QStringLiteral("شاشة المدخل");
    d.address = address;
    d.options = {{QStringLiteral("shape"), shape}, {QStringLiteral("rate_ms"), QString::number(rateMs)}};
    return d;
}

QByteArray drain(int fd) {
    QByteArray out;
    char buf[512];
    for (ssize_t k; (k = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, qsizetype(k));
    return out;
}

class Bytes : public scale::LinePort {
public:
    QByteArray next;
    bool isOpen() const override { return true; }
    QByteArray take() override { return std::exchange(next, QByteArray()); }
};

// One tick of the reading cycle of a scale set up from the row, over the bytes.
scale::TickResult readBack(const scale::IndicatorPreset& p, const QByteArray& bytes) {
    struct Host : scale::CycleHost {
        void showNumber(double) override {}
        void showSuffix(const QString&) override {}
    } host;
    scale::ReadingCycle c;
    c.settings.beforWeight = p.before;
    c.settings.afterWeight = p.after;
    c.settings.digiLen = p.digits;
    c.settings.weightUnit = p.unit;
    c.settings.decimalDigit = p.decimalDigit;
    c.settings.checkSum = p.checkSum;
    c.settings.judgeStability = true;
    c.judge.setHoldMs(1 << 30);  // an unmarked weight is never judged stable here
    Bytes port;
    port.next = bytes;
    return c.tick(&port, host);
}

// The far end of one display: a pseudo-terminal or a TCP server on 127.0.0.1.
struct Receiver {
    std::unique_ptr<test::Pty> pty;
    std::unique_ptr<QTcpServer> server;
    QTcpSocket* peer = nullptr;
    QByteArray got;

    explicit Receiver(bool tcp) {
        if (tcp) {
            server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress::LocalHost, 0);
        } else {
            pty = std::make_unique<test::Pty>();
            ::fcntl(pty->master, F_SETFL, ::fcntl(pty->master, F_GETFL) | O_NONBLOCK);
        }
    }
    QString address() const {
        return pty ? pty->path : QStringLiteral("127.0.0.1:%1").arg(server->serverPort());
    }
    // Everything that came so far.
    const QByteArray& read() {
        if (pty) {
            got += drain(pty->master);
        } else {
            if (server->hasPendingConnections()) peer = server->nextPendingConnection();
            if (peer) got += peer->readAll();
        }
        return got;
    }
};

}  // namespace

class TestRemoteDisplay : public QObject {
    Q_OBJECT
private slots:
    void framesReadBack_data();
    void framesReadBack();
    void rate();
    void reconnects();
    void refusedSettings_data();
    void refusedSettings();
};

void TestRemoteDisplay::framesReadBack_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("stable");
    for (const scale::IndicatorPreset& p : scale::indicatorPresets())
        for (const bool tcp : {false, true}) {
            const char* link = tcp ? "tcp" : "pty";
            QTest::addRow("%s %s stable", qPrintable(p.name), link) << p.name << tcp << true;
            QTest::addRow("%s %s negative in motion", qPrintable(p.name), link) << p.name << tcp << false;
        }
}

void TestRemoteDisplay::framesReadBack() {
    QFETCH(QString, shape);
    QFETCH(bool, tcp);
    QFETCH(bool, stable);
    const scale::IndicatorPreset* p = scale::findIndicatorPreset(shape);
    QVERIFY(p);
    Receiver rx(tcp);
    devices::RemoteDisplay display(displayAt(rx.address(), shape, 50));
    QString error;
    QVERIFY2(display.start(&error), qPrintable(error));
    const double weight = stable ? p->testWeight : -p->testWeight;
    display.weight(weight, stable ? Stability::Stable : Stability::Motion);
    QTRY_VERIFY_WITH_TIMEOUT(rx.read().size() >= 2 * p->testFrame.size(), 5000);

    const scale::TickResult r = readBack(*p, rx.got);
    QVERIFY2(r.extracted, rx.got.constData());
    QCOMPARE(r.value, weight);
    // A shape with a stability mark carries the judgement; one without says nothing.
    const bool marked = p->testFrame.startsWith(QStringLiteral("ST"));
    QCOMPARE(r.judged, marked && stable ? Stability::Stable : Stability::Motion);
    // The stable weight of the row's own test frame comes out as that frame, byte for byte.
    if (stable) QVERIFY(rx.got.startsWith(p->testFrame.toLatin1()));
}

// Weights come every few milliseconds; the display sends the newest one every
// rate_ms, and nothing once the scale has fallen silent.
void TestRemoteDisplay::rate() {
    Receiver rx(false);
    devices::RemoteDisplay display(displayAt(rx.address(), QStringLiteral("st-gs"), 100));
    QVERIFY(display.start());
    QTest::qWait(300);
    QVERIFY2(rx.read().isEmpty(), "sent before any weight");

    QTimer feed;
    double w = 1000;
    connect(&feed, &QTimer::timeout, &display, [&] { display.weight(w += 20, Stability::Motion); });
    feed.start(5);
    QTest::qWait(1000);
    feed.stop();
    const qsizetype frame = display.frameFor(w, Stability::Motion).size();
    const qsizetype frames = rx.read().size() / frame;
    QVERIFY2(frames >= 5 && frames <= 11, qPrintable(QString::number(frames)));
    QCOMPARE(rx.got.size() % frame, 0);
    // The newest weight, not the first of the period.
    QVERIFY(readBack(*scale::findIndicatorPreset(QStringLiteral("st-gs")), rx.got.right(frame)).value > 1000 + 20 * 10);

    display.clear();
    rx.got.clear();
    QTest::qWait(300);
    QVERIFY2(rx.read().isEmpty(), "sent after the scale fell silent");
}

// The display's end drops the connection, then goes away for a while: each
// time the display connects again on its own and the frames go on.
void TestRemoteDisplay::reconnects() {
    Receiver rx(true);
    const quint16 port = rx.server->serverPort();
    devices::RemoteDisplay display(displayAt(rx.address(), QStringLiteral("st-gs"), 50));
    display.setReconnectMs(200);
    QSignalSpy link(&display, &devices::RemoteDisplay::linkChanged);
    QVERIFY(display.start());
    display.weight(12500, Stability::Stable);
    QTRY_VERIFY_WITH_TIMEOUT(rx.read().contains("ST,GS,+012500kg\r\n"), 5000);
    QVERIFY(display.isLinked());

    rx.peer->abort();
    delete rx.peer;
    rx.peer = nullptr;
    rx.got.clear();
    display.weight(12600, Stability::Stable);
    QTRY_VERIFY_WITH_TIMEOUT(rx.read().contains("ST,GS,+012600kg\r\n"), 5000);

    // Nobody listens for a while: attempts are refused, then one succeeds.
    rx.peer->abort();
    delete rx.peer;
    rx.peer = nullptr;
    rx.server->close();
    QTRY_VERIFY_WITH_TIMEOUT(!display.isLinked(), 5000);
    QTest::qWait(500);
    QVERIFY(rx.server->listen(QHostAddress::LocalHost, port));
    rx.got.clear();
    display.weight(12700, Stability::Stable);
    QTRY_VERIFY_WITH_TIMEOUT(rx.read().contains("ST,GS,+012700kg\r\n"), 5000);
    QVERIFY(display.isLinked());
    QList<bool> changes;
    for (const QList<QVariant>& s : link) changes << s.at(0).toBool();
    QCOMPARE(changes, (QList<bool>{true, false, true, false, true}));
}

void TestRemoteDisplay::refusedSettings_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("options");
    QTest::newRow("unknown shape") << "127.0.0.1:9" << "shape=nothing";
    QTest::newRow("too fast") << "127.0.0.1:9" << "shape=st-gs;rate_ms=5";
    QTest::newRow("rate not a number") << "127.0.0.1:9" << "shape=st-gs;rate_ms=fast";
    QTest::newRow("no port") << "127.0.0.1" << "shape=st-gs";
    QTest::newRow("port out of range") << "127.0.0.1:70000" << "shape=st-gs";
    QTest::newRow("line settings") << "/dev/null" << "shape=st-gs;settings=9600,x,8,1";
    QTest::newRow("no such device") << "/dev/wb-no-such-display" << "shape=st-gs";
}

void TestRemoteDisplay::refusedSettings() {
    QFETCH(QString, address);
    QFETCH(QString, options);
    devices::Device d = displayAt(address, QString(), 200);
    d.options = devices::decodeOptions(options);
    devices::RemoteDisplay display(d);
    QString error;
    QVERIFY(!display.start(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!display.isLinked());
}

QTEST_GUILESS_MAIN(TestRemoteDisplay)
#include "test_remotedisplay.moc"
