// The scale link on real pseudo-terminals: the serial line, the control fed
// by the indicator simulator, and the scale probe.
#include "scale/digitext.h"
#include "scale/errors.h"
#include "scale/mycomm.h"
#include "scale/serialline.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <limits>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace wb;
using namespace wb::scale;
using wb::test::ScriptedPrompter;
using wb::test::Pty;
using wb::test::Simulator;
using wb::test::binary;
using wb::test::writePortMap;

namespace {

// Whether the device can be opened by a port of its own, i.e. no line holds it.
bool openableAlone(const QString& path) {
    QSerialPort raw;
    raw.setPortName(path);
    return raw.open(QIODevice::ReadOnly);
}

QByteArray runProbe(const QStringList& args, const QByteArray& input, int* exitCode, QByteArray* err = nullptr) {
    QProcess p;
    p.start(binary("weighbridge-scale-probe"), args);
    p.waitForStarted(5000);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(20000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err) *err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

}  // namespace

class TestScaleLink : public QObject {
    Q_OBJECT
private slots:
    void lineReadsWhatArrives();
    void busyPortRefused();
    void oneDeviceManyLines();
    void portNumberRefusedWhileOpen();
    void settingsWrittenWhileOpen();
    void deviceGoneReadsAsSilence();
    void endToEndWithSimulator();
    void twoControlsOneDevice();
    void frameCutBetweenTicks();
    void simulatorFormats_data();
    void simulatorFormats();
    void probeReplaysCapture();
    void probeSilence();
    void probeOnSimulator();
    void probeErrors_data();
    void probeErrors();
};

void TestScaleLink::lineReadsWhatArrives() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    SerialLine line;
    line.setDevicePath(pty.path);
    QString error;
    QVERIFY2(line.open(&error), qPrintable(error));
    QVERIFY(line.isOpen());
    QVERIFY(pty.write("ST,GS,+012500kg\r\n"));
    QByteArray got;
    QTRY_VERIFY((got += line.take()).size() >= 17);
    QCOMPARE(got, QByteArray("ST,GS,+012500kg\r\n"));
    QCOMPARE(line.take(), QByteArray());
    // InputLen bounds one read.
    line.setInputLen(5);
    QVERIFY(pty.write("0123456789"));
    QTRY_VERIFY(line.available() >= 10);
    QCOMPARE(line.take(), QByteArray("01234"));
    QCOMPARE(line.take(), QByteArray("56789"));
    line.close();
    QVERIFY(!line.isOpen());
    QCOMPARE(line.take(), QByteArray());
}

void TestScaleLink::busyPortRefused() {
    // Held by a port that is not ours, as another program would hold it.
    Pty pty;
    QSerialPort other;
    other.setPortName(pty.path);
    QVERIFY(other.open(QIODevice::ReadOnly));
    SerialLine line;
    line.setDevicePath(pty.path);
    QString error;
    QVERIFY(!line.open(&error));
    QVERIFY2(error.contains(pty.path) && error.contains(QLatin1String("in use")), qPrintable(error));
    QVERIFY(!line.isOpen());

    // Through the control: a critical message under the application's title; reading stays off.
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    c.line()->setDevicePath(pty.path);
    p.expectContaining(QStringLiteral("in use"));
    c.setOpenPort(true);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(p.shown()[0].icon, Prompter::Icon::Critical);
    QVERIFY(!c.OpenPort());
}

void TestScaleLink::oneDeviceManyLines() {
    Pty pty;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("scale"));
    QVERIFY(QFile::link(pty.path, link));
    SerialLine a, b, c;
    a.setDevicePath(pty.path);
    b.setDevicePath(link);  // the same device under another name
    b.setSettings(QStringLiteral("9600,N,8,1"));
    QString error;
    QVERIFY2(a.open(&error), qPrintable(error));
    QVERIFY2(b.open(&error), qPrintable(error));
    QCOMPARE(a.port(), b.port());
    QCOMPARE(b.readers(), 2);

    // Every line gets every byte, whichever takes first.
    auto takeAll = [](SerialLine& l, qsizetype n) {
        QByteArray got;
        for (int k = 0; k < 500 && got.size() < n; ++k) {
            got += l.take();
            if (got.size() < n) QTest::qWait(10);
        }
        return got;
    };
    const QByteArray frame("ST,GS,+012500kg\r\n");
    QVERIFY(pty.write(frame));
    QCOMPARE(takeAll(a, frame.size()), frame);
    QCOMPARE(b.take(), frame);
    QVERIFY(pty.write("ST,GS,+012520kg\r\n"));
    QCOMPARE(takeAll(b, frame.size()), QByteArray("ST,GS,+012520kg\r\n"));
    QCOMPARE(a.take(), QByteArray("ST,GS,+012520kg\r\n"));
    // The input length bounds each line's own reads.
    b.setInputLen(4);
    QVERIFY(pty.write("0123456789"));
    QCOMPARE(takeAll(a, 10), QByteArray("0123456789"));
    QCOMPARE(b.take(), QByteArray("0123"));
    QCOMPARE(b.available(), qint64(6));
    QCOMPARE(b.take(), QByteArray("4567"));

    // Other line settings on the open device: refused, naming both.
    c.setDevicePath(pty.path);
    c.setSettings(QStringLiteral("4800,n,8,1"));
    QVERIFY(!c.open(&error));
    QVERIFY2(error.contains(QLatin1String("\"9600,n,8,1\"")) && error.contains(QLatin1String("\"4800,n,8,1\"")),
             qPrintable(error));
    QVERIFY(!c.isOpen());
    try {
        a.setSettings(QStringLiteral("4800,n,8,1"));
        QFAIL("line settings changed under another reader");
    } catch (const PropertyError& e) {
        QCOMPARE(e.number(), err::InvalidPropertyValue);
    }
    QCOMPARE(a.settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(a.port()->baudRate(), 9600);

    // Closing one leaves the other reading; the last one releases the device.
    a.close();
    QVERIFY(!openableAlone(pty.path));
    QCOMPARE(b.readers(), 1);
    b.setInputLen(0);
    QVERIFY(pty.write("=000100\r"));
    QCOMPARE(takeAll(b, 10), QByteArray("89=000100\r"));
    b.setSettings(QStringLiteral("4800,n,8,1"));  // alone now: taken
    QCOMPARE(b.port()->baudRate(), 4800);
    b.close();
    QVERIFY(!b.port());
    QVERIFY(openableAlone(pty.path));
}

void TestScaleLink::portNumberRefusedWhileOpen() {
    Pty pty;
    QTemporaryDir dir;
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    c.setPortMapFile(writePortMap(dir, pty.path));
    QSignalSpy state(&c, &MyComm::ChangeState);
    c.setOpenPort(true);
    QVERIFY(c.OpenPort());
    QVERIFY(c.line()->isOpen());
    QCOMPARE(c.timer()->interval(), 16);
    QCOMPARE(state.count(), 1);
    try {
        c.setCommPort(2);
        QFAIL("port number changed while open");
    } catch (const PropertyError& e) {
        QCOMPARE(e.number(), err::PortAlreadyOpen);
    }
    QCOMPARE(c.CommPort(), qint16(1));
    c.setOpenPort(false);
    QVERIFY(!c.line()->isOpen());
    QVERIFY(!c.timer()->isActive());
    c.setCommPort(2);
    WB_VERIFY_PROMPTS(p);
}

void TestScaleLink::settingsWrittenWhileOpen() {
    Pty pty;
    SerialLine line;
    line.setDevicePath(pty.path);
    QString error;
    QVERIFY(line.open(&error));
    line.setSettings(QStringLiteral("4800,n,8,2"));
    QCOMPARE(line.port()->baudRate(), 4800);
    QCOMPARE(line.port()->stopBits(), QSerialPort::TwoStop);
    // A pseudo-terminal has no parity: the open device refuses, nothing is taken.
    try {
        line.setSettings(QStringLiteral("9600,e,7,1"));
        QFAIL("parity taken by a pseudo-terminal");
    } catch (const PropertyError& e) {
        QCOMPARE(e.number(), err::InvalidPropertyValue);
        QVERIFY2(e.description().contains(QLatin1String("refused")), qPrintable(e.description()));
    }
    QCOMPARE(line.settings(), QStringLiteral("4800,n,8,2"));
    QCOMPARE(line.port()->baudRate(), 4800);
    QVERIFY_THROWS_EXCEPTION(PropertyError, line.setSettings(QStringLiteral("4800,e,9,2")));
    line.close();

    // Refused when the port opens: reported by the control, reading stays off.
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    c.line()->setDevicePath(pty.path);
    c.setSettings(QStringLiteral("9600,e,8,1"));
    p.expectContaining(QStringLiteral("cannot be opened"));
    c.setOpenPort(true);
    WB_VERIFY_PROMPTS(p);
    QVERIFY(!c.OpenPort());
    QVERIFY(!c.line()->isOpen());
    QVERIFY(openableAlone(pty.path));
}

void TestScaleLink::deviceGoneReadsAsSilence() {
    // The indicator end disappears: no endless error loop, and "Dc" after the
    // silence limit rather than the last weight frozen on the display.
    // Both controls on the device show it.
    Pty pty;
    QTemporaryDir dir;
    ScriptedPrompter p;
    MyComm c, other;
    for (MyComm* m : {&c, &other}) {
        m->setPrompter(&p);
        m->setPortMapFile(writePortMap(dir, pty.path));
        m->setBeforWeight(QStringLiteral("="));
        m->setOpenPort(true);
        m->timer()->stop();  // ticks by hand
    }
    QVERIFY(pty.write("=012500\r"));
    QTRY_VERIFY(c.line()->available() >= 8);
    c.tick();
    other.tick();
    QCOMPARE(c.DiGiNumber(), QStringLiteral(" 12500"));
    QCOMPARE(other.DiGiNumber(), QStringLiteral(" 12500"));
    ::close(pty.slave);
    pty.slave = -1;
    pty.closeMaster();
    QSignalSpy errors(c.line()->port(), &QSerialPort::errorOccurred);
    QTest::qWait(200);
    QVERIFY2(errors.count() < 3, qPrintable(QString::number(errors.count())));
    for (int k = 0; k < 201; ++k) {
        c.tick();
        other.tick();
    }
    for (MyComm* m : {&c, &other}) {
        QVERIFY(m->line()->isOpen());  // still switched on, reading nothing
        QCOMPARE(m->InputData(), QString());
        QCOMPARE(m->display()->FixedChar(), QStringLiteral("Dc"));
        QCOMPARE(m->DiGiNumber(), QStringLiteral(" 0"));
    }
    // Switching off and on again opens the device afresh, even while another
    // control keeps the lost line (here: gone, so reported).
    c.setOpenPort(false);
    p.expectContaining(QStringLiteral("cannot be opened"));
    c.setOpenPort(true);
    WB_VERIFY_PROMPTS(p);
}

void TestScaleLink::endToEndWithSimulator() {
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--weight"), QStringLiteral("12500")}));
    QTemporaryDir dir;
    ScriptedPrompter p;
    QWidget screen;
    auto* c = new MyComm(&screen);
    c->setPrompter(&p);
    c->setPortMapFile(writePortMap(dir, sim.link));
    // As a weighing screen configures it.
    c->setCommPort(1);
    c->setWeightUnit(QStringLiteral("kg"));
    c->setSettings(QStringLiteral("9600,n,8,1"));
    c->setDigiLen(7);
    c->setBeforWeight(QStringLiteral("GS,"));
    c->setAfterWeight(QString());
    c->setWaitBuffer(0);
    c->setOpenPort(true);
    QVERIFY(c->OpenPort());

    QTRY_COMPARE_WITH_TIMEOUT(c->display()->DiGiNumber(), 12500.0, 5000);
    QCOMPARE(c->display()->FixedChar(), QStringLiteral("kg"));
    QCOMPARE(c->DiGiNumber(), QStringLiteral(" 12500"));
    QCOMPARE(c->display()->grossText(), QStringLiteral("12500. kg"));

    sim.send("w -40");
    QTRY_COMPARE_WITH_TIMEOUT(c->DiGiNumber(), QStringLiteral("-40"), 5000);
    QCOMPARE(c->display()->grossText(), QStringLiteral("40.- kg"));

    // Silence: "Dc" and 0 after 201 ticks, each at least 15.625 ms apart.
    sim.send("silent");
    QElapsedTimer quiet;
    quiet.start();
    QTRY_COMPARE_WITH_TIMEOUT(c->display()->FixedChar(), QStringLiteral("Dc"), 10000);
    QVERIFY2(quiet.elapsed() >= 3000, qPrintable(QString::number(quiet.elapsed())));
    QCOMPARE(c->DiGiNumber(), QStringLiteral(" 0"));
    QCOMPARE(c->display()->grossText(), QStringLiteral("0. Dc"));

    sim.send("talk");
    QTRY_COMPARE_WITH_TIMEOUT(c->display()->FixedChar(), QStringLiteral("kg"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(c->DiGiNumber(), QStringLiteral("-40"), 5000);

    // Garbage and cut frames are not errors: the display keeps the weight.
    sim.send("garbage 64");
    sim.send("cut");
    sim.send("w 500");
    QTRY_COMPARE_WITH_TIMEOUT(c->DiGiNumber(), QStringLiteral(" 500"), 5000);
    c->setOpenPort(false);
    QVERIFY(!c->line()->isOpen());
    WB_VERIFY_PROMPTS(p);
}

// A frame written in two pieces with a tick between them, on a real
// pseudo-terminal: joined, the control shows its weight; not joined, the
// last whole weight stays. Opening the port again forgets the first piece.
void TestScaleLink::frameCutBetweenTicks() {
    for (const bool join : {false, true}) {
        Pty pty;
        QVERIFY(!pty.path.isEmpty());
        ScriptedPrompter p;
        QWidget screen;
        auto* c = new MyComm(&screen);
        c->setPrompter(&p);
        c->line()->setDevicePath(pty.path);
        c->setBeforWeight(QStringLiteral("GS,"));
        c->setDigiLen(7);
        c->setJoinFrames(join);
        qint64 now = 5000;
        c->setClock([&now] { return now; });
        c->setOpenPort(true);
        c->timer()->stop();  // ticks by hand
        QCOMPARE(c->lastWeightAgeMs(), std::numeric_limits<qint64>::max());
        auto arrive = [&](const QByteArray& bytes) {
            QVERIFY(pty.write(bytes));
            QTRY_VERIFY_WITH_TIMEOUT(c->line()->available() >= bytes.size(), 5000);
            c->tick();
        };
        arrive("ST,GS,+012500kg\r\n");
        QCOMPARE(c->display()->DiGiNumber(), 12500.0);
        QCOMPARE(c->lastWeightAgeMs(), qint64(0));
        now = 5100;
        arrive("ST,GS,+01");
        QCOMPARE(c->display()->DiGiNumber(), 12500.0);
        arrive("2600kg\r\n");
        QCOMPARE(c->display()->DiGiNumber(), join ? 12600.0 : 12500.0);
        now = 5300;
        QCOMPARE(c->lastWeightAgeMs(), join ? qint64(200) : qint64(300));

        arrive("ST,GS,+01");
        c->setOpenPort(false);
        c->setOpenPort(true);
        c->timer()->stop();
        arrive("2700kg\r\n");
        QCOMPARE(c->display()->DiGiNumber(), join ? 12600.0 : 12500.0);
        c->setOpenPort(false);
    }
}

void TestScaleLink::twoControlsOneDevice() {
    // The two weighing screens open together on one indicator.
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--weight"), QStringLiteral("12500")}));
    QTemporaryDir dir;
    ScriptedPrompter p;
    QWidget screen;
    auto* first = new MyComm(&screen);
    first->setPortMapFile(writePortMap(dir, sim.link));
    auto* second = new MyComm(&screen);
    second->line()->setDevicePath(sim.device);
    QByteArray heard[2];
    int k = 0;
    for (MyComm* c : {first, second}) {
        c->setPrompter(&p);
        c->setDigiLen(7);
        c->setBeforWeight(QStringLiteral("GS,"));
        QByteArray* mine = &heard[k++];
        connect(c, &MyComm::Getdata, c, [mine](QString& text) { *mine += text.toLatin1(); });
        c->setOpenPort(true);
        QVERIFY(c->OpenPort());
    }
    auto both = [&](const QString& weight, const QString& suffix) {
        return first->DiGiNumber() == weight && second->DiGiNumber() == weight &&
               first->display()->FixedChar() == suffix && second->display()->FixedChar() == suffix;
    };
    QTRY_VERIFY_WITH_TIMEOUT(both(QStringLiteral(" 12500"), QStringLiteral("kg")), 5000);
    sim.send("w -40");
    QTRY_VERIFY_WITH_TIMEOUT(both(QStringLiteral("-40"), QStringLiteral("kg")), 5000);
    sim.send("silent");
    QTRY_VERIFY_WITH_TIMEOUT(both(QStringLiteral(" 0"), QStringLiteral("Dc")), 10000);
    // Neither took a byte from the other: both heard the whole stream.
    QVERIFY(heard[0].contains("ST,GS,+012500kg\r\n") && heard[0].contains("ST,GS,-000040kg\r\n"));
    QCOMPARE(heard[1], heard[0]);
    sim.send("talk");
    QTRY_VERIFY_WITH_TIMEOUT(both(QStringLiteral("-40"), QStringLiteral("kg")), 5000);

    // One switched off: the other reads on, and the device stays held.
    first->setOpenPort(false);
    sim.send("w 500");
    QTRY_COMPARE_WITH_TIMEOUT(second->DiGiNumber(), QStringLiteral(" 500"), 5000);
    QCOMPARE(first->DiGiNumber(), QStringLiteral("-40"));
    QVERIFY(!openableAlone(sim.device));
    // The last one gone: the device is free.
    delete second;
    QVERIFY(openableAlone(sim.device));
    WB_VERIFY_PROMPTS(p);
}

void TestScaleLink::simulatorFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("st stable") << "st" << "stable" << QByteArray("ST,GS,+012500kg\r\n");
    QTest::newRow("st unstable") << "st" << "unstable" << QByteArray("US,GS,+012500kg\r\n");
    QTest::newRow("stx stable") << "stx" << "stable" << QByteArray("\x02" "000012500000000\r");
    QTest::newRow("stx unstable") << "stx" << "unstable" << QByteArray("\x02" "080012500000000\r");
    QTest::newRow("eq reversed") << "eq" << "stable" << QByteArray("=0052100");
}

void TestScaleLink::simulatorFormats() {
    QFETCH(QString, format);
    QFETCH(QString, state);
    QFETCH(QByteArray, frame);
    Simulator sim;
    QStringList args{QStringLiteral("--format"), format};
    if (state == u"unstable") args << QStringLiteral("--unstable");
    QVERIFY(sim.start(args));
    SerialLine line;
    line.setDevicePath(sim.link);
    QString error;
    QVERIFY2(line.open(&error), qPrintable(error));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += line.take()).size() >= 4 * frame.size(), 5000);
    // Whole frames follow one another; the stream may start inside one.
    QVERIFY2(got.contains(frame + frame), got.toHex().constData());
}

void TestScaleLink::probeReplaysCapture() {
    // The worked examples, one read per line, with GS, and 7 digits.
    const QByteArray capture =
        "ST,GS,+012500kg\\r\\n\n"
        "ST,GS,-000040kg\\r\\n\n"
        "\n"
        "ST,gs,  -12.5kg\\r\\n\n"
        "ST,GS,abcdefg\\r\\n\n"
        "GS,+012\n"
        "\\x02junk\\\\\n";
    int code = 0;
    const QByteArray out = runProbe({"--stdin", "--before", "GS,", "--digits", "7"}, capture, &code);
    QCOMPARE(code, 0);
    QCOMPARE(out, QByteArray("ST,GS,+012500kg\\r\\n\t+012500\t12500\n"
                             "ST,GS,-000040kg\\r\\n\t-000040\t-40\n"
                             "ST,gs,  -12.5kg\\r\\n\t  -12.5\t-12.5\n"
                             "ST,GS,abcdefg\\r\\n\tabcdefg\t0\n"
                             "GS,+012\t\tnone\n"
                             "\\x02junk\\\\\t\tnone\n"));

    // AfterWeight and escapes in the marker; --ticks stops early.
    const QByteArray out2 =
        runProbe({"--stdin", "--after", "kg\\r", "--ticks", "1"}, "0125\\r\\n+012500kg\\r\\n\nx\n", &code);
    QCOMPARE(out2, QByteArray("0125\\r\\n+012500kg\\r\\n\t012500\t12500\n"));
}

void TestScaleLink::probeSilence() {
    // "Dc" once on the 201st silent tick with TimeOut 10; again after the wrap
    // is not reached here. TimeOut 0: on the first.
    int code = 0;
    const QByteArray silent200 = QByteArray("=000001\\r\n") + QByteArray(200, '\n');
    QCOMPARE(runProbe({"--stdin", "--before", "="}, silent200, &code), QByteArray("=000001\\r\t000001\t1\n"));
    QCOMPARE(runProbe({"--stdin", "--before", "="}, silent200 + "\n\n\n", &code),
             QByteArray("=000001\\r\t000001\t1\nDc\n"));
    QCOMPARE(runProbe({"--stdin", "--timeout", "0"}, "\nA\n\n", &code), QByteArray("Dc\nA\t\tnone\nDc\n"));
}

void TestScaleLink::probeOnSimulator() {
    Simulator sim;
    QVERIFY(sim.start());
    int code = 0;
    const QByteArray out = runProbe({"--device", sim.link, "--before", "GS,", "--digits", "7", "--ticks", "40"}, {}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(out.contains("\t+012500\t12500\n"), out.constData());

    // Through the port map of settings.ini beside the probe is not touched here;
    // the map itself is tested with the control.
}

void TestScaleLink::probeErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing device") << QStringList{"--device", "/nonexistent/tty"} << 1 << "no such device";
    QTest::newRow("bad settings") << QStringList{"--stdin", "--settings", "9600,n,9,1"} << 1 << "Invalid line settings";
    QTest::newRow("no source") << QStringList{"--before", "="} << 2 << "exactly one";
    QTest::newRow("two sources") << QStringList{"--stdin", "--device", "/dev/null"} << 2 << "exactly one";
    QTest::newRow("timeout too big") << QStringList{"--stdin", "--timeout", "1639"} << 2 << "1638";
}

void TestScaleLink::probeErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    int got = 0;
    QByteArray err;
    const QByteArray out = runProbe(args, {}, &got, &err);
    QCOMPARE(got, code);
    QVERIFY(out.isEmpty());
    QVERIFY2(QString::fromLocal8Bit(err).contains(message), err.constData());
}

QTEST_MAIN(TestScaleLink)
#include "test_scale_link.moc"
