// The common indicators of the scale settings' list: every row's frame read by
// the reading cycle of the screens, the simulator sending every row's shape,
// and the optional frame steps some rows turn on.
#include "scale/indicators.h"
#include "scale/indicatortable.h"
#include "scale/readingcycle.h"
#include "scale/serialline.h"
#include "scale/textescape.h"
#include "support/indicatorsim.h"

#include <QtTest>
#include <cmath>

using namespace wb::scale;

namespace {

class OnePort : public LinePort {
public:
    QByteArray next;
    bool isOpen() const override { return true; }
    QByteArray take() override { return std::exchange(next, QByteArray()); }
};

struct Host : CycleHost {
    void showNumber(double) override {}
    void showSuffix(const QString&) override {}
};

CycleSettings settingsOf(const IndicatorPreset& p) {
    CycleSettings s;
    s.beforWeight = p.before;
    s.afterWeight = p.after;
    s.digiLen = p.digits;
    s.weightUnit = p.unit;
    s.decimalDigit = p.decimalDigit;
    s.checkSum = p.checkSum;
    return s;
}

TickResult readOnce(const CycleSettings& s, const QByteArray& frame) {
    ReadingCycle c;
    c.settings = s;
    OnePort port;
    port.next = frame;
    Host h;
    return c.tick(&port, h);
}

long simWeight(const IndicatorPreset& p) {
    const int places = table::framePlaces(p.frameTemplate.toStdString());
    return std::lround(p.testWeight * std::pow(10.0, places));
}

}  // namespace

class TestIndicators : public QObject {
    Q_OBJECT
private slots:
    void tableParses();
    void everyTestFrame_data();
    void everyTestFrame();
    void steps_data();
    void steps();
    void simulatorSendsEveryShape_data();
    void simulatorSendsEveryShape();
};

void TestIndicators::tableParses() {
    std::string error;
    const auto rows = table::parseTable(indicatorTableText(), &error);
    QVERIFY2(error.empty(), error.c_str());
    QCOMPARE(qsizetype(rows.size()), indicatorPresets().size());
    QVERIFY(indicatorPresets().size() >= 7);
    QStringList names;
    for (const IndicatorPreset& p : indicatorPresets()) {
        QVERIFY2(!names.contains(p.name), qPrintable(p.name));
        names << p.name;
        QVERIFY(parseLineSettings(p.line).has_value());
        QVERIFY(!p.caption.isEmpty());
    }
    // A malformed row refuses the table, naming its line.
    QVERIFY(table::parseTable("name|x\nst|a|GS,||seven|9600,n,8,1|kg|0|0|f|t|1\n", &error).empty());
    QVERIFY2(error.find("line 2") != std::string::npos, error.c_str());
}

void TestIndicators::everyTestFrame_data() {
    QTest::addColumn<QString>("name");
    for (const IndicatorPreset& p : indicatorPresets()) QTest::newRow(qPrintable(p.name)) << p.name;
}

void TestIndicators::everyTestFrame() {
    QFETCH(QString, name);
    const IndicatorPreset* p = findIndicatorPreset(name);
    QVERIFY(p);
    const TickResult r = readOnce(settingsOf(*p), p->testFrame.toLatin1());
    QVERIFY2(r.extracted, qPrintable(escapeText(p->testFrame)));
    QCOMPARE(r.value, p->testWeight);
    // The simulator's shape gives the same frame for the same weight.
    const std::string sent = table::renderFrame(p->frameTemplate.toStdString(), simWeight(*p));
    QCOMPARE(escapeText(QString::fromLatin1(sent.data(), qsizetype(sent.size()))), escapeText(p->testFrame));
    // A negative weight comes through with its sign.
    const std::string negative = table::renderFrame(p->frameTemplate.toStdString(), -simWeight(*p));
    const TickResult n = readOnce(settingsOf(*p), QByteArray(negative.data(), qsizetype(negative.size())));
    QVERIFY2(n.extracted, negative.c_str());
    QCOMPARE(n.value, -p->testWeight);
}

void TestIndicators::steps_data() {
    QTest::addColumn<QString>("frame");  // escaped
    QTest::addColumn<int>("decimalDigit");
    QTest::addColumn<int>("checkSum");
    QTest::addColumn<bool>("extracted");
    QTest::addColumn<double>("value");
    // STX, sign, six digits, the decimal digit, the checksum, ETX; marker STX, 7 digits.
    QTest::newRow("steps off: only the digits") << "\\x02+01250021D\\x03" << 0 << 0 << true << 12500.0;
    QTest::newRow("two decimals") << "\\x02+01250021D\\x03" << 1 << 2 << true << 125.0;
    QTest::newRow("decimal digit alone") << "\\x02-0126353" << 1 << 0 << true << -12.635;
    QTest::newRow("checksum in lower case") << "\\x02+01250001f\\x03" << 1 << 2 << true << 12500.0;
    QTest::newRow("checksum wrong") << "\\x02+01250001E\\x03" << 1 << 2 << false << 0.0;
    QTest::newRow("checksum not hexadecimal") << "\\x02+0125000G1\\x03" << 1 << 2 << false << 0.0;
    QTest::newRow("cut before the checksum") << "\\x02+01250001" << 1 << 2 << false << 0.0;
    QTest::newRow("cut before the decimal digit") << "\\x02+012500" << 1 << 0 << false << 0.0;
    QTest::newRow("decimal digit not a digit") << "\\x02+012500x1F\\x03" << 1 << 0 << false << 0.0;
}

void TestIndicators::steps() {
    QFETCH(QString, frame);
    QFETCH(int, decimalDigit);
    QFETCH(int, checkSum);
    QFETCH(bool, extracted);
    QFETCH(double, value);
    CycleSettings s;
    s.beforWeight = QStringLiteral("\x02");
    s.digiLen = 7;
    s.decimalDigit = qint16(decimalDigit);
    s.checkSum = qint16(checkSum);
    const TickResult r = readOnce(s, unescapeText(frame));
    QCOMPARE(r.extracted, extracted);
    if (extracted) QCOMPARE(r.value, value);
    // Text arrived either way: the unit shows, as for any frame without a weight.
    QCOMPARE(r.suffix, TickResult::Suffix::Unit);
}

void TestIndicators::simulatorSendsEveryShape_data() { everyTestFrame_data(); }

void TestIndicators::simulatorSendsEveryShape() {
    QFETCH(QString, name);
    const IndicatorPreset* p = findIndicatorPreset(name);
    QVERIFY(p);
    wb::test::Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--preset"), name, QStringLiteral("--weight"),
                       QString::number(simWeight(*p)), QStringLiteral("--rate"), QStringLiteral("20")}));
    SerialLine line;
    line.setDevicePath(sim.device);
    line.setSettings(p->line);
    QString error;
    QVERIFY2(line.open(&error), qPrintable(error));
    ReadingCycle c;
    c.settings = settingsOf(*p);
    Host h;
    // Reads come in pieces; a tick with a whole frame gives the weight.
    auto readUntil = [&](auto done) {
        QString seen;
        for (int k = 0; k < 1000; ++k) {
            QTest::qWait(10);
            const TickResult r = c.tick(&line, h);
            seen += c.inputData;
            if (r.extracted && done(r.value)) return QString();
        }
        return escapeText(seen.right(80));
    };
    QString missed = readUntil([&](double v) { return v == p->testWeight; });
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
    sim.send("w -250");
    const double negative = -250.0 / std::pow(10.0, table::framePlaces(p->frameTemplate.toStdString()));
    missed = readUntil([&](double v) { return v == negative; });
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
}

QTEST_GUILESS_MAIN(TestIndicators)
#include "test_indicators.moc"
