// The pure core of the scale link: conversion, extraction, the reading cycle
// and its silence rule, line settings, the port map, escapes, layout, store.
#include "common/numeric.h"
#include "common/typedweight.h"
#include "scale/displaylayout.h"
#include "scale/extraction.h"
#include "scale/propertybag.h"
#include "scale/readingcycle.h"
#include "scale/serialline.h"
#include "scale/stability.h"
#include "scale/textescape.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cfloat>
#include <cmath>
#include <deque>
#include <limits>

using namespace wb;
using namespace wb::scale;

namespace {

// Hands out one queued read per tick.
class QueuePort : public LinePort {
public:
    // Tests flip this in mid-run. With false, the cycle leaves the queue alone and works again on
    // its last text, which closedPortReprocessesLastText checks by queueing a read that must not
    // show up.
    bool open = true;
    std::deque<QByteArray> reads;
    bool isOpen() const override { return open; }
    // An empty queue gives empty bytes, which the cycle counts as a silent tick. Tests can
    // therefore run past the end of their reads to produce silence, or queue an empty read to
    // place a silent tick between two others.
    QByteArray take() override {
        if (reads.empty()) return {};
        // Copied before the pop, because front() returns a reference that pop_front() would leave
        // dangling.
        QByteArray r = reads.front();
        reads.pop_front();
        return r;
    }
};

// Records what the cycle shows, like the display would hold it.
class RecordingHost : public CycleHost {
public:
    double number = -999;  // "unchanged" marker
    // Starts as the unit the cycle shows by default, so a normal first frame logs no suffix
    // change. A test that wants to see the unit come back sets this to "Dc" first, and eventOrder
    // uses the unit "t" instead.
    QString suffix = QStringLiteral("kg");
    // One entry per call, in call order and with the value formatted in. Tests compare whole lists
    // or count exact strings, so changing a wording here breaks them.
    QStringList events;
    // Runs inside getdata with the cycle's own text by reference, so a test can replace the text
    // before the weight is cut from it.
    std::function<void(QString&)> onGetdata;
    // Left unset, a yield answers true and the tick goes on. Returning false makes the cycle
    // abandon the tick.
    std::function<bool()> onYield;
    void getdata(QString& t) override {
        events << QStringLiteral("Getdata");
        if (onGetdata) onGetdata(t);
    }
    void getWeight(double v) override { events << QStringLiteral("GetWeight %1").arg(v); }
    void showNumber(double v) override {
        events << QStringLiteral("Number %1").arg(v);
        number = v;
    }
    // Only a change is logged, so the comparison must come before the assignment. Repeating the
    // suffix already shown leaves no trace in events.
    void showSuffix(const QString& s) override {
        if (s != suffix) events << QStringLiteral("Suffix %1").arg(s);
        suffix = s;
    }
    bool yieldToUi() override { return onYield ? onYield() : true; }
};

// Turns the letters CR and LF into the real control characters, so "=  1250CR" becomes the marker,
// two blanks, 1250 and a carriage return. The replacement hits those letters wherever they stand,
// so test frames must not contain them as ordinary text.
QByteArray crlf(const char* s) { return QByteArray(s).replace("CR", "\r").replace("LF", "\n"); }

}  // namespace

// Qt Test calls a slot once for each row that the slot of the same name with _data added has put
// in its table. The class has no fields: each test builds its own cycle, port and host, so no
// silence count or carried text leaks from one test or row into the next.
class TestScaleCore : public QObject {
    Q_OBJECT
private slots:
    void numericValue_data();
    void numericValue();
    void numericValueHugeInputs();
    void typedWeights_data();
    void typedWeights();
    void decimalSums_data();
    void decimalSums();
    void shortestNumberForms_data();
    void shortestNumberForms();
    void workedExamples_data();
    void workedExamples();
    void extractionEdges_data();
    void extractionEdges();
    void framesCutShort_data();
    void framesCutShort();
    void silenceLimit_data();
    void silenceLimit();
    void silenceWrapsAt30000();
    void textResetsSilenceAndRestoresUnit();
    void noMarkersStillRaisesGetdata();
    void listenerRewritesText();
    void closedPortReprocessesLastText();
    void eventOrder();
    void overflowingWeightKeepsCycleGoing();
    void reentrantTickIsSkipped();
    void abandonedTickStops();
    void lineSettings_data();
    void lineSettings();
    void portMap();
    void escapes_data();
    void escapes();
    void layout();
    void propertyBag();
    void stability_data();
    void stability();
    void frameMarks_data();
    void frameMarks();
    void unfinishedFrames_data();
    void unfinishedFrames();
    void joinedReads_data();
    void joinedReads();
    void joiningKeepsTheRules();
    void carryBoundedOnGarbage();
    void weightAge();
};

// Rows for the lenient number reader used on scale frames. It reads the longest usable start of
// the text and ignores the rest, so malformed text gives 0 or a partial number and not an error.
// Overflow is the one condition reported apart, and those rows expect the value 0 with the flag
// set.
void TestScaleCore::numericValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("overflow");
    auto row = [](const char* name, const QString& t, double v, bool o = false) {
        QTest::newRow(name) << t << v << o;
    };
    row("plain", "12500", 12500);
    row("leading zeros", "012500", 12500);
    row("blanks inside", "1 2 3", 123);
    row("blanks around sign", "  -  12", -12);
    row("tabs and line feeds", "\t\n 1\n2", 12);
    // A carriage return ends the number while tabs and line feeds are skipped like blanks. Here it
    // comes before the first digit, so nothing has been read and the result is 0.
    row("carriage return stops", "\r12", 0);
    row("nbsp is not a blank", QStringLiteral("\u00a012"), 0);
    row("signed weight", "-000040", -40);
    row("two blanks then -12.5", "  -12.5", -12.5);
    row("plus", "+012500", 12500);
    row("comma stops", "12,5", 12);
    row("second point stops", "1.2.3", 1.2);
    row("leading point", ".5", 0.5);
    row("signed leading point", "-.5", -0.5);
    row("trailing point", "5.", 5);
    row("point alone", ".", 0);
    row("sign alone", "+", 0);
    row("two signs", "+-5", 0);
    row("double minus", "--5", 0);
    row("empty", "", 0);
    row("letters", "abcdef", 0);
    row("unit after", "12500kg", 12500);
    row("exponent E", "12E3", 12000);
    row("exponent e", "12e3", 12000);
    row("exponent D", "12D3", 12000);
    row("exponent d", "12d3", 12000);
    row("exponent signed", "1.5e-1", 0.15);
    row("exponent plus", "1E+2", 100);
    // Blanks are skipped inside the exponent too: 1, e, 1, 0 reads as 1e10.
    row("exponent with blanks", "1 e 1 0", 1e10);
    row("E without digits", "1E", 1);
    row("E and sign without digits", "1E+", 1);
    // The exponent takes whole digits only, so reading ends at the point and 1e5 gives 100000.
    row("exponent stops at point", "1e5.5", 100000);
    row("exponent before digits", "E5", 0);
    row("hex", "&HFF", 255);
    row("hex lower", "&hff", 255);
    // Blanks may stand between the ampersand, the radix letter and the digits: 1 * 16 + 15 = 31.
    row("hex with blanks", "& H 1 F", 31);
    row("hex stops", "&H1F.5", 31);
    row("hex without digits", "&H", 0);
    row("hex bad digit", "&HG", 0);
    row("octal", "&O17", 15);
    row("octal lower", "&o17", 15);
    // 8 is no octal digit, so reading ends before it with 1 * 8 + 7 = 15.
    row("octal stops at 8", "&O178", 15);
    row("octal bad digit", "&O8", 0);
    row("ampersand alone", "&", 0);
    row("other radix", "&X1", 0);
    // A plain comparison cannot catch a wrong sign here, since -0.0 equals 0.0. The signbit check
    // in numericValue does that.
    row("negative zero", "-0", 0);
    // Frames are read with ASCII digits only. The parser for typed weights does accept these
    // digits, so the two must not be merged.
    row("arabic-indic digits", QStringLiteral("\u0661\u0662"), 0);
    row("largest double", "1.7976931348623157e308", DBL_MAX);
    row("beyond a double", "1.8e308", 0, true);
    row("huge exponent", "1e400", 0, true);
    row("huge negative", "-1e400", 0, true);
    // Too small for a double is read as zero and is not an overflow; only results that are too
    // large raise the flag.
    row("tiny reads as zero", "1e-400", 0);
    // A zero mantissa stays zero whatever the exponent, so a huge exponent alone must not decide
    // that the number overflows.
    row("zero with huge exponent", "0e99999999999999999999", 0);
    row("exponent of twenty digits", "1e99999999999999999999", 0, true);
    row("negative exponent of twenty digits", "1e-99999999999999999999", 0);
    // The 1 stands at the 400th decimal place, so its value is 1e-400, and the exponent 400 brings
    // it back to 1. Neither the mantissa nor the exponent may be judged out of range without the
    // other.
    row("many fraction zeros then exponent", "0." + QString(399, u'0') + "1e400", 1);
    row("400 nines", QString(400, u'9'), 0, true);
    // 300 hex digits are 1200 bits, beyond the 1024 that a double's range allows, so the radix
    // forms need the overflow check as well.
    row("hex beyond a double", "&H" + QString(300, u'F'), 0, true);
}

void TestScaleCore::numericValue() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, overflow);
    // Starts as the opposite of the expected flag, so the test fails if numericValue leaves the
    // flag unwritten, in either direction.
    bool o = !overflow;
    const double v = wb::numericValue(text, &o);
    QCOMPARE(v, value);
    QCOMPARE(o, overflow);
    QVERIFY(!std::signbit(v) || v < 0);  // never a negative zero
    // The single-byte form reads the same where the text is Latin-1.
    bool isLatin1 = true;
    // The limit is ASCII, so rows with a no-break space or Arabic-Indic digits skip the byte
    // comparison and are checked in their QString form only.
    for (QChar c : text) isLatin1 = isLatin1 && c.unicode() < 0x80;
    if (isLatin1) {
        const QByteArray b = text.toLatin1();
        // The length is passed explicitly because a string_view need not end in a NUL. This call
        // also leaves out the flag, which shows that the overflow argument is optional.
        QCOMPARE(wb::numericValue(std::string_view(b.constData(), size_t(b.size()))), value);
    }
}

// Sizes of a million characters show up code that copies onto the stack, recurses or lets an
// exponent counter wrap. One flag is reused throughout: it goes true, true, false, false, so the
// test also proves that a call clears an overflow left by an earlier one.
void TestScaleCore::numericValueHugeInputs() {
    // Neither a long text nor a long exponent may crash or hang.
    const QString digits(1'000'000, u'7');
    bool o = false;
    QCOMPARE(wb::numericValue(digits, &o), 0.0);
    QVERIFY(o);
    const QString exponent = "1e" + QString(1'000'000, u'9');
    // A million nines do not fit an integer type, so the exponent has to be capped while it is
    // read and still come out as overflow.
    QCOMPARE(wb::numericValue(exponent, &o), 0.0);
    QVERIFY(o);
    const QString blanks = QString(1'000'000, u' ') + "42";
    QCOMPARE(wb::numericValue(blanks, &o), 42.0);
    QVERIFY(!o);
    // A denormal is a value, not an overflow.
    const double tiny = wb::numericValue("4.9e-324", &o);
    // 4.9e-324 is the smallest positive double. It must survive as a nonzero value, unlike 1e-400
    // in the rows above, which reads as zero.
    QVERIFY(tiny > 0 && !o);
    // Embedded NUL stops the number.
    QCOMPARE(wb::numericValue(std::string_view("12\0 3", 5)), 12.0);
}

// A weight an operator types: a plain non-negative decimal number or nothing
// (the scale's frames keep numericValue above).
void TestScaleCore::typedWeights_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("maximum");
    // Held as int so that the enum needs no metatype registration to pass through the QtTest
    // table.
    QTest::addColumn<int>("fault");  // TypedWeightFault
    QTest::addColumn<double>("value");
    const int ok = int(TypedWeightFault::None), bad = int(TypedWeightFault::NotANumber),
              big = int(TypedWeightFault::TooLarge);
    // The default maximum of 9999999 is what scaleMaximum(7) returns. The value of a failing row
    // stays at 0 and is not compared, because the parser then returns nothing.
    auto row = [](const char* name, const QString& t, int f, double v = 0, double max = 9999999) {
        QTest::newRow(name) << t << max << f << v;
    };
    row("plain", "12500", ok, 12500);
    row("leading zeros", "0012500", ok, 12500);
    row("blanks around (the scale's own text)", " 12500 ", ok, 12500);
    row("fraction", "12.5", ok, 12.5);
    row("three decimals", "12.345", ok, 12.345);
    // Three decimals are the limit. A fourth makes the text invalid; it is not rounded to 12.346.
    row("four decimals", "12.3456", bad);
    row("leading point", ".5", ok, 0.5);
    row("trailing point", "12.", ok, 12);
    row("point alone", ".", bad);
    row("arabic decimal separator", QStringLiteral("12\u066B5"), ok, 12.5);
    row("arabic-indic digits", QStringLiteral("\u0661\u0662\u0665\u0660\u0660"), ok, 12500);
    row("extended arabic-indic digits", QStringLiteral("\u06F1\u06F2\u06F5\u06F0\u06F0"), ok, 12500);
    row("mixed digits", QStringLiteral("12\u066500"), ok, 12500);
    // An empty field is a valid weight of 0, not a fault. Callers that need a weight to be present
    // have to test for that themselves.
    row("empty", "", ok, 0);
    row("blanks only", "   ", ok, 0);
    row("zero", "0", ok, 0);
    row("zero point zero", "0.0", ok, 0);
    row("comma grouping", "12,500", bad);
    row("arabic thousands separator", QStringLiteral("12\u066C500"), bad);
    row("arabic comma", QStringLiteral("12\u060C500"), bad);
    row("blank inside", "12 500", bad);
    row("two points", "12.5.1", bad);
    row("point and arabic separator", QStringLiteral("1.2\u066B5"), bad);
    row("minus", "-5000", bad);
    row("plus", "+5000", bad);
    row("negative zero", "-0", bad);
    // Exponents, radix prefixes and signs, which numericValue accepts in frames, are refused here,
    // so a slip of the keyboard cannot turn into a huge or negative weight.
    row("exponent", "1e308", bad);
    row("exponent D", "12D3", bad);
    row("hex prefix", "&H7FFFFFFF", bad);
    row("octal prefix", "&O17", bad);
    row("unit after", "12500kg", bad);
    row("letters", "abc", bad);
    row("nul inside", QStringLiteral("12") + QChar(0) + QStringLiteral("500"), bad);
    row("direction mark", QStringLiteral("\u200F12500"), bad);
    // The maximum itself is allowed. The next row exceeds it by 0.001, the smallest step that
    // three decimals can express.
    row("at the maximum", "9999999", ok, 9999999);
    row("just above the maximum", "9999999.001", big);
    // Well-formed digits of whatever length are reported as too large and not as malformed, even
    // at 400 digits, where the value no longer fits a double.
    row("twenty nines", "99999999999999999999", big);
    row("four hundred digits", QString(400, u'9'), big);
    row("other maximum", "1000", big, 0, 999);
}

// Checks the fault and the returned optional together: a value is present exactly when the fault
// is None.
void TestScaleCore::typedWeights() {
    QFETCH(QString, text);
    QFETCH(double, maximum);
    QFETCH(int, fault);
    QFETCH(double, value);
    // Starts as a fault so that a successful parse must write None itself.
    TypedWeightFault f = TypedWeightFault::TooLarge;
    const std::optional<double> v = parseTypedWeight(text, maximum, &f);
    QCOMPARE(int(f), fault);
    QCOMPARE(v.has_value(), fault == int(TypedWeightFault::None));
    if (v) QCOMPARE(*v, value);
    QCOMPARE(scaleMaximum(7), 9999999.0);
    QCOMPARE(scaleMaximum(0), 999999999.0);  // unknown: nine digits
}

// Nets carry no more decimals than their weights.
void TestScaleCore::decimalSums_data() {
    QTest::addColumn<QList<double>>("terms");
    QTest::addColumn<QString>("sum");
    // Neither weight is exact in binary, and plain subtraction leaves a tail behind 0.3.
    // decimalSum keeps one decimal, as many as its terms have, and so gives a clean 0.3.
    QTest::newRow("10.4 - 10.1") << QList<double>{10.4, -10.1} << "0.3";
    QTest::newRow("25.7 - 12.4") << QList<double>{25.7, -12.4} << "13.3";
    QTest::newRow("40.78 - 12.35") << QList<double>{40.78, -12.35} << "28.43";
    // The term with the most decimals sets the precision: 30.125 has three, so 30.125 - 0.1 + 0.02
    // gives 30.045.
    QTest::newRow("mixed places") << QList<double>{30.125, -0.1, 0.02} << "30.045";
    QTest::newRow("whole kilograms") << QList<double>{37850, -12500, 9000, -4000} << "30350";
    QTest::newRow("to zero") << QList<double>{12.3, -12.3} << "0";
    QTest::newRow("negative") << QList<double>{0.1, -0.3} << "-0.2";
    QTest::newRow("0.1 + 0.2") << QList<double>{0.1, 0.2} << "0.3";
    // Terms this large cannot be counted exactly in decimal units, so the ordinary double sum is
    // returned as it is.
    QTest::newRow("beyond exact units: as added") << QList<double>{1e300, 1e300} << "2e+300";
}

void TestScaleCore::decimalSums() {
    QFETCH(QList<double>, terms);
    QFETCH(QString, sum);
    double s = 0;
    // The terms are passed as a braced list, whose length is fixed in the source, so each
    // supported row length needs a case. A row with another number of terms fails and does not
    // pass unnoticed.
    switch (terms.size()) {
    case 2: s = decimalSum({terms[0], terms[1]}); break;
    case 3: s = decimalSum({terms[0], terms[1], terms[2]}); break;
    case 4: s = decimalSum({terms[0], terms[1], terms[2], terms[3]}); break;
    default: QFAIL("two to four terms");
    }
    QCOMPARE(shortestNumber(s), sum);
    QCOMPARE(decimalPlaces(0.1), 1);
    QCOMPARE(decimalPlaces(12500), 0);
    QCOMPARE(decimalPlaces(1e-7), 7);
    // One third has no short decimal form, so the count ends at the cap. Without a cap, a computed
    // weight would claim more places than a scale can mean.
    QCOMPARE(decimalPlaces(1.0 / 3), kMaxWeightDecimals);
}

void TestScaleCore::shortestNumberForms_data() {
    QTest::addColumn<double>("v");
    QTest::addColumn<QString>("text");     // shortest that reads back
    QTest::addColumn<QString>("general");  // 15 significant digits, as shown
    QTest::newRow("whole") << 12500.0 << "12500" << "12500";
    QTest::newRow("fraction") << 12.5 << "12.5" << "12.5";
    QTest::newRow("negative") << -40.0 << "-40" << "-40";
    QTest::newRow("negative zero") << -0.0 << "0" << "0";
    QTest::newRow("tenth") << 0.1 << "0.1" << "0.1";
    // Here the two forms differ: reading back the same double takes 16 digits, while the general
    // form stops at 15.
    QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333" << "0.333333333333333";
    QTest::newRow("largest whole below 1e15") << 999999999999999.0 << "999999999999999" << "999999999999999";
    // Both forms switch to an exponent at 1e15. The row above, one less, is the largest whole
    // number still written out in digits.
    QTest::newRow("1e15") << 1e15 << "1e+15" << "1e+15";
}

void TestScaleCore::shortestNumberForms() {
    QFETCH(double, v);
    QFETCH(QString, text);
    QFETCH(QString, general);
    QCOMPARE(shortestNumber(v), text);
    QCOMPARE(generalNumber(v), general);
}

// The worked examples: received text, markers, digit count; what is cut and
// what the display then holds.
void TestScaleCore::workedExamples_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("digiLen");
    QTest::addColumn<bool>("extracted");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<double>("value");
    // One character behind "+" is where the cut starts, and six characters are taken as they
    // stand, so the text keeps its leading zero while the value is 12500.
    QTest::newRow("1 before +") << crlf("ST,GS,+012500kgCRLF") << "+" << "" << 6 << true << "012500" << 12500.0;
    // The marker "KG" finds "kg", as case is ignored, and the six characters in front of it are
    // cut.
    QTest::newRow("2 after KG") << crlf("ST,GS,+012500kgCRLF") << "" << "KG" << 6 << true << "012500" << 12500.0;
    // The sign lies behind the marker "GS,", so the digit count must include it: 7 characters give
    // "-000040". With 6 the last digit would be lost and the weight would read -4.
    QTest::newRow("3 before GS,") << crlf("ST,GS,-000040kgCRLF") << "GS," << "" << 7 << true << "-000040" << -40.0;
    QTest::newRow("4 equals") << crlf("=  1250CR") << "=" << "" << 6 << true << "  1250" << 1250.0;
    // The text ends exactly with the sixth digit. Behind a one-character marker one further
    // character is required, so nothing is cut and the display keeps its number.
    QTest::newRow("5 too short") << QByteArray("=012500") << "=" << "" << 6 << false << "" << 0.0;
    QTest::newRow("6 two frames") << crlf("+012500CRLF+012520CRLF") << "+" << "" << 6 << true << "012500" << 12500.0;
    // The incomplete first frame does no harm, because the cut counts back from "kg" and reaches
    // only into the second frame.
    QTest::newRow("7 cut frame") << crlf("0125CRLF+012500kg") << "" << "kg" << 6 << true << "012500" << 12500.0;
}

// Runs one row through a full tick and checks both the tick's result and what the host shows.
void TestScaleCore::workedExamples() {
    QFETCH(QByteArray, received);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, digiLen);
    QFETCH(bool, extracted);
    QFETCH(QString, cut);
    QFETCH(double, value);

    ReadingCycle cycle;
    cycle.settings.beforWeight = before;
    cycle.settings.afterWeight = after;
    cycle.settings.digiLen = qint16(digiLen);
    // Starts at a nonzero count, and the suffix below starts as "Dc", so the reset and the return
    // of the unit are visible. From their normal starting values both checks would pass without
    // the cycle doing anything.
    cycle.setSilenceCount(150);
    QueuePort port;
    port.reads.push_back(received);
    RecordingHost host;
    host.suffix = QStringLiteral("Dc");
    const TickResult r = cycle.tick(&port, host);

    QCOMPARE(cycle.inputData, QString::fromLatin1(received));
    QCOMPARE(r.extracted, extracted);
    QCOMPARE(r.weightText, cut);
    QCOMPARE(host.number, extracted ? value : -999.0);  // unchanged when nothing was cut
    // Text arrived: the counter is reset and the unit shown, either way.
    QCOMPARE(cycle.silenceCount(), qint16(0));
    QCOMPARE(host.suffix, QStringLiteral("kg"));
}

void TestScaleCore::extractionEdges_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("digiLen");
    // A separate word for "nothing cut" is needed because a digit count of 0 cuts an empty text,
    // which is a result and must not be confused with no result.
    QTest::addColumn<QString>("cut");  // "<none>" when nothing is cut
    const QString none = QStringLiteral("<none>");
    // The marker and 6 digits fill the text to its end. With a one-character marker that is one
    // too few, so the next row adds a carriage return and succeeds; markers of two or three
    // characters need no extra character.
    QTest::newRow("one-char before, exactly digiLen behind") << "+012500" << "+" << "" << 6 << none;
    QTest::newRow("one-char before, one more (CR)") << "+012500\r" << "+" << "" << 6 << "012500";
    QTest::newRow("two-char before, digiLen behind") << "GS012500" << "GS" << "" << 6 << "012500";
    QTest::newRow("three-char before cut short by the end") << "GS,01250" << "GS," << "" << 6 << none;
    QTest::newRow("three-char before, every digit there") << "GS,012500" << "GS," << "" << 6 << "012500";
    // The marker begins at the seventh character, leaving exactly 6 in front of it. In the next
    // row it begins at the sixth, so a cut would have to start before the text.
    QTest::newRow("after at digiLen+1") << "012500kg" << "" << "kg" << 6 << "012500";
    QTest::newRow("after at digiLen") << "12500kg" << "" << "kg" << 6 << none;
    QTest::newRow("marker case differs") << "ST,gs,+012500" << "GS," << "" << 7 << "+012500";
    QTest::newRow("cut as received, not lowered") << "AB=XYZabc\r\n" << "=" << "" << 6 << "XYZabc";
    // Once a leading marker is set, it alone decides. The trailing marker is not a fallback, even
    // though it would give 012500 here.
    QTest::newRow("both set: before absent, after present") << "012500kg\r\n" << "=" << "kg" << 6 << none;
    QTest::newRow("both set: before wins") << "=123456kg\r\n" << "=" << "kg" << 6 << "123456";
    QTest::newRow("no markers") << "ST,GS,+012500kg" << "" << "" << 6 << none;
    QTest::newRow("marker absent") << "ST,NT,+012500kg" << "GS," << "" << 6 << none;
    QTest::newRow("first occurrence") << "=000001\r=000002\r" << "=" << "" << 6 << "000001";
    QTest::newRow("digiLen 0 cuts an empty text") << "=1\r" << "=" << "" << 0 << "";
    QTest::newRow("negative digiLen cuts nothing") << "=123456\r" << "=" << "" << -1 << none;
    // The cut does not check for digits. Letters pass through, and numericValue later reads them
    // as 0, so a badly chosen marker shows as a weight of 0.
    QTest::newRow("six letters") << "=abcdef\r" << "=" << "" << 6 << "abcdef";
}

void TestScaleCore::extractionEdges() {
    QFETCH(QString, input);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, digiLen);
    QFETCH(QString, cut);
    const auto t = extractWeight(input, before, after, digiLen);
    QCOMPARE(t ? t->toString() : QStringLiteral("<none>"), cut);
}

// A streaming indicator's frame read before its last characters came, cut
// at every position behind the marker: only a frame holding every digit is
// taken; otherwise the previous weight stays on the display.
void TestScaleCore::framesCutShort_data() {
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("taken");
    for (const QString marker : {QStringLiteral("+"), QStringLiteral("G,"), QStringLiteral("GS,")}) {
        const QString whole = QStringLiteral("ST,%1%2kg\r\n").arg(marker, QStringLiteral("0014288"));
        // "ST," is 3 characters, so the digits start at 4 for "+" and at 6 for "GS,".
        const qsizetype start = 3 + marker.size();  // the first digit
        // Runs from no digit at all up to the whole frame. With "GS," the frame is taken from 6 +
        // 7 = 13 characters on; with "+" it takes 4 + 7 + 1 = 12, one more than the digits need.
        for (qsizetype n = start; n <= whole.size(); ++n) {
            // Behind a one-character marker the length test wants one more.
            const bool taken = n >= start + 7 + (marker.size() == 1 ? 1 : 0);
            QTest::addRow("%s cut to %d", qPrintable(marker), int(n)) << marker << whole.left(n) << taken;
        }
    }
}

// Tests the cut alone first, then the same frame in a running cycle, where a refused frame must
// leave the earlier weight in place.
void TestScaleCore::framesCutShort() {
    QFETCH(QString, marker);
    QFETCH(QString, frame);
    QFETCH(bool, taken);
    const auto cut = extractWeight(frame, marker, QString(), 7);
    QCOMPARE(cut.has_value(), taken);
    if (cut) QCOMPARE(cut->toString(), QStringLiteral("0014288"));

    ReadingCycle cycle;
    cycle.settings.beforWeight = marker;
    cycle.settings.digiLen = 7;
    QueuePort port;
    // A complete frame comes first and puts 9999 on the display, so a refused second frame can be
    // told from one that wrote 0 or a shortened number.
    port.reads.push_back(QStringLiteral("ST,%1%2kg\r\n").arg(marker, QStringLiteral("0009999")).toLatin1());
    port.reads.push_back(frame.toLatin1());
    RecordingHost host;
    cycle.tick(&port, host);
    QCOMPARE(host.number, 9999.0);
    cycle.tick(&port, host);
    QCOMPARE(host.number, taken ? 14288.0 : 9999.0);
}

void TestScaleCore::silenceLimit_data() {
    QTest::addColumn<int>("timeOut");
    QTest::addColumn<int>("firstDcTick");
    // The limit is TimeOut times 20 ticks and must be exceeded: 10 * 20 = 200 silent ticks change
    // nothing, and the 201st shows "Dc". In the same way 1 gives tick 21 and 0 gives tick 1.
    QTest::newRow("default 10") << 10 << 201;
    QTest::newRow("0: first silent tick") << 0 << 1;
    QTest::newRow("1") << 1 << 21;
    QTest::newRow("negative acts at once") << -5 << 1;
}

// Ticks an empty port up to the last tick before the limit, checking that nothing changes, then
// checks the tick on which "Dc" appears.
void TestScaleCore::silenceLimit() {
    QFETCH(int, timeOut);
    QFETCH(int, firstDcTick);
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("GS,");
    cycle.settings.timeOut = qint16(timeOut);
    QueuePort port;
    RecordingHost host;
    // A weight is on show beforehand, so the test proves that "Dc" also clears the number to 0.
    host.number = 12500;
    for (int k = 1; k < firstDcTick; ++k) {
        QCOMPARE(cycle.tick(&port, host).suffix, TickResult::Suffix::Unchanged);
        QCOMPARE(host.suffix, QStringLiteral("kg"));
    }
    const TickResult r = cycle.tick(&port, host);
    QCOMPARE(r.suffix, TickResult::Suffix::Dc);
    QCOMPARE(host.suffix, QStringLiteral("Dc"));
    QCOMPARE(host.number, 0.0);
    // Applied again on every further silent tick.
    host.number = 5;
    QCOMPARE(cycle.tick(&port, host).suffix, TickResult::Suffix::Dc);
    QCOMPARE(host.number, 0.0);
}

// The silence counter goes back to 0 on reaching 30000. That one tick is reported like arriving
// text and shows the unit again, after which the full limit has to pass once more before "Dc"
// returns.
void TestScaleCore::silenceWrapsAt30000() {
    ReadingCycle cycle;
    QueuePort port;
    RecordingHost host;
    for (int k = 1; k < 30000; ++k) cycle.tick(&port, host);
    QCOMPARE(cycle.silenceCount(), qint16(29999));
    QCOMPARE(host.suffix, QStringLiteral("Dc"));
    // The 30000th silent tick puts the unit back once; the number stays 0.
    QCOMPARE(cycle.tick(&port, host).suffix, TickResult::Suffix::Unit);
    QCOMPARE(cycle.silenceCount(), qint16(0));
    QCOMPARE(host.suffix, QStringLiteral("kg"));
    QCOMPARE(host.number, 0.0);
    // The count restarts from 0, so 200 further silent ticks are quiet and the next one shows
    // "Dc", just as after a fresh start.
    for (int k = 1; k <= 200; ++k) QCOMPARE(cycle.tick(&port, host).suffix, TickResult::Suffix::Unchanged);
    QCOMPARE(cycle.tick(&port, host).suffix, TickResult::Suffix::Dc);

    // With TimeOut 1500 or more "Dc" never shows: the wrap comes first.
    ReadingCycle quiet;
    quiet.settings.timeOut = 1500;
    RecordingHost h2;
    // 1500 * 20 = 30000, a count that would have to be exceeded but wraps to 0 on being reached.
    // 60001 ticks cover two wraps.
    for (int k = 0; k < 60001; ++k) QVERIFY(quiet.tick(&port, h2).suffix != TickResult::Suffix::Dc);
}

void TestScaleCore::textResetsSilenceAndRestoresUnit() {
    ReadingCycle cycle;
    // With a limit of 0 the first silent tick already shows "Dc", which saves running 201 ticks to
    // get there.
    cycle.settings.timeOut = 0;
    QueuePort port;
    RecordingHost host;
    cycle.tick(&port, host);
    QCOMPARE(host.suffix, QStringLiteral("Dc"));
    // The text holds no weight and no markers are set. Silence means that nothing arrived, not
    // that nothing could be read, so this still resets the count.
    port.reads.push_back("no weight in here");
    QCOMPARE(cycle.tick(&port, host).suffix, TickResult::Suffix::Unit);
    QCOMPARE(host.suffix, QStringLiteral("kg"));
    QCOMPARE(cycle.silenceCount(), qint16(0));
}

void TestScaleCore::noMarkersStillRaisesGetdata() {
    ReadingCycle cycle;
    QueuePort port;
    RecordingHost host;
    for (int k = 0; k < 3; ++k) port.reads.push_back("ST,GS,+012500kg\r\n");
    for (int k = 0; k < 201; ++k) cycle.tick(&port, host);
    // Getdata is raised on silent ticks as well: 3 frames and 198 empty reads make 201 calls.
    // Listeners must expect empty text.
    QCOMPARE(host.events.count(QStringLiteral("Getdata")), 201);
    QVERIFY(!host.events.join(u'|').contains(QStringLiteral("GetWeight")));
    // Three frames, then 198 silent ticks: not yet; three more reach 201.
    QCOMPARE(host.suffix, QStringLiteral("kg"));
    for (int k = 0; k < 3; ++k) cycle.tick(&port, host);
    QCOMPARE(host.suffix, QStringLiteral("Dc"));
}

void TestScaleCore::listenerRewritesText() {
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("=");
    QueuePort port;
    port.reads.push_back("=000001\r");
    RecordingHost host;
    // The listener runs before the cut, so its text replaces the one received: the weight is 777
    // and not 1, and inputData keeps the replaced text.
    host.onGetdata = [](QString& t) { t = QStringLiteral("=000777\r"); };
    const TickResult r = cycle.tick(&port, host);
    QCOMPARE(r.value, 777.0);
    QCOMPARE(cycle.inputData, QStringLiteral("=000777\r"));
}

void TestScaleCore::closedPortReprocessesLastText() {
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("=");
    QueuePort port;
    port.reads.push_back("=000123\r");
    RecordingHost host;
    cycle.tick(&port, host);
    // From here the cycle has no new input and works on the text of the previous tick again and
    // again.
    port.open = false;
    port.reads.push_back("=999999\r");  // never read while closed
    // 300 ticks are well past the limit of 200. The repeated text is not empty, so it counts as
    // text, the silence count does not run and the unit stays.
    for (int k = 0; k < 300; ++k) {
        const TickResult r = cycle.tick(&port, host);
        QVERIFY(!r.read);
        QCOMPARE(r.value, 123.0);
    }
    QCOMPARE(host.suffix, QStringLiteral("kg"));

    // Reading enabled without a port: "" over and over, so "Dc" after 201.
    ReadingCycle idle;
    RecordingHost h2;
    // A null port is a valid argument and acts like a closed one. The last text is still empty
    // here, so these ticks count as silence.
    for (int k = 1; k <= 200; ++k) idle.tick(nullptr, h2);
    QCOMPARE(h2.suffix, QStringLiteral("kg"));
    idle.tick(nullptr, h2);
    QCOMPARE(h2.suffix, QStringLiteral("Dc"));
}

void TestScaleCore::eventOrder() {
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("GS,");
    cycle.settings.digiLen = 7;
    // Differs from the host's starting "kg", so showing the unit leaves an event whose place in
    // the order can be checked.
    cycle.settings.weightUnit = QStringLiteral("t");
    QueuePort port;
    port.reads.push_back("ST,GS,-000040kg\r\n");
    RecordingHost host;
    cycle.tick(&port, host);
    // Listeners get the text first, then the weight, before the display changes. The unit comes
    // last, after the number it belongs to.
    QCOMPARE(host.events, (QStringList{"Getdata", "GetWeight -40", "Number -40", "Suffix t"}));
}

void TestScaleCore::overflowingWeightKeepsCycleGoing() {
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("=");
    cycle.settings.digiLen = 6;
    QueuePort port;
    // The six characters "1e9999" pass as a cut, but their value exceeds a double. The tick
    // reports overflow with the value 0, and the next frame has to be read as usual.
    port.reads.push_back("=1e9999\r");
    port.reads.push_back("=000042\r");
    RecordingHost host;
    TickResult r = cycle.tick(&port, host);
    QVERIFY(r.extracted && r.overflow);
    QCOMPARE(r.value, 0.0);
    r = cycle.tick(&port, host);
    QCOMPARE(r.value, 42.0);
}

void TestScaleCore::reentrantTickIsSkipped() {
    ReadingCycle cycle;
    // The tick yields to the host this many times before it reads, which gives the test three
    // chances to call tick again from inside.
    cycle.settings.waitBuffer = 3;
    QueuePort port;
    port.reads.push_back("=000001\r");
    RecordingHost host;
    QList<TickResult::Status> nested;
    // Stands for a timer firing while the outer tick still waits. The inner call must return
    // Skipped without touching the port; otherwise it would take the queued read away from the
    // outer tick.
    host.onYield = [&] {
        nested << cycle.tick(&port, host).status;
        return true;
    };
    const TickResult r = cycle.tick(&port, host);
    QCOMPARE(r.status, TickResult::Status::Ran);
    QCOMPARE(nested, (QList<TickResult::Status>(3, TickResult::Status::Skipped)));
    QCOMPARE(host.events.count(QStringLiteral("Getdata")), 1);
    // The guard has to be released at the end, or later ticks would be skipped as well.
    QVERIFY(!cycle.busy());
}

void TestScaleCore::abandonedTickStops() {
    ReadingCycle cycle;
    cycle.settings.waitBuffer = 2;
    QueuePort port;
    port.reads.push_back("x");
    RecordingHost host;
    // The first yield already says stop. The tick then ends before it reads or raises an event, so
    // the queued bytes are still there for a later tick.
    host.onYield = [] { return false; };
    QCOMPARE(cycle.tick(&port, host).status, TickResult::Status::Abandoned);
    QVERIFY(host.events.isEmpty());
    QCOMPARE(port.reads.size(), size_t(1));
}

// The text is baud rate, parity letter, data bits and stop bits, with the letter in either case.
// For refused rows the last four columns are fillers that are not compared.
void TestScaleCore::lineSettings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::newRow("default") << "9600,n,8,1" << true << 9600 << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
    QTest::newRow("even 7 2") << "4800,E,7,2" << true << 4800 << int(QSerialPort::EvenParity) << 7 << int(QSerialPort::TwoStop);
    QTest::newRow("odd") << "19200,o,8,1" << true << 19200 << int(QSerialPort::OddParity) << 8 << int(QSerialPort::OneStop);
    QTest::newRow("mark 5 1.5") << "1200,m,5,1.5" << true << 1200 << int(QSerialPort::MarkParity) << 5 << int(QSerialPort::OneAndHalfStop);
    QTest::newRow("space 6") << "2400,s,6,1" << true << 2400 << int(QSerialPort::SpaceParity) << 6 << int(QSerialPort::OneStop);
    QTest::newRow("blanks around fields") << " 9600 , n , 8 , 1 " << true << 9600 << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
    QTest::newRow("bad parity") << "9600,x,8,1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("data bits 9") << "9600,n,9,1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("data bits 4") << "9600,n,4,1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("stop bits 3") << "9600,n,8,3" << false << 0 << 0 << 0 << 0;
    QTest::newRow("zero baud") << "0,n,8,1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("negative baud") << "-9600,n,8,1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("letters for baud") << "fast,n,8,1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("three fields") << "9600,n,8" << false << 0 << 0 << 0 << 0;
    QTest::newRow("five fields") << "9600,n,8,1,x" << false << 0 << 0 << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
}

void TestScaleCore::lineSettings() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const auto s = parseLineSettings(text);
    QCOMPARE(s.has_value(), ok);
    if (!ok) {
        SerialLine line;
        // Where parseLineSettings returns nothing, the setter throws, and it must do so before
        // changing anything: the line still has its default settings afterwards.
        QVERIFY_THROWS_EXCEPTION(std::exception, line.setSettings(text));
        QCOMPARE(line.settings(), SerialLine::kDefaultSettings);
        return;
    }
    QTEST(int(s->baud), "baud");
    QTEST(int(s->parity), "parity");
    QTEST(int(s->dataBits), "dataBits");
    QTEST(int(s->stopBits), "stopBits");
}

void TestScaleCore::portMap() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Only port 3 is mapped, and an unrelated group stands in front, so the lookup has to use the
    // Ports group.
    f.write("[provider]\nconstring=x\n[Ports]\n3=/tmp/scale-link\n");
    f.close();
    QCOMPARE(devicePathForPort(3, ini), QStringLiteral("/tmp/scale-link"));
    // A port without an entry falls back to the serial device numbered one lower, so port 1 is
    // ttyS0. A missing map file has the same effect, as the next check shows with port 2 and
    // ttyS1.
    QCOMPARE(devicePathForPort(1, ini), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(devicePathForPort(2, dir.filePath(QStringLiteral("missing.ini"))), QStringLiteral("/dev/ttyS1"));

    SerialLine line;
    line.setPortMapFile(ini);
    line.setCommPort(3);
    QCOMPARE(line.devicePath(), QStringLiteral("/tmp/scale-link"));
    // Port numbers start at 1. A refused number throws and leaves the port set before in place,
    // here 3.
    QVERIFY_THROWS_EXCEPTION(std::exception, line.setCommPort(0));
    QCOMPARE(line.commPort(), qint16(3));
    QVERIFY_THROWS_EXCEPTION(std::exception, line.setInputLen(-1));
}

void TestScaleCore::escapes_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("frame") << QByteArray("ST,GS,+012500kg\r\n") << "ST,GS,+012500kg\\r\\n";
    // The literal is split because a hex escape in C++ takes as many hex digits as follow.
    // Unsplit, the A would become part of the character code; the C in the high byte row needs the
    // same care.
    QTest::newRow("stx and tab") << QByteArray("\x02" "A\tB") << "\\x02A\\tB";
    QTest::newRow("backslash") << QByteArray("a\\b") << "a\\\\b";
    QTest::newRow("high byte") << QByteArray("\xb0" "C") << "\\xB0C";
    // The length is given because the bytes would otherwise end at the NUL.
    QTest::newRow("nul") << QByteArray("a\0b", 3) << "a\\x00b";
    QTest::newRow("empty") << QByteArray() << "";
}

// Checks both directions, so escaping followed by unescaping must give back the same bytes.
// Reading is more lenient than writing: an unknown escape such as \q, or \x with a single digit,
// stays in the text with its backslash.
void TestScaleCore::escapes() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, escaped);
    QCOMPARE(escapeText(QString::fromLatin1(raw)), escaped);
    QCOMPARE(unescapeText(escaped), raw);
    // Lower-case hex and unknown escapes are read too.
    QCOMPARE(unescapeText(QStringLiteral("\\xb0\\q\\x4")), QByteArray("\xb0\\q\\x4"));
}

void TestScaleCore::layout() {
    // At 1440 dpi a twip is a pixel, so the margins show as given.
    const DisplayGeometry g = layoutDisplay(QSize(1000, 400), QSize(700, 400), 1440);
    QCOMPARE(g.picture1, QRect(0, 0, 1210, 550));
    QCOMPARE(g.picture2, QRect(30, 30, 1085, 430));
    QCOMPARE(g.lblBack, QRect(0, -60, 1000, 400));
    // The narrower label is aligned to the right edge of the wider one: 1000 - 700 = 300.
    QCOMPARE(g.lblGross, QRect(300, -60, 700, 400));
    QCOMPARE(g.lblGross.right(), g.lblBack.right());
    QCOMPARE(g.control, QSize(1210, 550));
    // At 96 dpi: 15 twips a pixel.
    const DisplayGeometry s = layoutDisplay(QSize(100, 30), QSize(40, 30), 96);
    // The fixed margins shrink by 1440 / 96 = 15. The width margin of 210 becomes 14, giving 100 +
    // 14 = 114, and the height margin of 150 becomes 10, giving 30 + 10 = 40.
    QCOMPARE(s.picture1, QRect(0, 0, 114, 40));
    // The width margin of 85 twips is 5.67 pixels and comes out as 6, so results are rounded and
    // not cut off: 100 + 6 = 106.
    QCOMPARE(s.picture2, QRect(2, 2, 106, 32));
    QCOMPARE(s.lblBack.topLeft(), QPoint(0, -4));
}

void TestScaleCore::propertyBag() {
    MemoryPropertyBag bag;
    // The third argument is the default. A value equal to it is not stored, so a later read
    // returns whatever default the reader passes, here 9 and not 5.
    bag.write(QStringLiteral("A"), 5, 5);
    bag.write(QStringLiteral("B"), 6, 5);
    // Without a default the value is stored.
    bag.write(QStringLiteral("C"), QStringLiteral("x"));
    bag.write(QStringLiteral("D"), QString(), QString());
    QCOMPARE(bag.keys(), (QStringList{"B", "C"}));
    QCOMPARE(bag.read(QStringLiteral("A"), 9).toInt(), 9);
    QCOMPARE(bag.read(QStringLiteral("B"), 9).toInt(), 6);

    QTemporaryDir dir;
    {
        // The inner block closes the first QSettings, which writes the file, before a second one
        // reads it. This tests the stored form and not values still held in memory.
        QSettings s(dir.filePath(QStringLiteral("form.ini")), QSettings::IniFormat);
        SettingsPropertyBag sb(s, QStringLiteral("MyComm1"));
        sb.write(QStringLiteral("Interval"), 1, 0);
        sb.write(QStringLiteral("TimeOut"), 10, 10);
    }
    QSettings s(dir.filePath(QStringLiteral("form.ini")), QSettings::IniFormat);
    SettingsPropertyBag sb(s, QStringLiteral("MyComm1"));
    QCOMPARE(sb.read(QStringLiteral("Interval"), 0).toInt(), 1);
    QCOMPARE(sb.read(QStringLiteral("TimeOut"), 10).toInt(), 10);
    // Reading TimeOut gives 10 whether or not it was stored, since 10 is also the default passed.
    // Only looking for the key shows that it was left out.
    QVERIFY(!s.contains(QStringLiteral("MyComm1/TimeOut")));
}

// Each step "ms|read|state|taken": the clock, what the tick reads (CR/LF
// spelt out, empty for nothing), then the state after the tick (S stable,
// M motion, U unknown) and whether that tick's weight may be taken (1/0/-
// for no weight).
void TestScaleCore::stability_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("steps");
    const QString st = QStringLiteral("ST,GS,+012500kgCRLF"), us = QStringLiteral("US,GS,+012600kgCRLF");
    QTest::newRow("marks say for themselves, whatever the time")
        << "GS," << QStringList{"0|" + st + "|S|1", "10|" + us + "|M|0", "20|" + st + "|S|1", "30|" + st + "|S|1"};
    QTest::newRow("overload is never stable") << "GS," << QStringList{"0|OL,GS,+999999kgCRLF|M|0"};
    // The read starts with the tail of another frame, so the mark has to be looked for on the
    // weight's own line. The second read carries the opposite mark, to show that the first one
    // does not stick.
    QTest::newRow("the frame's own mark, not the previous frame's")
        << "GS," << QStringList{"0|kgCRLFUS,GS,+012500kgCRLF|M|0", "10|12500kgCRLFST,GS,+012500kgCRLF|S|1"};
    // With the S lost, "T," is no mark. The state stays stable from before, but this weight is not
    // to be taken, because nothing says that it was stable.
    QTest::newRow("a frame cut from its mark keeps the state and is not taken")
        << "GS," << QStringList{"0|" + st + "|S|1", "10|T,GS,+012500kgCRLF|S|0", "20|" + st + "|S|1"};
    // The hold time is 2000 ms, counted from the first sight of the value: 1999 is still motion
    // and 2000 is stable. The change at 2100 starts it again, so the next stable moment is 4100.
    QTest::newRow("unmarked: stable once unchanged for the hold time")
        << "GS," << QStringList{"0|GS,+012500kgCRLF|M|0", "1999|GS,+012500kgCRLF|M|0", "2000|GS,+012500kgCRLF|S|1",
                                "2100|GS,+012520kgCRLF|M|0", "4099|GS,+012520kgCRLF|M|0", "4100|GS,+012520kgCRLF|S|1"};
    // The hold time is also checked on ticks without text, so the state turns stable at 2500
    // although no weight came on that tick.
    QTest::newRow("unmarked settles between frames")
        << "GS," << QStringList{"0|GS,+012500kgCRLF|M|0", "1000||M|-", "2500||S|-", "2600|GS,+012500kgCRLF|S|1"};
    // Reaching the silence limit sets the state to unknown. The unmarked weight after it starts a
    // new hold time and cannot profit from the earlier stable mark.
    QTest::newRow("silence forgets the state")
        << "GS," << QStringList{"0|" + st + "|S|1", "1||S|-", "2|SILENT|U|-", "3|GS,+012500kgCRLF|M|0"};
}

void TestScaleCore::stability() {
    QFETCH(QString, before);
    QFETCH(QStringList, steps);
    ReadingCycle cycle;
    cycle.settings.beforWeight = before;
    cycle.settings.digiLen = 7;
    cycle.settings.timeOut = 1;  // Dc after 20 silent ticks
    cycle.settings.judgeStability = true;
    qint64 now = 0;
    // Captures now by reference, so assigning now below moves the cycle's time without waiting.
    cycle.clock = [&now] { return now; };
    QueuePort port;
    RecordingHost host;
    for (const QString& step : steps) {
        const QStringList f = step.split(u'|');
        now = f[0].toLongLong();
        if (f[1] == u"SILENT") {
            for (int k = 0; k < 20; ++k) cycle.tick(&port, host);  // past the silence limit
        } else {
            // An empty field queues an empty read, which makes the tick below a silent one.
            port.reads.push_back(crlf(f[1].toLatin1().constData()));
        }
        const TickResult r = cycle.tick(&port, host);
        const QString state = r.stability == Stability::Stable ? "S" : r.stability == Stability::Motion ? "M" : "U";
        // Uses judged, the verdict on this tick's weight, and not the running state. The two
        // differ when a frame has lost its mark: the state is S, but the weight counts as 0.
        const QString taken = !r.extracted ? "-" : r.judged == Stability::Stable ? "1" : "0";
        QCOMPARE(state + u'|' + taken, f[2] + u'|' + f[3]);
        QCOMPARE(cycle.judge.state(), r.stability);
    }
    // Where the site does not ask for it, the tick judges nothing.
    ReadingCycle plain;
    plain.settings.beforWeight = before;
    plain.settings.digiLen = 7;
    port.reads.push_back(crlf("ST,GS,+012500kgCRLF"));
    const TickResult r = plain.tick(&port, host);
    QVERIFY(r.extracted);
    QCOMPARE(r.judged, Stability::Unknown);
    QCOMPARE(plain.judge.state(), Stability::Unknown);
}

void TestScaleCore::frameMarks_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("mark");
    QTest::newRow("stable") << "ST,GS,+012500kg\r\n" << "+012500" << int(FrameMark::Stable);
    QTest::newRow("in motion") << "US,+0012500 kg\r\n" << "+0012500" << int(FrameMark::Motion);
    QTest::newRow("blanks before the mark") << "  ST,GS,+012500kg" << "+012500" << int(FrameMark::Stable);
    // An STX starts a frame just as a new line does, so the stray characters before it do not hide
    // the mark.
    QTest::newRow("after STX") << "xx\x02ST,GS,+012500" << "+012500" << int(FrameMark::Stable);
    QTest::newRow("no mark") << "   12500,kg\r\n" << "12500" << int(FrameMark::None);
    QTest::newRow("S S is not a mark") << "S S     126.35 kg" << "126.35" << int(FrameMark::None);
    // The search for a mark stays on the weight's own line and must not reach back to the ST of
    // the line before.
    QTest::newRow("mark of an earlier line") << "ST,GS,+1\r\nGS,+012500" << "+012500" << int(FrameMark::None);
}

void TestScaleCore::frameMarks() {
    QFETCH(QString, input);
    QFETCH(QString, weight);
    QFETCH(int, mark);
    const QString in = QString::fromLatin1(unescapeText(input));
    // Gives frameMark the position where the weight starts. The last occurrence is used, so a row
    // must not repeat its weight text further on.
    const qsizetype at = in.lastIndexOf(weight);
    QVERIFY(at >= 0);
    QCOMPARE(int(frameMark(in, at)), mark);
}

// What the end of a read keeps for the next: "" nothing.
void TestScaleCore::unfinishedFrames_data() {
    QTest::addColumn<QString>("input");  // escaped
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("digiLen");
    QTest::addColumn<int>("decimalDigit");
    QTest::addColumn<int>("checkSum");
    QTest::addColumn<QString>("kept");  // escaped
    const QString gs = QStringLiteral("GS,"), stx = QStringLiteral("\x02"), none;
    QTest::newRow("whole frame") << "ST,GS,+012500kg\r\n" << gs << none << 7 << 0 << 0 << "";
    QTest::newRow("cut behind the marker: with its mark")
        << "500kg\r\nST,GS,+01" << gs << none << 7 << 0 << 0 << "ST,GS,+01";
    // Behind the marker stand "+01250", six characters of the seven wanted, so the frame is kept
    // from its mark on.
    QTest::newRow("last digit missing") << "ST,GS,+01250" << gs << none << 7 << 0 << 0 << "ST,GS,+01250";
    // Seven characters are there, so this read gives the weight itself. Keeping the frame as well
    // would deliver the same weight twice.
    QTest::newRow("weight whole, the rest not") << "ST,GS,+012500" << gs << none << 7 << 0 << 0 << "";
    // The final G may be the start of "GS,", so it is kept together with the mark in front of it.
    // In the next row the text ends before the marker begins, and nothing is kept.
    QTest::newRow("cut in the marker") << "500kg\r\nST,G" << gs << none << 7 << 0 << 0 << "ST,G";
    QTest::newRow("cut before the marker") << "500kg\r\nST," << gs << none << 7 << 0 << 0 << "";
    // Markers match without regard to case, so the g of "kg" might begin "GS,". Keeping one
    // character too many is harmless, as no weight can be cut from it alone.
    QTest::newRow("the marker's start in any case") << "ST,GS,+012500kg" << gs << none << 7 << 0 << 0 << "g";
    QTest::newRow("only the last of two frames")
        << "ST,GS,+012500kg\r\nST,GS,+0126" << gs << none << 7 << 0 << 0 << "ST,GS,+0126";
    // The head in front of the marker is kept so that the stability mark survives, but only up to
    // the length of a weight. These 11 characters exceed 7 and are dropped, which limits what
    // garbage can pile up.
    QTest::newRow("a head longer than a weight is left")
        << "xxxxxxxxxxxGS,+01" << gs << none << 7 << 0 << 0 << "GS,+01";
    QTest::newRow("a head holding the marker is left") << "GS,GS,+01" << gs << none << 7 << 0 << 0 << "GS,+01";
    // All 8 characters of the weight are there, but a one-character marker needs one more before
    // extractWeight accepts the frame, so it must be kept.
    QTest::newRow("one-character marker wants one more") << "ST,+0012500"
                                                         << "," << none << 8 << 0 << 0 << "ST,+0012500";
    QTest::newRow("no marker at all") << "abcdefghijklmnopqrstuvwxyz" << gs << none << 7 << 0 << 0 << "";
    // One decimal digit and two checksum characters have to follow the 7 of the weight, which
    // makes 10 behind the marker. Only 9 have come; the next row has all 10 and keeps nothing,
    // even if the checksum should be wrong.
    QTest::newRow("steps not come yet") << "\x03\x02+01250001" << stx << none << 7 << 1 << 2 << "\x02+01250001";
    QTest::newRow("steps there, whatever the sum says") << "\x02+01250001E" << stx << none << 7 << 1 << 2 << "";
    QTest::newRow("negative digit count") << "ST,GS,+01" << gs << none << -1 << 0 << 0 << "";
    QTest::newRow("after: the next weight begun")
        << "   12500,kg\r\n   12" << none << ",kg" << 8 << 0 << 0 << "\r\n   12";
    // Keeps the 8 characters of a weight and the 2 that have come of the marker, so that the "g"
    // of the next read completes both.
    QTest::newRow("after: its marker cut")
        << "   12500,kg\r\n   12600,k" << none << ",kg" << 8 << 0 << 0 << "   12600,k";
    // No marker is in sight, but these might be the characters in front of one, so the last 8 are
    // kept.
    QTest::newRow("after: at most a weight") << "abcdefghijkl" << none << ",kg" << 8 << 0 << 0 << "efghijkl";
    QTest::newRow("after: frame just ended") << "   12500,kg" << none << ",kg" << 8 << 0 << 0 << "";
    QTest::newRow("after: steps not come yet") << "xx012500kgA" << none << "kg" << 6 << 0 << 3 << "012500kgA";
}

void TestScaleCore::unfinishedFrames() {
    QFETCH(QString, input);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, digiLen);
    QFETCH(int, decimalDigit);
    QFETCH(int, checkSum);
    QFETCH(QString, kept);
    const QString in = QString::fromLatin1(unescapeText(input));
    const QString b = QString::fromLatin1(unescapeText(before));
    const qsizetype n = unfinishedFrame(in, b, after, digiLen, decimalDigit, checkSum);
    // Both sides go through escapeText, so a failure prints control characters legibly. The
    // expected text is unescaped first because some rows spell a control character out and others
    // hold it directly.
    QCOMPARE(escapeText(in.right(n)), escapeText(QString::fromLatin1(unescapeText(kept))));
    // What is kept is exactly what the weight could not yet be cut from.
    if (n > 0 && !b.isEmpty()) {
        const QString rest = in.right(n);
        const auto w = extractWeight(rest, b, after, digiLen);
        // extractWeight returns a view into rest, so rest has to outlive it. The distance between
        // the two data pointers is where the weight starts, and taking off the marker's length
        // gives the marker's position.
        QVERIFY(!w || !frameDecimals(rest, *w, w->data() - rest.data() - b.size(), decimalDigit, checkSum));
    }
}

// Reads handed to a joining cycle one per tick ("" a silent tick), and the
// weights it takes, in order.
void TestScaleCore::joinedReads_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("digiLen");
    QTest::addColumn<int>("timeOut");
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QString>("weights");
    const QString gs = QStringLiteral("GS,");
    // The 9 characters of the first read are carried. The second read completes them to 12500 and
    // then gives its own first frame, 12600, in the same tick.
    QTest::newRow("joined, then the read's own")
        << gs << "" << 7 << 10 << QStringList{"ST,GS,+01", "2500kgCRLFST,GS,+012600kgCRLF"} << "12500 12600";
    QTest::newRow("in three pieces") << gs << "" << 7 << 10 << QStringList{"ST,G", "S,+01", "2500kgCRLF"} << "12500";
    QTest::newRow("quiet ticks between the halves")
        << gs << "" << 7 << 10 << QStringList{"ST,GS,+01", "", "", "2500kgCRLF"} << "12500";
    // With a limit of 0 the empty read is already silence, which drops the carried half. The rest
    // then has no marker in front of it and gives nothing.
    QTest::newRow("silence drops the carry") << gs << "" << 7 << 0 << QStringList{"ST,GS,+01", "", "2500kgCRLF"} << "";
    // Joining would give "ST,GS,+01ST,GS,...", in which seven characters behind the first marker
    // are not a number. That must not be shown as a weight; the complete frame in the second read
    // still counts.
    QTest::newRow("bytes lost between the reads: no wrong weight")
        << gs << "" << 7 << 10 << QStringList{"ST,GS,+01", "ST,GS,+012600kgCRLF"} << "12600";
    QTest::newRow("a whole frame is not kept")
        << gs << "" << 7 << 10 << QStringList{"ST,GS,+012500kgCRLF", "ST,GS,+012600kgCRLF"} << "12500 12600";
    // A read gives its own first frame only, so 12600 is passed over as it would be without
    // joining. The unfinished third frame is still carried and becomes 12700.
    QTest::newRow("the first frame of a read, as ever")
        << gs << "" << 7 << 10 << QStringList{"ST,GS,+012500kgCRLFST,GS,+012600kgCRLFST,GS,+0127", "00kgCRLF"}
        << "12500 12700";
    QTest::newRow("after a marker") << ""
                                    << ",kg" << 8 << 10 << QStringList{"   12", "500,kgCRLF   12600,kgCRLF"}
                                    << "12500 12600";
    QTest::newRow("after a marker cut") << ""
                                        << ",kg" << 8 << 10 << QStringList{"   12500,", "kgCRLF"} << "12500";
}

void TestScaleCore::joinedReads() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, digiLen);
    QFETCH(int, timeOut);
    QFETCH(QStringList, reads);
    QFETCH(QString, weights);
    ReadingCycle cycle;
    cycle.settings.beforWeight = before;
    cycle.settings.afterWeight = after;
    cycle.settings.digiLen = qint16(digiLen);
    cycle.settings.timeOut = qint16(timeOut);
    cycle.settings.joinFrames = true;
    QueuePort port;
    RecordingHost host;
    QStringList taken;
    for (const QString& r : reads) {
        port.reads.push_back(crlf(r.toLatin1().constData()));
        const TickResult t = cycle.tick(&port, host);
        // The host's events pile up over the ticks. Skipping as many weights as were already taken
        // leaves those of this tick, which may be two when a joined frame comes before the read's
        // own.
        if (t.extracted) taken << host.events.filter(QStringLiteral("GetWeight")).mid(taken.size());
    }
    taken.replaceInStrings(QStringLiteral("GetWeight "), QString());
    QCOMPARE(taken.join(u' '), weights);
}

void TestScaleCore::joiningKeepsTheRules() {
    // Joining is off unless a site asks for it.
    QVERIFY(!CycleSettings().joinFrames);
    auto cycleOf = [](bool join) {
        auto c = std::make_unique<ReadingCycle>();
        c->settings.beforWeight = QStringLiteral("GS,");
        c->settings.digiLen = 7;
        c->settings.joinFrames = join;
        return c;
    };
    // A carry alone is not text that came: the silence rule runs as without it.
    for (const bool join : {false, true}) {
        auto c = cycleOf(join);
        QueuePort port;
        port.reads.push_back("ST,GS,+01");
        RecordingHost host;
        QCOMPARE(c->tick(&port, host).suffix, TickResult::Suffix::Unit);
        QCOMPARE(c->carried().isEmpty(), !join);
        // The carried half must not count as text. If it did, the count would be reset on each
        // tick and "Dc" would not appear after the line falls silent.
        for (int k = 1; k <= 200; ++k) QCOMPARE(c->tick(&port, host).suffix, TickResult::Suffix::Unchanged);
        QCOMPARE(c->silenceCount(), qint16(200));
        QCOMPARE(c->tick(&port, host).suffix, TickResult::Suffix::Dc);
        // The tick that shows "Dc" also drops the carry, so half a frame from before a break
        // cannot be joined to bytes that come after it.
        QVERIFY(c->carried().isEmpty());
    }
    // One tick, two weights: the joined frame's, then the read's own; the
    // joined frame keeps the mark it was sent with.
    auto c = cycleOf(true);
    c->settings.judgeStability = true;
    QueuePort port;
    port.reads.push_back("ST,GS,+01");
    port.reads.push_back("2500kg\r\nUS,GS,+012600kg\r\n");
    RecordingHost host;
    c->tick(&port, host);
    host.events.clear();
    QList<QPair<double, bool>> judged;
    // Also records the verdict that goes with each weight. A local struct cannot use the
    // function's variables, so it gets a pointer to the list.
    struct JudgedHost : RecordingHost {
        QList<QPair<double, bool>>* out;
        void judged(double v, Stability s) override { *out << qMakePair(v, s == Stability::Stable); }
    } jh;
    jh.out = &judged;
    const TickResult r = c->tick(&port, jh);
    QVERIFY(r.joined);
    // The result holds the last weight of the tick. The joined one, 12500, reaches the host
    // through its events alone.
    QCOMPARE(r.value, 12600.0);
    QCOMPARE(jh.events, (QStringList{"Getdata", "GetWeight 12500", "Number 12500", "GetWeight 12600", "Number 12600"}));
    // The joined frame came with ST and the read's own frame with US, so one tick has to give two
    // different verdicts.
    QCOMPARE(judged, (QList<QPair<double, bool>>{{12500, true}, {12600, false}}));
    QCOMPARE(c->inputData, QStringLiteral("2500kg\r\nUS,GS,+012600kg\r\n"));  // Getdata sees the read as it came
    // Turned off, nothing is kept.
    port.reads.push_back("ST,GS,+01");
    c->tick(&port, jh);
    QVERIFY(!c->carried().isEmpty());
    // Switching joining off between two reads must also discard the half already carried.
    // Otherwise it would be joined once joining is switched on again.
    c->settings.joinFrames = false;
    port.reads.push_back("2500kg\r\n");
    QVERIFY(!c->tick(&port, jh).extracted);
    QVERIFY(c->carried().isEmpty());
}

// A line sending anything at all never grows what is kept beyond the frame
// that could begin at its end.
void TestScaleCore::carryBoundedOnGarbage() {
    ReadingCycle c;
    c.settings.beforWeight = QStringLiteral("GS,");
    c.settings.digiLen = 7;
    c.settings.joinFrames = true;
    ReadingCycle after;
    after.settings.afterWeight = QStringLiteral(",kg");
    after.settings.digiLen = 8;
    after.settings.joinFrames = true;
    // Made of marker, digit, line end and unit characters, so random reads often hold parts of
    // frames and whole markers.
    const QByteArray alphabet("GgSs,+-0123456789kK\r\n x");
    QueuePort port;
    RecordingHost host;
    // A fixed seed makes the same sequence on each run, so a failure can be repeated.
    quint32 seed = 24;
    // The unsigned product wraps by definition, which the sequence relies on. The low 8 bits are
    // dropped because they repeat with short periods in a generator of this kind.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int k = 0; k < 5000; ++k) {
        QByteArray read;
        // Lengths run from 0 to 23, so silent ticks are mixed in as well.
        for (quint32 n = next() % 24; n > 0; --n) read += alphabet[int(next() % quint32(alphabet.size()))];
        port.reads.push_back(read);
        // Queued twice because both cycles take from the same port, one read per tick. They
        // therefore see the same bytes.
        port.reads.push_back(read);
        c.tick(&port, host);
        after.tick(&port, host);
        // The head (at most the marker and weight), then less than them.
        QVERIFY2(c.carried().size() < 2 * (3 + 7), qPrintable(escapeText(c.carried())));
        // At most the 8 characters of a weight and 2 of the 3 marker characters, since a complete
        // marker would have ended the frame.
        QVERIFY2(after.carried().size() <= 8 + 2, qPrintable(escapeText(after.carried())));
    }
}

// How old the last weight read from the line is, on the cycle's clock.
void TestScaleCore::weightAge() {
    ReadingCycle c;
    c.settings.beforWeight = QStringLiteral("=");
    qint64 now = 1000;
    c.clock = [&now] { return now; };
    // Before the first weight the age is the largest possible value, so a check for a maximum age
    // fails without a special case.
    QCOMPARE(c.weightAgeMs(), std::numeric_limits<qint64>::max());
    QueuePort port;
    RecordingHost host;
    port.reads.push_back("=000123\r");
    c.tick(&port, host);
    QCOMPARE(c.weightAgeMs(), qint64(0));
    // A closed port's last text shows again but is not a new reading.
    port.open = false;
    now = 1250;
    // The old weight is cut and shown again, yet the age goes on from the reading at 1000: 1250 -
    // 1000 = 250.
    QVERIFY(c.tick(&port, host).extracted);
    QCOMPARE(c.weightAgeMs(), qint64(250));
    port.open = true;
    now = 1400;
    port.reads.push_back("=0001");  // no weight in it
    c.tick(&port, host);
    // Text came, but without a weight, so the age still counts from 1000 and is 400. Only the
    // complete frame that follows sets it back to 0.
    QCOMPARE(c.weightAgeMs(), qint64(400));
    port.reads.push_back("=000124\r");
    c.tick(&port, host);
    QCOMPARE(c.weightAgeMs(), qint64(0));
}

// Supplies a main with a core application and no GUI, so the tests run without a display. The moc
// file has to be included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestScaleCore)
#include "test_scale_core.moc"
