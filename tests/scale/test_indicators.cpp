// The common indicators of the scale settings' list: every row's frame read by
// the reading cycle of the screens, the simulator sending every row's shape,
// and the optional frame steps some rows turn on.
#include "scale/extraction.h"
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

// Frames of one indicator back to back, each with its own weight.
struct Stream {
    QByteArray bytes;
    QList<double> weights;  // of each frame, in order
    QList<qsizetype> ends;  // where each frame ends in bytes
};

Stream streamOf(const IndicatorPreset& p, int frames) {
    Stream s;
    const std::string tmpl = p.frameTemplate.toStdString();
    const double unit = std::pow(10.0, table::framePlaces(tmpl));
    for (int k = 0; k < frames; ++k) {
        const long n = simWeight(p) + 1111 * k;
        const std::string f = table::renderFrame(tmpl, n);
        s.bytes += QByteArray(f.data(), qsizetype(f.size()));
        s.weights << double(n) / unit;
        s.ends << s.bytes.size();
    }
    return s;
}

// Every weight shown while the reads are handed to one cycle, in order.
QList<double> shown(const CycleSettings& s, const QList<QByteArray>& reads, qsizetype* longestCarry = nullptr) {
    struct Seen : CycleHost {
        QList<double> weights;
        void getWeight(double v) override { weights << v; }
        void showNumber(double) override {}
        void showSuffix(const QString&) override {}
    } host;
    ReadingCycle c;
    c.settings = s;
    OnePort port;
    for (const QByteArray& r : reads) {
        port.next = r;
        c.tick(&port, host);
        if (longestCarry) *longestCarry = std::max(*longestCarry, c.carried().size());
    }
    c.tick(&port, host);  // a silent tick after them changes nothing
    return host.weights;
}

// The frame indexes of the weights, in the order shown; -1 for a weight no frame has.
QList<int> framesOf(const Stream& st, const QList<double>& weights) {
    QList<int> out;
    for (double w : weights) out << int(st.weights.indexOf(w));
    return out;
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
    void framesCutBetweenReads_data();
    void framesCutBetweenReads();
    void joinedInSmallReads_data();
    void joinedInSmallReads();
    void badFrameNotCarried_data();
    void badFrameNotCarried();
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

// Two or three frames with distinct weights, cut into two reads at every
// byte: joined, the frame cut in two is read whole, every weight the reads
// give without joining still comes, all in order and never a wrong value or
// an older weight again; not joined, each read gives what it gives alone.
void TestIndicators::framesCutBetweenReads_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("frames");
    for (const IndicatorPreset& p : indicatorPresets())
        for (int frames : {2, 3}) QTest::addRow("%s, %d frames", qPrintable(p.name), frames) << p.name << frames;
}

void TestIndicators::framesCutBetweenReads() {
    QFETCH(QString, name);
    QFETCH(int, frames);
    const IndicatorPreset* p = findIndicatorPreset(name);
    QVERIFY(p);
    const Stream st = streamOf(*p, frames);
    CycleSettings off = settingsOf(*p);
    CycleSettings on = off;
    on.joinFrames = true;
    // Where each frame's weight (and its steps) is whole: the frame read alone.
    QList<qsizetype> whole;
    for (int k = 0; k < frames; ++k) {
        const qsizetype from = k ? st.ends[k - 1] : 0;
        const QByteArray f = st.bytes.sliced(from, st.ends[k] - from);
        qsizetype n = 1;
        while (n <= f.size() && !readOnce(off, f.left(n)).extracted) ++n;
        QVERIFY2(n <= f.size(), qPrintable(escapeText(QString::fromLatin1(f))));
        whole << from + n;
    }
    for (qsizetype cut = 1; cut < st.bytes.size(); ++cut) {
        const QByteArray a = st.bytes.left(cut), b = st.bytes.sliced(cut);
        const QString where = QStringLiteral("cut at %1: %2|%3")
                                  .arg(cut)
                                  .arg(escapeText(QString::fromLatin1(a)), escapeText(QString::fromLatin1(b)));
        // Off: what each read gives alone, nothing more.
        QList<double> alone = shown(off, {a});
        alone += shown(off, {b});
        const QList<double> today = shown(off, {a, b});
        QVERIFY2(today == alone, qPrintable(where));
        // On: in order, each a frame's own weight, at most once.
        const QList<int> seen = framesOf(st, shown(on, {a, b}));
        for (int k = 0; k < seen.size(); ++k) {
            QVERIFY2(seen[k] >= 0, qPrintable(where));
            QVERIFY2(k == 0 || seen[k] > seen[k - 1], qPrintable(where));
        }
        for (int f : framesOf(st, today)) QVERIFY2(seen.contains(f), qPrintable(where));
        // The frame the cut falls in, before its weight was whole, is read whole.
        for (int k = 0; k < frames; ++k) {
            const qsizetype from = k ? st.ends[k - 1] : 0;
            if (cut > from && cut < whole[k]) QVERIFY2(seen.contains(k), qPrintable(where));
        }
    }
}

// Reads of any length up to a frame's, at any phase against the frames (as a
// tick meets a streaming indicator): joined, every frame is read, in order.
void TestIndicators::joinedInSmallReads_data() { everyTestFrame_data(); }

void TestIndicators::joinedInSmallReads() {
    QFETCH(QString, name);
    const IndicatorPreset* p = findIndicatorPreset(name);
    QVERIFY(p);
    const Stream st = streamOf(*p, 4);
    CycleSettings on = settingsOf(*p);
    on.joinFrames = true;
    const qsizetype frameLen = st.ends[0];
    for (qsizetype size = 1; size <= frameLen; ++size) {
        for (qsizetype phase = 0; phase < size; ++phase) {
            // The first frame whole in the first read: the indicator was already
            // streaming, what came before it is not part of the test.
            QList<QByteArray> reads{st.bytes.left(frameLen)};
            if (phase > 0) reads << st.bytes.mid(frameLen, phase);
            for (qsizetype at = frameLen + phase; at < st.bytes.size(); at += size) reads << st.bytes.mid(at, size);
            qsizetype carry = 0;
            const QList<int> seen = framesOf(st, shown(on, reads, &carry));
            QVERIFY(carry < frameLen);  // never a whole frame kept
            QVERIFY2(seen == (QList<int>{0, 1, 2, 3}),
                     qPrintable(QStringLiteral("reads of %1 after one of %2: frames").arg(size).arg(phase) +
                                QString::number(seen.size())));
        }
    }
}

// A frame that fails its checksum is never taken, cut or not, and a read that
// holds it whole does not keep it for the next.
void TestIndicators::badFrameNotCarried_data() {
    QTest::addColumn<QString>("name");
    for (const IndicatorPreset& p : indicatorPresets())
        if (p.checkSum > 0) QTest::newRow(qPrintable(p.name)) << p.name;
}

void TestIndicators::badFrameNotCarried() {
    QFETCH(QString, name);
    const IndicatorPreset* p = findIndicatorPreset(name);
    QVERIFY(p);
    Stream st = streamOf(*p, 3);
    // The middle frame's checksum spoilt.
    const QString middle = QString::fromLatin1(st.bytes.sliced(st.ends[0], st.ends[1] - st.ends[0]));
    const auto weight = extractWeight(middle, p->before, p->after, p->digits);
    QVERIFY(weight);
    const qsizetype sumAt = st.ends[0] + (weight->data() - middle.data()) + weight->size() + p->checkSum - 1;
    st.bytes[sumAt] = st.bytes[sumAt] == '0' ? '1' : '0';
    CycleSettings on = settingsOf(*p);
    on.joinFrames = true;
    for (qsizetype cut = 1; cut < st.bytes.size(); ++cut) {
        const QList<int> seen = framesOf(st, shown(on, {st.bytes.left(cut), st.bytes.sliced(cut)}));
        QVERIFY2(!seen.contains(1) && !seen.contains(-1), qPrintable(QString::number(cut)));
    }
    // Read whole, with the next frame's first bytes: only those are kept.
    ReadingCycle c;
    c.settings = on;
    OnePort port;
    port.next = st.bytes.left(st.ends[1] + 3).sliced(st.ends[0]);
    Host h;
    QVERIFY(!c.tick(&port, h).extracted);
    QCOMPARE(c.carried(), QString::fromLatin1(st.bytes.sliced(st.ends[1], 3)));
    port.next = st.bytes.sliced(st.ends[1] + 3);
    const TickResult r = c.tick(&port, h);
    QVERIFY(r.joined);
    QCOMPARE(r.value, st.weights[2]);
}

QTEST_GUILESS_MAIN(TestIndicators)
#include "test_indicators.moc"
