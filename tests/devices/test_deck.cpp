// The deck's lights, barriers and beams against a Modbus TCP relay module of
// the test's own on 127.0.0.1: the sequence for a vehicle's two weighings read
// back from the module's coils, beams refusing a capture, a lost module, and
// overrides in the audit trail.
#include "common/appsession.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "devices/deck.h"
#include "support/pty.h"
#include "support/testdb.h"

#include <QModbusTcpServer>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

using namespace wb;
using wb::devices::DeckController;
using wb::devices::Device;
using State = DeckController::State;
using Output = DeckController::Output;

namespace {

// A relay module: coils 0-7 (entry green, entry red, exit green, exit red,
// entry barrier, exit barrier) and discrete inputs 0-7 (the beams).
struct Module {
    QModbusTcpServer server;
    int port = 0;
    QList<int> written;  // coils written by the client, in order

    // Listening on port 0 lets the system pick a free port, and the probe is closed so the server
    // can take that number in start(). The number is kept in port, so a stop() followed by start()
    // comes back at the same address, which lostModuleTurnsRed() needs for the deck to find the
    // module again.
    Module() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        // Without a map the server has no registers to read or set. Both tables start at address 0
        // with eight entries, all off, so a lit coil was switched on by a write.
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 8));
        map.insert(QModbusDataUnit::DiscreteInputs, QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, 8));
        server.setMap(map);
        // Has to match unit=1 in deckDevice(), as requests carry the unit they are meant for.
        server.setServerAddress(1);
        server.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
        server.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        // One write can span several coils, so the range is unrolled: address 2 with 2 coils
        // appends 2 and 3. Repeats are kept, which lets a test notice a coil written twice.
        QObject::connect(&server, &QModbusServer::dataWritten, [this](QModbusDataUnit::RegisterType t, int a, int n) {
            if (t == QModbusDataUnit::Coils)
                for (int i = 0; i < n; ++i) written << a + i;
        });
    }
    // Separate from the constructor so that a test can preset the inputs before a client can
    // connect.
    bool start() { return server.connectDevice(); }
    void stop() { server.disconnectDevice(); }
    // The six outputs as "EG ER XG XR EB XB" digits.
    QString outputs() const {
        // Digits follow the coil numbers, so "100100" is entry green and exit red with both
        // barriers closed. A coil that cannot be read counts as off, because v is reset for each
        // one.
        QString s;
        for (int c = 0; c < 6; ++c) {
            quint16 v = 0;
            server.data(QModbusDataUnit::Coils, quint16(c), &v);
            s += v ? u'1' : u'0';
        }
        return s;
    }
    void setCoil(int c, bool on) { server.setData(QModbusDataUnit::Coils, quint16(c), on ? 1 : 0); }
    // Changes the server's own table, as a sensor would. The deck learns of it from its next poll,
    // so tests have to wait before checking the effect.
    void setInput(int i, bool on) { server.setData(QModbusDataUnit::DiscreteInputs, quint16(i), on ? 1 : 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
};

// Coil numbers here are the digit positions in Module::outputs(). With the threshold at 200, a
// reading of 20 is a free deck and 14500 an occupied one; polling every 50 ms keeps the waits
// short.
Device deckDevice(const Module& m, const QMap<QString, QString>& extra = {}) {
    Device d;
    d.kind = wb::devices::Kind::Modbus;
    d.name = QStringLiteral("إشارات الميزان");
    d.address = m.address();
    d.options = wb::devices::decodeOptions(QStringLiteral(
        "unit=1;entry_green=0;entry_red=1;exit_green=2;exit_red=3;entry_barrier=4;exit_barrier=5;beams=0,1;"
        "threshold=200;poll_ms=50"));
    // insert() replaces a key that is already there, so extra can override a default as well as
    // add an option.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) d.options.insert(it.key(), it.value());
    return d;
}

// The coils that differ between two outputs texts.
QSet<int> changed(const QString& a, const QString& b) {
    // Positions double as coil numbers: "100100" against "010100" gives {0, 1}. b must be at least
    // as long as a, since it is indexed by a's length.
    QSet<int> s;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) s << i;
    return s;
}

}  // namespace

// Module runs on the test's own event loop, so coils and beams are checked with the QTRY_ macros,
// which keep that loop turning. The state after weight() or ticketSaved() is compared at once,
// because the deck changes it within the call.
class TestDeck : public QObject {
    Q_OBJECT
private slots:
    void vehicleTwoWeighings_data();
    void vehicleTwoWeighings();
    void brokenBeamRefuses_data();
    void brokenBeamRefuses();
    void lostModuleTurnsRed();
    void silentSerialModule();
    void badSettings_data();
    void badSettings();
    void overrideAudited_data();
    void overrideAudited();
};

// The option only affects the last two digits of a free deck; the occupied and released outputs
// are the same in both rows.
void TestDeck::vehicleTwoWeighings_data() {
    QTest::addColumn<QString>("barriersFree");
    QTest::addColumn<QString>("free");  // the outputs of a free deck
    QTest::newRow("barriers closed when free") << "closed" << "100100";
    QTest::newRow("barriers open when free") << "open" << "100111";
}

void TestDeck::vehicleTwoWeighings() {
    QFETCH(QString, barriersFree);
    QFETCH(QString, free);
    Module m;
    QVERIFY(m.start());
    DeckController deck(deckDevice(m, {{QStringLiteral("barriers_free"), barriersFree}}));
    // Attached before start(), so the first change to Free is counted too.
    QSignalSpy states(&deck, &DeckController::stateChanged);
    deck.start();
    QTRY_COMPARE(deck.state(), State::Free);
    QTRY_COMPARE(m.outputs(), free);

    // Occupied is both lights red and both barriers closed. Released keeps the entrance red and
    // closed, while the exit turns green (digit 2) and its barrier opens (digit 5).
    const QString occupied = QStringLiteral("010100"), released = QStringLiteral("011001");
    enum Step { Weight, Capture, Save };
    struct Case {
        const char* what;
        Step step;
        double weight;
        State state;
        QString outputs;
    };
    // The steps build on each other, so their order matters. 14480 after the save must not turn
    // the deck back to Occupied, 20 frees it although it is not zero, and a save with nobody on
    // the deck must leave it Free.
    const Case cases[] = {
        {"first: arrives", Weight, 14500, State::Occupied, occupied},
        {"first: capture", Capture, 0, State::Occupied, occupied},
        {"first: saved", Save, 0, State::Released, released},
        {"first: still on the deck", Weight, 14480, State::Released, released},
        {"first: leaves", Weight, 20, State::Free, free},
        {"a save on a free deck", Save, 0, State::Free, free},
        {"second: arrives", Weight, 31200, State::Occupied, occupied},
        {"second: capture", Capture, 0, State::Occupied, occupied},
        {"second: saved", Save, 0, State::Released, released},
        {"second: leaves", Weight, 0, State::Free, free},
    };
    // Taken after the wait above has seen the free outputs; an earlier snapshot would give the
    // first step the wrong set of changes.
    QString before = m.outputs();
    for (const Case& c : cases) {
        // Emptied for each step, so that it holds just the coils this step caused to be written.
        m.written.clear();
        if (c.step == Weight) deck.weight(c.weight);
        else if (c.step == Save) deck.ticketSaved();
        else {
            // A capture sends the deck nothing. It needs the beams to be clear, which is known
            // only after a poll, and the checks below then expect no coil to be written.
            QTRY_VERIFY(deck.beamsClear());
        }
        QVERIFY2(deck.state() == c.state, c.what);
        QTRY_COMPARE(m.outputs(), c.outputs);
        // Only the outputs that change are written.
        const QList<int> written = m.written;
        // The set finds a wrong coil, and the size finds one written twice. From occupied "010100"
        // to released "011001" the coils are {2, 3, 5}, so exactly three writes are expected.
        QCOMPARE(QSet<int>(written.cbegin(), written.cend()), changed(before, c.outputs));
        QCOMPARE(written.size(), changed(before, c.outputs).size());
        before = c.outputs;
    }
    // The captures, the second reading while released and the save on a free deck emit nothing: 1
    // + 2 × 3 = 7.
    QCOMPARE(states.size(), 7);  // free, then occupied/released/free twice
}

// Beam 1 counts as broken when its raw input equals beam_broken, so both polarities are tried with
// both input values.
void TestDeck::brokenBeamRefuses_data() {
    QTest::addColumn<QString>("brokenValue");
    QTest::addColumn<int>("input1");
    QTest::addColumn<bool>("clear");
    QTest::newRow("input on, on means broken") << "1" << 1 << false;
    QTest::newRow("input off, on means broken") << "1" << 0 << true;
    QTest::newRow("input off, off means broken") << "0" << 0 << false;
    QTest::newRow("input on, off means broken") << "0" << 1 << true;
}

void TestDeck::brokenBeamRefuses() {
    QFETCH(QString, brokenValue);
    QFETCH(int, input1);
    QFETCH(bool, clear);
    Module m;
    // Beam 0 is always intact; beam 1 is the one under test.
    m.setInput(0, brokenValue == u"0");
    // Set before the server starts, so the first poll already sees the intended beams.
    m.setInput(1, input1);
    QVERIFY(m.start());
    DeckController deck(deckDevice(m, {{QStringLiteral("beam_broken"), brokenValue}}));
    deck.start();
    deck.weight(15000);
    QString why;
    QTRY_VERIFY(deck.linked());
    if (clear) {
        QTRY_VERIFY(deck.beamsClear(&why));
    } else {
        // The comma expression asks again on every retry and then compares the reason it filled
        // in. Waiting for this exact text skips any other refusal given before the beams have been
        // read.
        QTRY_COMPARE((deck.beamsClear(&why), why), QStringLiteral("السيارة ليست بالكامل على الميزان"));
        QVERIFY(!deck.beamsClear());
        // The driver moves on fully: the capture may go ahead.
        m.setInput(1, !input1);
        // The same input is now flipped to its intact value; the refusal has to lift by polling
        // alone, with no call to the deck.
        QTRY_VERIFY(deck.beamsClear(&why));
    }
}

void TestDeck::lostModuleTurnsRed() {
    Module m;
    QVERIFY(m.start());
    DeckController deck(deckDevice(m));
    QSignalSpy lost(&deck, &DeckController::linkLost);
    deck.start();
    // Waits for a working link that has driven the coils and read the beams, so that what follows
    // is a real loss and not a failed first connection.
    QTRY_COMPARE(m.outputs(), QStringLiteral("100100"));
    QTRY_VERIFY(deck.beamsClear());

    m.stop();
    QTRY_COMPARE(deck.state(), State::NoLink);
    // One outage is announced once, however many attempts to reconnect follow.
    QCOMPARE(lost.size(), 1);
    QVERIFY(lost.at(0).at(0).toString().startsWith(QStringLiteral("انقطع الاتصال بوحدة الإشارات")));
    QCOMPARE(DeckController::stateText(deck.state()), QStringLiteral("لا اتصال بوحدة الإشارات"));
    QString why;
    // With no link the beams are unknown, and unknown must refuse the capture. The wording is left
    // open; only some reason is required.
    QVERIFY(!deck.beamsClear(&why));
    QVERIFY(!why.isEmpty());

    // Meanwhile a truck drove on; the module kept whatever it had.
    deck.weight(12000);
    // A reading during the outage must not hide the lost link behind Occupied.
    QCOMPARE(deck.state(), State::NoLink);
    QVERIFY(m.start());
    // The deck returns as AllRed, not as Free or Occupied. Only the four lights are compared, so
    // the barriers are left out of this check.
    QTRY_COMPARE(deck.state(), State::AllRed);
    QTRY_COMPARE(m.outputs().left(4), QStringLiteral("0101"));
    QCOMPARE(lost.size(), 1);

    // The deck's next change drives the outputs again.
    deck.ticketSaved();
    // The save is accepted straight from AllRed, although the vehicle's only reading came in while
    // the link was down.
    QCOMPARE(deck.state(), State::Released);
    QTRY_COMPARE(m.outputs(), QStringLiteral("011001"));
}

// An RTU module on a serial line that never answers: an open port is no link.
void TestDeck::silentSerialModule() {
    // The pseudo-terminal opens like a serial port but nobody reads or answers at its other end.
    test::Pty line;
    QVERIFY(!line.path.isEmpty());
    Device d;
    d.kind = wb::devices::Kind::Modbus;
    d.name = QStringLiteral("إشارات الميزان");
    d.address = line.path;
    d.options = wb::devices::decodeOptions(QStringLiteral("settings=19200,e,8,1;unit=3;entry_green=0;entry_red=1;beams=0"));
    DeckController deck(d);
    QSignalSpy lost(&deck, &DeckController::linkLost);
    QSignalSpy restored(&deck, &DeckController::linkRestored);
    deck.start();
    // The loss can only be noticed once requests have run out of time, hence the longer limit.
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 10000);
    QVERIFY(lost.at(0).at(0).toString().startsWith(QStringLiteral("انقطع الاتصال بوحدة الإشارات")));
    QCOMPARE(deck.state(), State::NoLink);
    // Opening the port must not be announced as a restored link; only an answer from the module
    // may count.
    QCOMPARE(restored.size(), 0);
    QString why;
    QVERIFY(!deck.beamsClear(&why));
}

// Each row breaks one setting and leaves the rest usable: a coil that is no number, a negative
// beam, a threshold in words, a port above 65535 and an unknown parity letter.
void TestDeck::badSettings_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("options");
    QTest::newRow("coil") << "127.0.0.1:1502" << "entry_green=x";
    QTest::newRow("beam") << "127.0.0.1:1502" << "beams=0,-1";
    QTest::newRow("threshold") << "127.0.0.1:1502" << "threshold=heavy";
    QTest::newRow("port") << "127.0.0.1:99999" << "";
    QTest::newRow("line settings") << "/dev/null" << "settings=9600,q,8,1";
}

// Settings that cannot work are said once and never tried.
void TestDeck::badSettings() {
    QFETCH(QString, address);
    QFETCH(QString, options);
    Device d;
    d.kind = wb::devices::Kind::Modbus;
    d.name = QStringLiteral("إشارات الميزان");
    d.address = address;
    d.options = wb::devices::decodeOptions(options);
    DeckController deck(d);
    QSignalSpy lost(&deck, &DeckController::linkLost);
    QSignalSpy states(&deck, &DeckController::stateChanged);
    deck.start();
    // Compared without waiting: the complaint has to come from within start(). Its opening words
    // differ from those for a lost link, so the two failures can be told apart.
    QCOMPARE(lost.size(), 1);
    QVERIFY(lost.at(0).at(0).toString().startsWith(QStringLiteral("إعدادات وحدة الإشارات")));
    QCOMPARE(states.size(), 1);
    QCOMPARE(deck.state(), State::NoLink);
}

void TestDeck::overrideAudited_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("level 1") << "1" << false;
    QTest::newRow("level 2") << "2" << true;
    QTest::newRow("level 3") << "3" << true;
}

void TestDeck::overrideAudited() {
    QFETCH(QString, level);
    QFETCH(bool, allowed);
    test::TestDb t;
    AppSession s;
    s.CurUserID = QStringLiteral("1");
    s.CurUserName = QStringLiteral("admin");
    s.CurUserPerm = level;
    Module m;
    QVERIFY(m.start());
    DeckController deck(deckDevice(m));
    deck.start();
    deck.weight(15000);
    // The occupied outputs must be in place first, or the check that a refused override changes
    // nothing would prove nothing.
    QTRY_COMPARE(m.outputs(), QStringLiteral("010100"));

    QString why;
    // A reason is required, at every level.
    QVERIFY(!deck.override(t.db(), s, Output::EntryBarrier, true, QStringLiteral("  "), &why));
    // The blank reason above must leave no row either: the rows checked below are none for level 1
    // and exactly one for the other levels.
    QCOMPARE(deck.override(t.db(), s, Output::EntryBarrier, true, QStringLiteral("شاحنة معطلة عند المدخل"), &why), allowed);
    // Puts each audit row on one line, oldest first, so that user, action and both values are
    // compared in one go.
    const auto rows = [&] {
        QStringList r;
        for (QSqlQuery q = t->query(QStringLiteral("select User_Name, Action, Before_Value, After_Value from auditlog order by ID"));
             q.next();)
            r << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(u'|');
        return r;
    };
    if (!allowed) {
        QVERIFY(!why.isEmpty());
        QVERIFY(rows().isEmpty());
        QCOMPARE(m.outputs(), QStringLiteral("010100"));
        return;
    }
    // The row keeps the barrier's state before and after, closed then open, with the reason
    // appended to the new value.
    QCOMPARE(rows(), QStringList{QStringLiteral("admin|%1|الميزان 1، حاجز المدخل: مغلق|الميزان 1، حاجز المدخل: مفتوح، السبب: شاحنة معطلة عند المدخل")
                                     .arg(audit::DeckOverride)});
    // Only digit 4 differs from the occupied "010100": the override moves the one output and
    // leaves the deck's own choice for the others.
    QTRY_COMPARE(m.outputs(), QStringLiteral("010110"));
    // Held through the deck's own changes until it is free again.
    deck.ticketSaved();
    // Released alone would be "011001"; the forced entry barrier adds digit 4. Once the deck is
    // free the override is dropped, and the barrier closes again.
    QTRY_COMPARE(m.outputs(), QStringLiteral("011011"));
    deck.weight(0);
    QTRY_COMPARE(m.outputs(), QStringLiteral("100100"));

    // Or until the operator hands the deck back.
    QVERIFY(deck.override(t.db(), s, Output::EntryGreen, false, QStringLiteral("تجربة"), &why));
    // Forcing the green off does not light the red in its place, so the entrance shows no light at
    // all.
    QTRY_COMPARE(m.outputs(), QStringLiteral("000100"));
    deck.clearOverrides();
    QTRY_COMPARE(m.outputs(), QStringLiteral("100100"));
    // Two overrides, two rows: handing the deck back adds none.
    QCOMPARE(rows().size(), 2);
    // An output with no coil is refused and not recorded.
    Device bare = deckDevice(m);
    bare.options.remove(QStringLiteral("exit_barrier"));
    // Never started, so the refusal has to come from the settings alone and not from a module that
    // failed to answer.
    DeckController noBarrier(bare);
    QVERIFY(!noBarrier.override(t.db(), s, Output::ExitBarrier, true, QStringLiteral("تجربة"), &why));
    QCOMPARE(rows().size(), 2);
}

// These tests show no widgets, so they run on a core application and need no display.
QTEST_GUILESS_MAIN(TestDeck)
#include "test_deck.moc"
