// The weight display and the scale link control as widgets, offscreen.
#include "common/prompter.h"
#include "scale/digitext.h"
#include "scale/errors.h"
#include "scale/mycomm.h"
#include "scale/propertybag.h"
#include "scale/segmentlabel.h"
#include "scale/serialline.h"
#include "support/scriptedprompter.h"

#include <QLabel>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace wb;
using namespace wb::scale;
using wb::test::ScriptedPrompter;

namespace {
// Returns the number carried by the PropertyError that f throws, or 0 when f returns normally. A
// test that expects a refusal therefore also fails when nothing is thrown. Other exception types
// are not caught here and end up in the test runner.
int errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const PropertyError& e) {
        return e.number();
    }
    return 0;
}
// The search goes through all levels of children, so LblBack is found although it sits in Picture2
// inside Picture1. The result is null when no QLabel has that object name, so the names are part
// of what these tests depend on.
QLabel* label(QWidget* w, const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name)); }
}  // namespace

// QtTest runs each private slot as a test of its own, and a slot ending in _data supplies the rows
// for the slot it is named after. The class has no fields; the tests build their own widgets, so
// none relies on an earlier one. Messages are announced to the ScriptedPrompter before the call
// that shows them, because they are answered inside that call. Weighing cycles are run by calling
// tick() directly, so the tests do not wait for the timer.
class TestScaleWidgets : public QObject {
    Q_OBJECT
private slots:
    void displayTexts_data();
    void displayTexts();
    void outOfRangeOncePerExcursion();
    void fixedCharForms();
    void digiCountChanges();
    void displayLayoutAndFont();
    void displayChangeEvent();
    void resizeAfterEveryShow_data();
    void resizeAfterEveryShow();
    void repeatedReadingNotDrawnAgain_data();
    void repeatedReadingNotDrawnAgain();
    void displayColors();
    void displayCreditRefused();
    void displayStoreRoundTrip();

    void newControlDefaults();
    void controlStoreDefaultsNotWritten();
    void controlStoreRoundTrip();
    void storedOpenPortTicksWithPortClosed();
    void intervalAbsentMeansNoTicks();
    void tickSpacing_data();
    void tickSpacing();
    void caption_data();
    void caption();
    void weightUnitAndDigiLen();
    void refusedWrites();
    void openPortOffWhileOff();
    void openPortInDesignMode();
    void openPortMissingDevice();
    void getdataByReference();
    void reentrantTickSkipped();
    void destroyedDuringYield();
    void aboutPage();
    void rendering();
};

void TestScaleWidgets::displayTexts_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("gross");
    // Six digits give six zeros, the point, one blank and the suffix. A whole number keeps its
    // point, so 12500 reads "12500."; in 12.5 the point stands between the digits and none is
    // added at the end.
    QTest::newRow("12500") << 12500.0 << "kg" << "000000. kg" << "12500. kg";
    QTest::newRow("12.5") << 12.5 << "kg" << "000000. kg" << "12.5 kg";
    // The minus goes behind the point instead of in front of the digits, and the dim row carries
    // it too, so both texts still end in the same characters.
    QTest::newRow("-40") << -40.0 << "kg" << "000000.- kg" << "40.- kg";
    QTest::newRow("0 Dc") << 0.0 << "Dc" << "000000. Dc" << "0. Dc";
    QTest::newRow("no suffix") << 12500.0 << "" << "000000." << "12500.";
    QTest::newRow("no suffix fraction") << 0.25 << "" << "000000." << "0.25";
    // In binary the sum is 0.30000000000000004. Limited to fifteen significant digits it becomes
    // 0.3, which keeps rounding noise off the display.
    QTest::newRow("fifteen digits") << 0.1 + 0.2 << "kg" << "000000. kg" << "0.3 kg";
}

void TestScaleWidgets::displayTexts() {
    QFETCH(double, number);
    QFETCH(QString, suffix);
    QFETCH(QString, back);
    QFETCH(QString, gross);
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    d.setDIGICOUNT(6);
    d.setFixedChar(suffix);
    d.setDiGiNumber(number);
    QCOMPARE(label(&d, "LblBack")->text(), back);
    QCOMPARE(label(&d, "LblGross")->text(), gross);
    // The bright reading ends exactly where the dim row ends.
    QCOMPARE(label(&d, "LblGross")->geometry().right(), label(&d, "LblBack")->geometry().right());
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::outOfRangeOncePerExcursion() {
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    d.setDIGICOUNT(6);
    d.setFixedChar(QStringLiteral("kg"));
    d.setDiGiNumber(123456);  // exactly DIGICOUNT digits: fits
    WB_VERIFY_PROMPTS(p);

    p.expect(DiGiText::kOutOfRange);
    // The readings cycle through 1234567, 1234568 and 1234569, so the text changes on each pass
    // and the silence cannot come from a repeated text. The last pass has k = 999, and 999 % 3 is
    // 0, which is why 1234567 is the text compared below.
    for (int k = 0; k < 1000; ++k) d.setDiGiNumber(1234567 + k % 3);  // a reading every tick
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(p.shown().size(), 1);
    QCOMPARE(p.shown()[0].title, QString::fromLatin1(kAppTitle));
    QCOMPARE(p.shown()[0].buttons, Prompter::Buttons::Ok);
    QCOMPARE(label(&d, "LblGross")->text(), QStringLiteral("1234567. kg"));  // texts stay as set

    // One reading that fits ends the excursion and arms the message again. The two 9999999
    // readings that follow form a second excursion with one message, two in all.
    d.setDiGiNumber(12500);  // back in range
    p.expect(DiGiText::kOutOfRange);
    d.setDiGiNumber(9999999);
    d.setDiGiNumber(9999999);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(p.shown().size(), 2);
}

void TestScaleWidgets::fixedCharForms() {
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    d.setFixedChar(QStringLiteral("kg"));
    // The stored form has a blank put in front to separate it from the point, and reading the
    // property takes it off again. An empty suffix gets no blank, so the texts then end at the
    // point.
    QCOMPARE(d.storedFixedChar(), QStringLiteral(" kg"));
    QCOMPARE(d.FixedChar(), QStringLiteral("kg"));
    d.setFixedChar(QString());
    QCOMPARE(d.storedFixedChar(), QString());
    QCOMPARE(label(&d, "LblBack")->text(), QStringLiteral("00000."));
    QCOMPARE(label(&d, "LblGross")->text(), QStringLiteral("0."));
    // The blank in front is added even when the suffix brings its own: " t " is stored with two
    // leading blanks, and both show after "0.".
    d.setFixedChar(QStringLiteral(" t "));
    QCOMPARE(d.FixedChar(), QStringLiteral("t"));
    QCOMPARE(label(&d, "LblGross")->text(), QStringLiteral("0.  t "));
    // Only blanks are removed on reading; other white space is part of the suffix.
    d.setFixedChar(QStringLiteral("\tt\n "));
    QCOMPARE(d.FixedChar(), QStringLiteral("\tt\n"));
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::digiCountChanges() {
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    d.setDIGICOUNT(6);
    d.setFixedChar(QStringLiteral("kg"));
    d.setDiGiNumber(-12345);
    // The row of zeros is rebuilt without the sign; the reading is not redrawn.
    d.setDIGICOUNT(7);
    QCOMPARE(label(&d, "LblBack")->text(), QStringLiteral("0000000. kg"));
    QCOMPARE(label(&d, "LblGross")->text(), QStringLiteral("12345.- kg"));
    // The same reading again puts the sign back.
    d.setDiGiNumber(-12345);
    QCOMPARE(label(&d, "LblBack")->text(), QStringLiteral("0000000.- kg"));
    // Lowered below the digits on show: reported at once.
    p.expect(DiGiText::kOutOfRange);
    d.setDIGICOUNT(3);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(label(&d, "LblGross")->text(), QStringLiteral("12345.- kg"));
    // Zero digits: the background is the point and the suffix; a reading is out of range.
    // (Even "0." is wider than the lone point.)
    d.setDiGiNumber(0);
    // The 0 set just before fits three digits and ends the previous excursion, so lowering the
    // count to 0 starts a new one and is reported. The reading 5 after it belongs to the same
    // excursion and brings no second message.
    p.expect(DiGiText::kOutOfRange);
    d.setDIGICOUNT(0);
    QCOMPARE(label(&d, "LblBack")->text(), QStringLiteral(". kg"));
    d.setDiGiNumber(5);
    WB_VERIFY_PROMPTS(p);
    // Below zero: refused, nothing changes.
    QCOMPARE(errorNumber([&] { d.setDIGICOUNT(-1); }), err::InvalidProcedureCall);
    QCOMPARE(d.DIGICOUNT(), qint16(0));
}

void TestScaleWidgets::displayLayoutAndFont() {
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    auto* pic1 = d.findChild<QWidget*>(QStringLiteral("Picture1"));
    auto* pic2 = d.findChild<QWidget*>(QStringLiteral("Picture2"));
    auto* back = label(&d, "LblBack");
    QVERIFY(pic1 && pic2 && back);
    QCOMPARE(pic2->parentWidget(), pic1);
    QCOMPARE(back->parentWidget(), pic2);
    const double dpi = d.logicalDpiX();
    // A twip is 1/1440 inch, so the pixel counts follow the screen's resolution. At 96 dpi, 210
    // twips are 14 pixels, 125 are 8.33 and round to 8, and -60 are -4.
    auto tw = [&](int twips) { return int(std::lround(twips * dpi / 1440.0)); };
    // The sizes are derived from the inside out: the dim row's text sets the label, the label sets
    // Picture1, and Picture1 sets both Picture2 and the control. At 96 dpi Picture1 is 14 pixels
    // wider and 10 taller than the label.
    QCOMPARE(pic1->size(), QSize(back->width() + tw(210), back->height() + tw(150)));
    QCOMPARE(pic2->geometry(), QRect(tw(30), tw(30), pic1->width() - tw(125), pic1->height() - tw(120)));
    // The label starts above Picture2's top edge, by 4 pixels at 96 dpi, so the upper strip of the
    // label is cut off by its parent.
    QCOMPARE(back->pos(), QPoint(0, tw(-60)));
    QCOMPARE(d.size(), pic1->size());

    // The host's size is replaced by the content's.
    d.resize(500, 500);
    QCOMPARE(d.size(), pic1->size());
    // A bigger font grows the whole control.
    const QSize before = d.size();
    QFont f = d.displayFont();
    f.setPointSizeF(f.pointSizeF() * 2);
    // Only a lower bound is checked for Resize here, so a font change may lay the control out more
    // than once.
    QSignalSpy resized(&d, &DiGiText::Resize);
    d.setDisplayFont(f);
    QVERIFY(d.width() > before.width() && d.height() > before.height());
    QVERIFY(resized.count() >= 1);
    QCOMPARE(label(&d, "LblGross")->font(), back->font());
}

void TestScaleWidgets::displayChangeEvent() {
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    QSignalSpy change(&d, &DiGiText::Change);
    d.setDiGiNumber(5);
    d.setDiGiNumber(5);  // same text: no change
    // A new display has no suffix, so this write leaves the text alone. The two changes counted
    // are the first 5 and the "kg" below.
    d.setFixedChar(QString());
    d.setFixedChar(QStringLiteral("kg"));
    QCOMPARE(change.count(), 2);
}

void TestScaleWidgets::resizeAfterEveryShow_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("changes");
    // Shown before each row: 12500 kg.
    QTest::newRow("repeated reading") << 12500.0 << "kg" << 0;
    // Each row alters at most one of the two values, so Change is raised once at most, while
    // Resize is raised by both setters in each row.
    QTest::newRow("new number") << 12520.0 << "kg" << 1;
    QTest::newRow("new suffix") << 12500.0 << "Dc" << 1;
}

void TestScaleWidgets::resizeAfterEveryShow() {
    // A host sizing itself on Resize hears of every show, repeated or not.
    QFETCH(double, number);
    QFETCH(QString, suffix);
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    d.setDiGiNumber(12500);
    d.setFixedChar(QStringLiteral("kg"));
    // The spies are attached after the starting reading is shown, so they count only the two
    // writes below.
    QSignalSpy resized(&d, &DiGiText::Resize);
    QSignalSpy change(&d, &DiGiText::Change);
    d.setDiGiNumber(number);
    QCOMPARE(resized.count(), 1);
    d.setFixedChar(suffix);
    QCOMPARE(resized.count(), 2);
    QTEST(int(change.count()), "changes");
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::repeatedReadingNotDrawnAgain_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QString>("gross");
    // Shown before each row: 12500 kg.
    QTest::newRow("repeated reading") << "ST,GS,+012500kg\r\n" << false << "12500. kg";
    QTest::newRow("new reading") << "ST,GS,+012520kg\r\n" << true << "12520. kg";
    // This frame ends before the comma of the marker "GS,", so no weight is found and the display
    // keeps the last reading instead of falling to zero.
    QTest::newRow("no weight in the frame") << "ST,GS" << false << "12500. kg";
}

void TestScaleWidgets::repeatedReadingNotDrawnAgain() {
    // Every tick raises the control's and the display's events; only what
    // changes on screen is drawn.
    QFETCH(QString, frame);
    ScriptedPrompter p;
    QWidget host;
    auto* c = new MyComm(&host);
    c->setPrompter(&p);
    // With this marker and a length of 7, the part of "ST,GS,+012500kg" that counts is "+012500":
    // seven characters including the sign.
    c->setBeforWeight(QStringLiteral("GS,"));
    c->setDigiLen(7);
    QString line = QStringLiteral("ST,GS,+012500kg\r\n");
    int getdata = 0;
    // The text is passed by reference, so the handler can put in a frame and no port is needed.
    // This works only with a direct call, which Qt makes because sender and receiver live in the
    // same thread. The frame is read from line at each tick, so assigning line later changes what
    // the next ticks see.
    connect(c, &MyComm::Getdata, c, [&](QString& t) {
        t = line;
        ++getdata;
    });
    host.show();
    // Paint events reach only widgets that are on screen. Without this wait, and the
    // processEvents() after the first tick, the initial painting could be counted as a redraw
    // caused by the repeated readings.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    c->tick();
    QCoreApplication::processEvents();
    QCOMPARE(c->display()->grossText(), QStringLiteral("12500. kg"));

    struct PaintCount : QObject {
        int n = 0;
        // Returning false lets the event go on to the widget, so counting does not alter the
        // painting.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } paints;
    // The filter goes on the widgets inside the display, not on the display itself or the control
    // around it.
    for (QWidget* w : c->display()->findChildren<QWidget*>()) w->installEventFilter(&paints);
    QSignalSpy weights(c, &MyComm::GetWeight);
    QSignalSpy resized(c->display(), &DiGiText::Resize);
    QSignalSpy shows(c->display(), &DiGiText::propertyChanged);
    line = frame;
    getdata = 0;
    const int ticks = 5;
    for (int k = 0; k < ticks; ++k) {
        c->tick();
        // Repaints are queued, so they have to be delivered here; otherwise the count would stay
        // at zero even if the display had asked for a redraw.
        QCoreApplication::processEvents();
    }
    // The letter k occurs only in the frames that carry a weight with "kg", so it tells the two
    // kinds of row apart. Five ticks then give ten Resize signals with a weight and five without.
    const bool weighed = frame.contains(u'k');
    QCOMPARE(getdata, ticks);
    QCOMPARE(weights.count(), weighed ? ticks : 0);
    // Each tick shows the unit, and the number when one was read.
    QCOMPARE(resized.count(), weighed ? 2 * ticks : ticks);
    QCOMPARE(shows.count(), weighed ? 2 * ticks : ticks);
    QTEST(paints.n > 0, "drawn");
    QTEST(c->display()->grossText(), "gross");
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::displayColors() {
    ScriptedPrompter p;
    DiGiText d;
    d.setPrompter(&p);
    // Design colours of a new display.
    QCOMPARE(d.BackLedColor(), OleColor(32768));
    // These are OLE colours with red in the lowest byte: 65280 is 0x00FF00, full green, and 32768
    // is 0x008000, half green. 16448 is 0x004040, equal parts of red and green.
    QCOMPARE(d.LedColor(), OleColor(65280));
    QCOMPARE(d.BackColor(), OleColor(0));
    QCOMPARE(d.BorderColor(), OleColor(16448));
    // 0x0B6206 splits into blue 0x0B, green 0x62 and red 0x06, which is QColor(6, 98, 11). Read in
    // the usual RGB order, red and blue would be swapped, and the unequal bytes make that show.
    d.setBackLedColor(0x0B6206);  // red in the low byte
    d.setLedColor(0x0000FF);
    d.setBackColor(0x102030);
    d.setBorderColor(128);
    auto* back = d.findChild<SegmentLabel*>(QStringLiteral("LblBack"));
    auto* gross = d.findChild<SegmentLabel*>(QStringLiteral("LblGross"));
    QCOMPARE(back->foreColor(), QColor(6, 98, 11));
    QCOMPARE(gross->foreColor(), QColor(255, 0, 0));
    QCOMPARE(back->backColor(), QColor(0x30, 0x20, 0x10));
    QCOMPARE(gross->backColor(), QColor(0x30, 0x20, 0x10));
    QCOMPARE(d.findChild<QWidget*>(QStringLiteral("Picture2"))->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    // The border is Picture1's own background, seen where Picture2 does not cover it. BackColor
    // has to reach three places: Picture2 and both labels.
    QCOMPARE(d.findChild<QWidget*>(QStringLiteral("Picture1"))->palette().color(QPalette::Window), QColor(128, 0, 0));
}

void TestScaleWidgets::displayCreditRefused() {
    DiGiText d;
    QCOMPARE(d.Programmed_By(), QStringLiteral("Orvandel"));
    // Written directly or through the property system, as a property store does.
    QCOMPARE(errorNumber([&] { d.setProgrammed_By(QStringLiteral("x")); }), err::SetNotSupportedAtRunTime);
    // The exception passes out through setProperty() unchanged, so a caller using the property
    // system sees the same number as one calling the setter.
    QCOMPARE(errorNumber([&] { d.setProperty("Programmed_By", QStringLiteral("x")); }), err::SetNotSupportedAtRunTime);
    d.setDesignMode(true);
    // Design mode also refuses the write but with a different number, so a host can tell the two
    // cases apart.
    QCOMPARE(errorNumber([&] { d.setProgrammed_By(QStringLiteral("x")); }), err::SetNotPermitted);
    QCOMPARE(errorNumber([&] { d.setProperty("Programmed_By", QStringLiteral("x")); }), err::SetNotPermitted);
    QCOMPARE(d.Programmed_By(), QStringLiteral("Orvandel"));
}

void TestScaleWidgets::displayStoreRoundTrip() {
    ScriptedPrompter p;
    QWidget host;
    // The display gets a parent because the font used for an absent Font key is the host's font,
    // as the last part of this test shows.
    auto* d = new DiGiText(&host);
    d->setPrompter(&p);
    // A display at the written defaults stores only BackLedColor (always stored)
    // and what differs: here the design font and border.
    d->setDisplayFont(host.font());
    // There are two sets of defaults. A new display starts with border 16448, but the store takes
    // 128 as the default, so only a border of 128 is left out of the bag. A change to one set must
    // not be carried over to the other without thought for stored forms.
    d->setBorderColor(128);
    MemoryPropertyBag bag;
    d->writeProperties(bag);
    QCOMPARE(bag.keys(), (QStringList{"BackLedColor"}));

    d->setDIGICOUNT(6);
    d->setFixedChar(QStringLiteral("kg"));
    d->setDiGiNumber(-40);
    QFont f(DiGiText::kSegmentFamily);
    f.setPointSizeF(20.25);
    f.setBold(true);
    d->setDisplayFont(f);
    d->setLedColor(255);
    // 745990 is also the value read when the key is absent, yet BackLedColor is expected among the
    // keys below. It is the one value here that is written even at its default.
    d->setBackLedColor(745990);
    d->setBackColor(0x111111);
    d->setBorderColor(32768);
    // The bag keeps its keys between writes, so it is emptied to make the next comparison show the
    // second write alone. The comparison is of ordered lists, so the writing order is checked as
    // well.
    bag.clear();
    d->writeProperties(bag);
    QCOMPARE(bag.keys(), (QStringList{"DIGICOUNT", "DiGiNumber", "FixedChar", "Font", "LedColor", "BackLedColor",
                                      "BackColor", "BorderColor"}));
    QCOMPARE(bag.value(QStringLiteral("FixedChar")).toString(), QStringLiteral(" kg"));

    auto* e = new DiGiText(&host);
    e->setPrompter(&p);
    // The bag holds " kg" with its blank already in front. Reading must take it as it is; passing
    // it through the same rule as setFixedChar() would put a second blank in the text.
    e->readProperties(bag);
    QCOMPARE(e->DIGICOUNT(), qint16(6));
    QCOMPARE(e->DiGiNumber(), -40.0);
    QCOMPARE(e->storedFixedChar(), QStringLiteral(" kg"));
    QCOMPARE(e->displayFont(), f);
    QCOMPARE(e->LedColor(), OleColor(255));
    QCOMPARE(e->BackLedColor(), OleColor(745990));
    QCOMPARE(e->BackColor(), OleColor(0x111111));
    QCOMPARE(e->BorderColor(), OleColor(32768));
    QCOMPARE(e->grossText(), QStringLiteral("40.- kg"));
    QCOMPARE(e->size(), d->size());

    // Read defaults for absent keys.
    auto* g = new DiGiText(&host);
    // An empty bag does not leave a display as it was built: the border becomes 128 instead of
    // 16448, and the dim LED colour 745990 instead of 32768.
    g->readProperties(MemoryPropertyBag());
    QCOMPARE(g->DIGICOUNT(), qint16(5));
    QCOMPARE(g->BackLedColor(), OleColor(745990));
    QCOMPARE(g->BorderColor(), OleColor(128));
    QCOMPARE(g->displayFont(), host.font());
    QCOMPARE(g->backText(), QStringLiteral("00000."));
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::newControlDefaults() {
    MyComm c;
    QCOMPARE(c.Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(c.CommPort(), qint16(1));
    QCOMPARE(c.InputLen(), qint16(0));
    // A new control starts at 1, but a bag without the key sets 0, so this default holds only for
    // controls that are never loaded.
    QCOMPARE(c.Interval(), 1);
    QCOMPARE(c.OpenPort(), false);
    QCOMPARE(c.WaitBuffer(), 0);
    QCOMPARE(c.WeightUnit(), QStringLiteral("kg"));
    QCOMPARE(c.DigiLen(), qint16(6));
    QCOMPARE(c.TimeOut(), qint16(10));
    QCOMPARE(c.BeforWeight(), QString());
    QCOMPARE(c.AfterWeight(), QString());
    QCOMPARE(c.Programmed_By(), QStringLiteral("Orvandel"));
    // The control passes its own DigiLen and WeightUnit on to the display, which by itself would
    // start with five digits and no suffix.
    QCOMPARE(c.display()->DIGICOUNT(), qint16(6));
    QCOMPARE(c.display()->FixedChar(), QStringLiteral("kg"));
    QCOMPARE(c.display()->displayFont().family(), DiGiText::kSegmentFamily);
    QCOMPARE(c.display()->BackLedColor(), OleColor(32768));
    QCOMPARE(c.display()->BorderColor(), OleColor(16448));
    QVERIFY(c.findChild<SerialLine*>(QStringLiteral("MSComm1")));
    QVERIFY(!c.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    QCOMPARE(c.display()->objectName(), QStringLiteral("DiGiText1"));
    QCOMPARE(c.size(), c.display()->size());
    QCOMPARE(c.display()->pos(), QPoint(0, 0));
}

void TestScaleWidgets::controlStoreDefaultsNotWritten() {
    QWidget host;
    auto* c = new MyComm(&host);
    MemoryPropertyBag bag;
    // Interval has to be written even though 1 is what a new control has: an absent key is read as
    // 0, and the control would then never tick.
    c->writeProperties(bag);
    // Interval 1 and the seven-segment font differ from the written defaults.
    QCOMPARE(bag.keys(), (QStringList{"Interval", "Font"}));
}

void TestScaleWidgets::controlStoreRoundTrip() {
    ScriptedPrompter p;
    QWidget host;
    auto* c = new MyComm(&host);
    c->setPrompter(&p);
    // The values set here differ from the defaults on purpose. One left at its default could be
    // missing from the bag, and the key comparison below would fail.
    c->setSettings(QStringLiteral("4800,e,7,2"));
    c->setCommPort(3);
    c->setInputLen(20);
    c->setInterval(5);
    c->setWaitBuffer(2);
    c->setWeightUnit(QStringLiteral("t"));
    c->setDigiLen(7);
    c->setBackLedColor(16384);
    c->setBorderColor(128);
    c->setBackColor(1);
    QFont f(DiGiText::kSegmentFamily);
    f.setPointSizeF(20.25);
    f.setBold(true);
    c->setDisplayFont(f);
    c->setLedColor(255);
    c->setDiGiNumber(QStringLiteral("-40"));
    c->setBeforWeight(QStringLiteral("GS,"));
    c->setAfterWeight(QStringLiteral("kg"));
    c->setTimeOut(20);
    MemoryPropertyBag bag;
    c->writeProperties(bag);
    // This control was never switched on, so its own write has no OpenPort. The value is put in by
    // hand and lands at the end of the key list.
    bag.set(QStringLiteral("OpenPort"), true);  // as a form stored while reading
    const QStringList all{"Settings", "CommPort", "InputLen", "Interval", "WaitBuffer", "WeightUnit", "DigiLen",
                          "BackLedColor", "BorderColor", "BackColor", "Font", "LedColor", "DiGiNumber",
                          "BeforWeight", "AfterWeight", "TimeOut", "OpenPort"};
    QCOMPARE(bag.keys(), all);
    // The property is text for its users, but the store holds it as a number.
    QCOMPARE(bag.value(QStringLiteral("DiGiNumber")).toDouble(), -40.0);

    auto* d = new MyComm(&host);
    d->setPrompter(&p);
    d->readProperties(bag);
    QCOMPARE(d->Settings(), QStringLiteral("4800,e,7,2"));
    QCOMPARE(d->CommPort(), qint16(3));
    QCOMPARE(d->InputLen(), qint16(20));
    QCOMPARE(d->Interval(), 5);
    QCOMPARE(d->WaitBuffer(), 2);
    QCOMPARE(d->WeightUnit(), QStringLiteral("t"));
    QCOMPARE(d->DigiLen(), qint16(7));
    QCOMPARE(d->display()->DIGICOUNT(), qint16(7));
    QCOMPARE(d->display()->FixedChar(), QStringLiteral("t"));
    QCOMPARE(d->BackLedColor(), OleColor(16384));
    QCOMPARE(d->BorderColor(), OleColor(128));
    QCOMPARE(d->BackColor(), OleColor(1));
    QCOMPARE(d->displayFont(), f);
    QCOMPARE(d->LedColor(), OleColor(255));
    QCOMPARE(d->DiGiNumber(), QStringLiteral("-40"));
    QCOMPARE(d->BeforWeight(), QStringLiteral("GS,"));
    QCOMPARE(d->AfterWeight(), QStringLiteral("kg"));
    QCOMPARE(d->TimeOut(), qint16(20));
    QVERIFY(d->OpenPort());
    QVERIFY(!d->line()->isOpen());  // loading never opens the port
    QCOMPARE(d->size(), c->size());
    MemoryPropertyBag again;
    d->writeProperties(again);
    // The loaded control writes OpenPort itself, directly after Interval and not last. The
    // expected list is rebuilt to match: the key is taken off the end and put in after Interval.
    QStringList inOrder = all;
    inOrder.removeLast();
    inOrder.insert(inOrder.indexOf(QStringLiteral("Interval")) + 1, QStringLiteral("OpenPort"));
    QCOMPARE(again.keys(), inOrder);
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::storedOpenPortTicksWithPortClosed() {
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    MemoryPropertyBag bag;
    // Interval has to be in the bag. Without it the loaded value is 0 and the timer stays idle
    // although OpenPort is true.
    bag.set(QStringLiteral("Interval"), 1);
    bag.set(QStringLiteral("OpenPort"), true);
    c.readProperties(bag);
    QVERIFY(c.OpenPort());
    QVERIFY(c.timer()->isActive());
    QVERIFY(!c.line()->isOpen());
    int data = 0;
    // The handler counts but leaves the text empty, so each of these ticks is a silent one.
    // Getdata is still raised every time.
    connect(&c, &MyComm::Getdata, &c, [&](QString&) { ++data; });
    // The limit is exact: after 200 silent ticks the unit is still "kg", and the 201st replaces it
    // with "Dc" and sets the reading to zero.
    for (int k = 0; k < 200; ++k) c.tick();
    QCOMPARE(c.display()->FixedChar(), QStringLiteral("kg"));
    c.tick();
    QCOMPARE(c.display()->FixedChar(), QStringLiteral("Dc"));
    QCOMPARE(c.DiGiNumber(), QStringLiteral(" 0"));
    QCOMPARE(data, 201);
    QCOMPARE(c.InputData(), QString());
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::intervalAbsentMeansNoTicks() {
    MyComm c;
    MemoryPropertyBag bag;
    bag.set(QStringLiteral("OpenPort"), true);
    c.readProperties(bag);
    QCOMPARE(c.Interval(), 0);
    // OpenPort keeps the stored value even when nothing ticks, so it does not tell whether the
    // timer is running.
    QVERIFY(c.OpenPort());
    QVERIFY(!c.timer()->isActive());
}

void TestScaleWidgets::tickSpacing_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("spacing");
    QTest::newRow("0: no ticks") << 0 << 0;
    // Values from 1 up to 15 are raised to 16 ms, and 16 and above are used as they are. 0 is not
    // raised, because it means that there are no ticks at all.
    QTest::newRow("1 as the screens set it") << 1 << 16;
    QTest::newRow("15") << 15 << 16;
    QTest::newRow("16") << 16 << 16;
    QTest::newRow("100") << 100 << 100;
}

void TestScaleWidgets::tickSpacing() {
    QFETCH(int, interval);
    QFETCH(int, spacing);
    QCOMPARE(MyComm::tickSpacing(interval), spacing);
    MyComm c;
    MemoryPropertyBag bag;
    bag.set(QStringLiteral("Interval"), interval);
    bag.set(QStringLiteral("OpenPort"), true);
    c.readProperties(bag);
    QCOMPARE(c.Interval(), interval);  // reads back as written
    QCOMPARE(c.timer()->isActive(), spacing > 0);
    if (spacing) {
        QCOMPARE(c.timer()->interval(), spacing);
        // Qt's default coarse timer may stray by up to five percent from its interval, so the
        // precise type is set explicitly.
        QCOMPARE(c.timer()->timerType(), Qt::PreciseTimer);
    }
}

void TestScaleWidgets::caption_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    // A number that is not negative gets a blank where the minus would stand, so "12500" reads
    // back with six characters.
    QTest::newRow("whole") << "12500" << " 12500";
    QTest::newRow("comma stops") << "12,5" << " 12";
    QTest::newRow("negative") << "-40" << "-40";
    QTest::newRow("zero") << "abc" << " 0";
    QTest::newRow("negative zero") << "-0" << " 0";
    // Blanks inside the number are skipped, so " 12 . 5" gives 12.5, while the comma in "12,5"
    // ends the number at 12. Text without a number gives 0, and "-0" loses its sign.
    QTest::newRow("fraction") << " 12 . 5" << " 12.5";
}

void TestScaleWidgets::caption() {
    QFETCH(QString, written);
    QFETCH(QString, read);
    MyComm c;
    c.setDiGiNumber(written);
    QCOMPARE(c.DiGiNumber(), read);
    // A host asking generically for the control's value gets the same text.
    const QMetaProperty user = c.metaObject()->userProperty();
    QCOMPARE(QString::fromLatin1(user.name()), QStringLiteral("DiGiNumber"));
    QCOMPARE(user.read(&c).toString(), read);
}

void TestScaleWidgets::weightUnitAndDigiLen() {
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    c.setDiGiNumber(QStringLiteral("12500"));
    c.setWeightUnit(QString());
    QCOMPARE(c.display()->grossText(), QStringLiteral("12500."));
    c.setWeightUnit(QStringLiteral("kg"));
    // The size is taken after the unit is back, so the growth checked below comes from the three
    // extra digits alone.
    const QSize before = c.size();
    c.setDigiLen(9);
    QCOMPARE(c.display()->backText(), QStringLiteral("000000000. kg"));
    QVERIFY(c.width() > before.width());
    QCOMPARE(c.size(), c.display()->size());
    // The host's size never sticks.
    c.resize(10, 10);
    QCOMPARE(c.size(), c.display()->size());
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::refusedWrites() {
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    QSignalSpy changed(&c, &MyComm::propertyChanged);
    // The letter q is no valid parity. The whole text is refused and the old settings stay, not
    // just the parts that could be read.
    QCOMPARE(errorNumber([&] { c.setSettings(QStringLiteral("9600,q,8,1")); }), err::InvalidPropertyValue);
    QCOMPARE(c.Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(errorNumber([&] { c.setTimeOut(1639); }), err::InvalidPropertyValue);
    QCOMPARE(c.TimeOut(), qint16(10));
    // 1638 is the largest time-out accepted. This call is outside errorNumber(), so an exception
    // here would fail the test.
    c.setTimeOut(1638);
    QCOMPARE(errorNumber([&] { c.setInterval(-1); }), err::InvalidPropertyValue);
    QCOMPARE(errorNumber([&] { c.setCommPort(0); }), err::InvalidPortNumber);
    // DigiLen below 0: stored, then the display refuses it.
    QCOMPARE(errorNumber([&] { c.setDigiLen(-1); }), err::InvalidProcedureCall);
    QCOMPARE(c.DigiLen(), qint16(-1));
    QCOMPARE(c.display()->DIGICOUNT(), qint16(6));
    // Any other credit is ignored without a message.
    const int before = changed.count();
    // The control drops the write silently, whereas the display throws for the same property. A
    // store that writes the credit back can therefore load a control but not a display.
    c.setProgrammed_By(QStringLiteral("someone"));
    QCOMPARE(changed.count(), before);
    QCOMPARE(c.Programmed_By(), QStringLiteral("Orvandel"));
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::openPortOffWhileOff() {
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    QSignalSpy state(&c, &MyComm::ChangeState);
    c.setOpenPort(false);
    // Switching off is announced even when nothing was on, so a host cannot take ChangeState as
    // proof that the state really changed.
    QCOMPARE(state.count(), 1);
    QCOMPARE(state[0][0].toBool(), false);
    QVERIFY(!c.line()->isOpen());
    QVERIFY(!c.timer()->isActive());
    WB_VERIFY_PROMPTS(p);
}

void TestScaleWidgets::openPortInDesignMode() {
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    c.setDesignMode(true);
    QSignalSpy state(&c, &MyComm::ChangeState);
    p.expect(MyComm::kRunTimeOnly);
    c.setOpenPort(true);
    WB_VERIFY_PROMPTS(p);
    // This message has neither title nor icon, unlike the one for a port that fails to open, which
    // carries the application title and the critical icon.
    QCOMPARE(p.shown()[0].title, QString());
    QCOMPARE(p.shown()[0].icon, Prompter::Icon::None);
    QCOMPARE(state.count(), 0);
    QVERIFY(!c.OpenPort());
}

void TestScaleWidgets::openPortMissingDevice() {
    ScriptedPrompter p;
    MyComm c;
    c.setPrompter(&p);
    // A path that does not exist makes opening fail in the same way whether or not the machine has
    // serial ports.
    c.line()->setDevicePath(QStringLiteral("/nonexistent/scale-port"));
    QSignalSpy state(&c, &MyComm::ChangeState);
    p.expectContaining(QStringLiteral("/nonexistent/scale-port"));
    c.setOpenPort(true);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(p.shown()[0].icon, Prompter::Icon::Critical);
    QCOMPARE(p.shown()[0].title, QString::fromLatin1(kAppTitle));
    // A failed opening leaves the control fully off: no ChangeState, OpenPort still false and no
    // ticks. The user learns of it only through the message.
    QCOMPARE(state.count(), 0);
    QVERIFY(!c.OpenPort());
    QVERIFY(!c.timer()->isActive());
    QCOMPARE(c.display()->grossText(), QStringLiteral("0. kg"));
}

void TestScaleWidgets::getdataByReference() {
    MyComm c;
    // After the marker "=" come the six characters "012345", as many as the default DigiLen. They
    // give 12345, without the leading zero, both in the signal and on the display.
    c.setBeforWeight(QStringLiteral("="));
    connect(&c, &MyComm::Getdata, &c, [](QString& t) { t = QStringLiteral("=012345\r"); });
    QSignalSpy weights(&c, &MyComm::GetWeight);
    c.tick();
    QCOMPARE(weights.count(), 1);
    QCOMPARE(weights[0][0].toDouble(), 12345.0);
    QCOMPARE(c.DiGiNumber(), QStringLiteral(" 12345"));
    // InputData keeps the frame as the handler left it, with the marker and the carriage return,
    // not just the part that was read as a weight.
    QCOMPARE(c.InputData(), QStringLiteral("=012345\r"));
}

void TestScaleWidgets::reentrantTickSkipped() {
    MyComm c;
    // The two queued ticks need an event loop to run, and the only one in this test is the
    // yielding inside tick(). With no wait they would still be queued when the counts are
    // compared.
    c.setWaitBuffer(2);
    int getdata = 0;
    connect(&c, &MyComm::Getdata, &c, [&](QString&) { ++getdata; });
    // Ticks that arrive during the yields find the cycle busy.
    QTimer::singleShot(0, &c, &MyComm::tick);
    QTimer::singleShot(0, &c, &MyComm::tick);
    c.tick();
    QCOMPARE(getdata, 1);
    // The skipped ticks must not count as silence either; otherwise a slow cycle would bring the
    // time-out closer.
    QCOMPARE(c.silenceCount(), qint16(1));
}

void TestScaleWidgets::destroyedDuringYield() {
    // The control is on the heap with no parent because the queued call deletes it. On the stack
    // it would be destroyed a second time at the end of the test.
    auto* c = new MyComm;
    c->setWaitBuffer(3);
    int getdata = 0;
    connect(c, &MyComm::Getdata, c, [&](QString&) { ++getdata; });
    QPointer<MyComm> guard(c);
    QTimer::singleShot(0, [c] { delete c; });
    c->tick();
    // From here on c points to a deleted object, so only the guard and the local counter may be
    // used.
    QVERIFY(guard.isNull());
    // The waiting comes before Getdata. After each yield tick() has to find out whether the
    // control still exists and return without touching its members or raising signals.
    QCOMPARE(getdata, 0);
}

void TestScaleWidgets::aboutPage() {
    // The page is created without a parent, so the caller owns it and the unique_ptr deletes it.
    std::unique_ptr<QWidget> page(MyComm::createAboutPage());
    QCOMPARE(page->windowTitle(), QStringLiteral("About"));
    QStringList texts;
    for (auto* l : page->findChildren<QLabel*>()) texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("* Comm Port Handler *")));
    QVERIFY(texts.contains(QStringLiteral("Orvandel")));
}

void TestScaleWidgets::rendering() {
    // As the first weighing screen stores it: dim zeros, bright digits, unit.
    ScriptedPrompter p;
    QWidget host;
    // A child takes over its parent's layout direction unless it sets its own, so this shows
    // whether the display sets one itself.
    host.setLayoutDirection(Qt::RightToLeft);
    auto* c = new MyComm(&host);
    c->setPrompter(&p);
    QFont f(DiGiText::kSegmentFamily);
    f.setPointSizeF(20.25);
    f.setBold(true);
    c->setDisplayFont(f);
    c->setBackLedColor(16384);
    c->setBorderColor(32768);
    c->setDigiLen(7);
    c->setDiGiNumber(QStringLiteral("12500"));
    // grab() renders the control into an image without showing it, so no wait for a window is
    // needed.
    const QImage img = c->grab().toImage();
    // When the variable is set, its value is the path where the picture is saved to be looked at.
    // The checks run either way.
    if (!qEnvironmentVariableIsEmpty("WB_SCALE_SHOT")) img.save(qEnvironmentVariable("WB_SCALE_SHOT"));
    int bright = 0, dim = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            // The bright digits have green 255 and the dim ones, from 16384 or 0x004000, have
            // green 64. The border's green of 128 lies between the two ranges, so border pixels
            // are counted in neither, and most blended edge pixels are left out as well.
            if (px.green() > 200 && px.red() < 60) ++bright;
            else if (px.green() > 40 && px.green() < 80 && px.red() < 20) ++dim;
        }
    // The bounds are low because the exact number of pixels depends on the font and the
    // resolution. Five digits on a row of seven leave two dim zeros in view, which is enough for
    // the second bound.
    QVERIFY2(bright > 100, qPrintable(QString::number(bright)));
    QVERIFY2(dim > 50, qPrintable(QString::number(dim)));
    // The digits stay left to right on a right-to-left screen.
    QCOMPARE(c->display()->layoutDirection(), Qt::LeftToRight);
    WB_VERIFY_PROMPTS(p);
}

// With the widgets module in use, this macro writes a main() that creates a QApplication before
// the tests run; no widget can be built without one.
QTEST_MAIN(TestScaleWidgets)
#include "test_scale_widgets.moc"
