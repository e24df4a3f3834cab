// The simulator's relay module, as a Modbus TCP client sees it.
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QUrl>
#include <QtTest>

#include "devicesim.h"

using wb::test::DeviceSim;

namespace {

// Takes the simulator's "host:port" text apart by way of a URL. connectDevice() only begins the
// connection, so the event loop is run until it is up or five seconds have passed.
bool connectTo(QModbusTcpClient& client, const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, url.host());
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, url.port());
    // A short timeout and no retries let a request to a lost module fail well within the five
    // seconds finish() allows.
    client.setTimeout(500);
    client.setNumberOfRetries(0);
    if (!client.connectDevice()) return false;
    QElapsedTimer t;
    t.start();
    while (client.state() != QModbusDevice::ConnectedState && t.elapsed() < 5000) QTest::qWait(5);
    return client.state() == QModbusDevice::ConnectedState;
}

// Runs one request to its end; the reply's values, or nothing on an error.
std::optional<QList<quint16>> finish(QModbusReply* reply) {
    // A request that could not be sent gives no reply object and counts as a failure.
    if (!reply) return std::nullopt;
    QElapsedTimer t;
    t.start();
    while (!reply->isFinished() && t.elapsed() < 5000) QTest::qWait(5);
    // Owned from here on, so the reply is freed on success, error and timeout alike.
    std::unique_ptr<QModbusReply> owner(reply);
    if (!reply->isFinished() || reply->error() != QModbusDevice::NoError) return std::nullopt;
    return reply->result().values();
}

// The first character is the lowest address: "0010" sets number 2.
QList<quint16> bits(const char* s) {
    QList<quint16> out;
    for (; *s; ++s) out << quint16(*s == '1');
    return out;
}

}  // namespace

class TestDeviceSim : public QObject {
    Q_OBJECT
private slots:
    void relayModule();
};

void TestDeviceSim::relayModule() {
    DeviceSim sim;
    QVERIFY(sim.start({QStringLiteral("--cameras"), QStringLiteral("0")}));
    QVERIFY(sim.cameras.isEmpty());
    QVERIFY(sim.modbus.startsWith(QLatin1String("127.0.0.1:")));
    QModbusTcpClient client;
    QVERIFY(connectTo(client, sim.modbus));

    // A beam broken: discrete input 2.
    QCOMPARE(sim.send("input 2 1"), QByteArray("ok input 2 1"));
    // Inputs run from 0 to 15, so 16 is the first one refused.
    QCOMPARE(sim.send("input 16 1").left(5), QByteArray("error"));
    const QModbusDataUnit inputs(QModbusDataUnit::DiscreteInputs, 0, 16);
    QCOMPARE(finish(client.sendReadRequest(inputs, 1)), std::optional(bits("0010000000000000")));

    // Lights and barriers: the coils we write are what the module shows.
    QModbusDataUnit coils(QModbusDataUnit::Coils, 0, 4);
    coils.setValues(bits("1001"));
    QVERIFY(finish(client.sendWriteRequest(coils, 1)));
    // Four coils were written; the other twelve must still be off.
    QCOMPARE(sim.send("coils"), QByteArray("ok 1001000000000000"));

    // A lost module, then back.
    QCOMPARE(sim.send("modbus down"), QByteArray("ok modbus down"));
    // No value means the read failed, as it must while the module is down.
    QVERIFY(!finish(client.sendReadRequest(inputs, 1)));
    QCOMPARE(sim.send("modbus up"), QByteArray("ok modbus up"));
    // The old connection is given up first, so the client starts afresh.
    client.disconnectDevice();
    QVERIFY(connectTo(client, sim.modbus));
    // Input 2 is still on: the outage must not reset the module.
    QCOMPARE(finish(client.sendReadRequest(inputs, 1)), std::optional(bits("0010000000000000")));
}

QTEST_MAIN(TestDeviceSim)
#include "test_devicesim.moc"
