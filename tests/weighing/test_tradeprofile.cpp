// The trade profile on both weighing screens over a live simulated scale:
// weights against the interval, capacity and minimum (captured and typed),
// fresh readings, the return to zero, the settings, and nothing changed
// while the profile is off.
#include "admin/scalesettings.h"
#include "common/appsession.h"
#include "common/weighinglimits.h"
#include "data/database.h"
#include "data/recordset.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighingsite.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmsocandweight.h"
#include "weighing/shared/capturerules.h"
#include "weighing/shared/weighingdata.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSqlRecord>
#include <QtTest>

using namespace wb;
using wb::test::Simulator;

namespace {

const QDateTime kNow(QDate(2026, 12, 17), QTime(9, 15, 0));
const QString kSaved = QStringLiteral("             تم الحفظ          ");
// Only a fragment of the refusal: the tests look for it with a contains match, so the text around
// it may vary between capture and save.
const QString kNotMultiple = QStringLiteral("ليس من مضاعفات فترة الميزان");

// d = 20 kg, Max = 60000 kg, Min = 20 d = 400 kg.
WeighingLimits tradeLimits() {
    WeighingLimits l;
    QString why;
    // The empty minimum text is what makes Min follow from the interval: 20 × 20 = 400. Texts that
    // are refused abort the whole run, since no test could mean anything without limits.
    if (!WeighingLimits::fromTexts(true, QStringLiteral("20"), QStringLiteral("60000"), QString(), &l, &why)) qFatal("limits");
    return l;
}

// One weighing screen of either kind on the simulator, its truck box and capture picture.
struct Screen {
    // Member order matters: members are destroyed in reverse, so the screens go first, then the
    // simulator, and last the site whose ctx and clock the screens were given.
    wb::test::WeighingSite site{QStringLiteral("2"), kNow};
    Simulator sim;
    // open() fills exactly one of these two, and the accessors below pick the screen by whether
    // first is set. Calling them before open() would dereference a null second.
    std::unique_ptr<FrmFristWeight> first;
    std::unique_ptr<FrmSocandWeight> second;

    // Starts the simulator, builds the screen and returns true only once the weight is on its
    // display, so a capture right after it reads that weight. With profile false the session's
    // limits are left alone, so a caller can set its own before opening.
    bool open(bool secondScreen, bool profile, qint64 weight) {
        if (profile) site.s.ScaleLimits = tradeLimits();
        if (!sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QString::number(weight)}))
            return false;
        const QString ports = wb::test::writePortMap(sim.dir, sim.link);
        if (secondScreen) {
            // The second screen needs a pending ticket to select: number 5, car 77. The save
            // checks later look for the same id and car.
            site.t.addWeighing(QStringLiteral("Tempweight"), 5, {{"Car_No", "77"}, {"Car_W1", 100}});
            second = std::make_unique<FrmSocandWeight>(site.ctx, &site.clock);
            second->MyComm1->setPortMapFile(ports);
            second->load();
            if (!second->SelectCar(QStringLiteral("77"))) return false;
            second->show();
        } else {
            first = std::make_unique<FrmFristWeight>(site.ctx, &site.clock);
            // As on the second screen, the port map is handed over before load(), so the screen is
            // pointed at the simulator's link from the start.
            first->MyComm1->setPortMapFile(ports);
            first->load();
            first->txtCar_No->setText(QStringLiteral("88"));
            first->show();
        }
        return showing(weight);
    }
    scale::MyComm* comm() const { return first ? first->MyComm1 : second->MyComm1; }
    QLineEdit* truckBox() const { return first ? first->TxtCar_W1 : second->txtCar_W2; }
    void capture() const { QTest::mouseClick(first ? first->Image1 : second->Image1, Qt::LeftButton); }
    void save() const { QTest::mouseClick(first ? first->Image3 : second->Image3, Qt::LeftButton); }
    // Polls the display for at most 5 seconds. qWait keeps the event loop running meanwhile, which
    // the screen needs to take in the simulator's data; a plain sleep would block it.
    bool showing(qint64 weight) const {
        QDeadlineTimer deadline(5000);
        while (comm()->DiGiNumber().trimmed() != QString::number(weight)) {
            if (deadline.hasExpired()) return false;
            QTest::qWait(10);
        }
        return true;
    }
    // Waiting for the display matters when several weights follow each other: each is seen before
    // the next is sent. The QVERIFY returns from this helper only, so after a failure the calling
    // test still runs on, already marked as failed.
    void weigh(qint64 weight) {
        sim.send(QStringLiteral("weight %1").arg(weight).toLatin1().constData());
        QVERIFY(showing(weight));
    }
};

}  // namespace

class TestTradeProfile : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. QString::number ignores the default
    // locale, so the expected texts keep plain digits under Arabic.
    void init() { QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); }

    void limitsJudge_data();
    void limitsJudge();
    void captureAgainstLimits_data();
    void captureAgainstLimits();
    void typedAgainstLimits_data();
    void typedAgainstLimits();
    void staleReadingRefused();
    void zeroReturnBetweenTrucks();
    void settingsSavedAndTaken();
    void profileOffChangesNothing();
};

// The weights over Max and under Min are themselves multiples of d, so just one rule can decide
// each row: 60200 is 10 d above Max, 380 is 19 d, 0.98 is 49 × 0.02. Off the interval are 12510
// (625.5 d) and 12.35 (617.5 d).
void TestTradeProfile::limitsJudge_data() {
    QTest::addColumn<QString>("d");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("min");
    QTest::addColumn<double>("weight");
    // The verdict travels as an int, so the enum needs no metatype declaration for the data table.
    QTest::addColumn<int>("verdict");
    using V = WeighingLimits::Verdict;
    QTest::newRow("a multiple") << "20" << "60000" << "" << 12520.0 << int(V::Ok);
    QTest::newRow("not a multiple") << "20" << "60000" << "" << 12510.0 << int(V::NotMultiple);
    QTest::newRow("Max + 9 d") << "20" << "60000" << "" << 60180.0 << int(V::Ok);
    QTest::newRow("above Max + 9 d") << "20" << "60000" << "" << 60200.0 << int(V::OverCapacity);
    QTest::newRow("below Min (20 d)") << "20" << "60000" << "" << 380.0 << int(V::BelowMin);
    QTest::newRow("Min itself") << "20" << "60000" << "" << 400.0 << int(V::Ok);
    QTest::newRow("zero") << "20" << "60000" << "" << 0.0 << int(V::BelowMin);
    // 12.34 is 617 × 0.02, but neither number is exact in binary, so the check for a multiple
    // needs a tolerance to pass this row.
    QTest::newRow("tonnes, d = 0.02") << "0.02" << "60" << "" << 12.34 << int(V::Ok);
    QTest::newRow("tonnes, off the interval") << "0.02" << "60" << "" << 12.35 << int(V::NotMultiple);
    QTest::newRow("tonnes, below a set Min") << "0.02" << "60" << "1" << 0.98 << int(V::BelowMin);
}

void TestTradeProfile::limitsJudge() {
    QFETCH(QString, d);
    QFETCH(QString, max);
    QFETCH(QString, min);
    QFETCH(double, weight);
    QFETCH(int, verdict);
    WeighingLimits l;
    QString why;
    QVERIFY2(WeighingLimits::fromTexts(true, d, max, min, &l, &why), qPrintable(why));
    QCOMPARE(int(l.judge(weight)), verdict);
    // The same weight and limits again with only the switch turned off: whatever the verdict was,
    // it must become Ok.
    l.on = false;
    QCOMPARE(int(l.judge(weight)), int(WeighingLimits::Verdict::Ok));
}

void TestTradeProfile::captureAgainstLimits_data() {
    QTest::addColumn<bool>("secondScreen");
    QTest::addColumn<qint64>("weight");
    QTest::addColumn<QString>("refusal");  // "" = taken
    for (const bool second : {false, true}) {
        const char* s = second ? "second: " : "first: ";
        QTest::addRow("%sa multiple of d", s) << second << qint64(12520) << QString();
        QTest::addRow("%snot a multiple", s) << second << qint64(12510) << kNotMultiple;
        // 300 is 15 d, on the interval but under the 400 minimum. judge() calls that BelowMin, yet
        // the capture still fills the box: below Min is no ground for refusal here.
        QTest::addRow("%sbelow Min, taken", s) << second << qint64(300) << QString();
        QTest::addRow("%sMax + 9 d", s) << second << qint64(60180) << QString();
        QTest::addRow("%sabove Max + 9 d", s) << second << qint64(60200) << kOverCapacityText;
    }
}

void TestTradeProfile::captureAgainstLimits() {
    QFETCH(bool, secondScreen);
    QFETCH(qint64, weight);
    QFETCH(QString, refusal);
    Screen x;
    QVERIFY(x.open(secondScreen, true, weight));
    // A refused capture must leave the box as it was, so its text is kept for the comparison at
    // the end.
    const QString before = x.truckBox()->text();
    if (!refusal.isEmpty()) x.site.p.expectContaining(refusal);
    x.capture();
    WB_VERIFY_PROMPTS(x.site.p);
    QCOMPARE(x.truckBox()->text().trimmed(), refusal.isEmpty() ? QString::number(weight) : before);
}

void TestTradeProfile::typedAgainstLimits_data() {
    QTest::addColumn<bool>("secondScreen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    for (const bool second : {false, true}) {
        const char* s = second ? "second: " : "first: ";
        // With d = 20, 30010 is 1500.5 intervals and 30020 is 1501; 60200 lies past the last
        // accepted weight, 60180.
        QTest::addRow("%styped off the interval", s) << second << "30010" << kNotMultiple;
        QTest::addRow("%styped above capacity", s) << second << "60200" << kOverCapacityText;
        QTest::addRow("%styped on the interval", s) << second << "30020" << QString();
        QTest::addRow("%styped below Min", s) << second << "200" << QString();
    }
}

void TestTradeProfile::typedAgainstLimits() {
    QFETCH(bool, secondScreen);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    Screen x;
    QVERIFY(x.open(secondScreen, true, 12520));
    x.capture();  // weighed, then typed over
    x.truckBox()->setText(typed);
    // Saving may ask or tell several things that are not the point here, so any prompt is let
    // through and the shown ones are examined afterwards.
    x.site.p.allowAny();
    x.save();
    const bool saved = refusal.isEmpty();
    if (secondScreen) {
        // A completed second weighing moves the ticket: one row in weight and none pending. After
        // a refusal it is the other way round.
        QCOMPARE(x.site.t->scalar(QStringLiteral("select count(*) from weight where ID=5")).toInt(), saved ? 1 : 0);
        QCOMPARE(x.site.count("Tempweight", QStringLiteral("77")), saved ? 0 : 1);
    } else {
        QCOMPARE(x.site.count("Tempweight", QStringLiteral("88")), saved ? 1 : 0);
    }
    // Refused: one message naming the box; saved: no such message.
    int named = 0;
    // A limit message that names the truck box counts 1, one that does not counts 100. The sum is
    // therefore 1 only for a single message with the right name; two messages give 2, an unnamed
    // one 100.
    for (const auto& s : x.site.p.shown())
        if (s.text.contains(kNotMultiple) || s.text.contains(kOverCapacityText)) named += s.text.contains(kTruckWeightBox) ? 1 : 100;
    QCOMPARE(named, saved ? 0 : 1);
}

void TestTradeProfile::staleReadingRefused() {
    for (const bool profile : {true, false}) {
        Screen x;
        QVERIFY(x.open(false, profile, 12520));
        // The indicator falls silent: the display still shows its last weight
        // for a few seconds before "Dc".
        x.sim.send("silence");
        // Longer than the 1000 ms that settingsSavedAndTaken finds in ScaleFreshMs, yet short
        // enough that the display has not given up the weight, which the next line confirms.
        QTest::qWait(1300);
        QCOMPARE(x.comm()->DiGiNumber().trimmed(), QStringLiteral("12520"));
        if (profile) x.site.p.expect(kNoFreshReadingText);
        x.capture();
        WB_VERIFY_PROMPTS(x.site.p);
        QCOMPARE(x.truckBox()->text().trimmed(), profile ? QString() : QStringLiteral("12520"));
        if (!profile) continue;
        x.sim.send("talk");
        // A weight other than 12520 is needed: the old one may still be on the display, and
        // waiting for it would succeed without a new reading.
        x.weigh(12540);
        x.capture();
        WB_VERIFY_PROMPTS(x.site.p);
        QCOMPARE(x.truckBox()->text().trimmed(), QStringLiteral("12540"));
    }
}

void TestTradeProfile::zeroReturnBetweenTrucks() {
    Screen x;
    x.site.s.ScaleZeroBand = 20;
    QVERIFY(x.open(false, true, 12520));
    const QString replace = QStringLiteral("هل تريد تعديل وزن السيارة");
    // The trace: a truck captured, still on the deck, captured again: refused.
    x.capture();
    QCOMPARE(x.truckBox()->text().trimmed(), QStringLiteral("12520"));
    x.weigh(12540);
    // The prompts come in this order: the box is already filled, so replacing is asked first, and
    // the capture is refused even after Yes.
    x.site.p.expect(replace, Prompter::Answer::Yes);
    x.site.p.expect(CaptureRules::noZeroReturnMessage());
    x.capture();
    WB_VERIFY_PROMPTS(x.site.p);
    QCOMPARE(x.truckBox()->text().trimmed(), QStringLiteral("12520"));
    // Down to 40 kg is not back to zero; 20 kg is, then the next truck drives on.
    x.weigh(40);
    x.weigh(9000);
    x.site.p.expect(replace, Prompter::Answer::Yes);
    x.site.p.expect(CaptureRules::noZeroReturnMessage());
    x.capture();
    // Exactly the band of 20 counts as back to zero, so the capture of 8000 brings only the
    // question about replacing.
    x.weigh(20);
    x.weigh(8000);
    x.site.p.expect(replace, Prompter::Answer::Yes);
    x.capture();
    WB_VERIFY_PROMPTS(x.site.p);
    QCOMPARE(x.truckBox()->text().trimmed(), QStringLiteral("8000"));
}

void TestTradeProfile::settingsSavedAndTaken() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    ScaleSettings service(site.t.db(), site.s, site.p);
    ScaleSettingsText v = service.load();
    QCOMPARE(v.profile, QStringLiteral("0"));
    // A capacity off the interval is refused, nothing written.
    v.profile = QStringLiteral("1");
    v.interval = QStringLiteral("20");
    // 60010 / 20 = 3000.5, so this capacity is not a whole number of intervals.
    v.max = QStringLiteral("60010");
    site.p.expect(QStringLiteral("سعة الميزان والحد الأدنى يجب ان يكونا من مضاعفات فترة الميزان"));
    QVERIFY(!service.save(v));
    WB_VERIFY_PROMPTS(site.p);
    QVERIFY(!site.s.ScaleLimits.on);
    // Saved: the session judges at once, and the next login reads the same.
    v.max = QStringLiteral("60000");
    v.zeroBand = QStringLiteral("20");
    QVERIFY(service.save(v));
    QVERIFY(site.s.ScaleLimits.on);
    // The minimum was left empty, so the session works with the derived 20 × 20, while the stored
    // text read back below stays empty.
    QCOMPARE(site.s.ScaleLimits.min, 400.0);
    QCOMPARE(site.s.ScaleZeroBand, 20.0);
    QVERIFY(site.s.ScaleJoinFrames);  // on with the profile
    QCOMPARE(site.s.ScaleFreshMs, 1000);
    const ScaleSettingsText again = service.load();
    QCOMPARE(again.profile, QStringLiteral("1"));
    QCOMPARE(again.interval, QStringLiteral("20"));
    QCOMPARE(again.max, QStringLiteral("60000"));
    QCOMPARE(again.min, QString());
    QCOMPARE(again.freshMs, QStringLiteral("1000"));
    // The stored setting keeps its own value, although the session joins frames while the profile
    // is on.
    QCOMPARE(again.joinFrames, QStringLiteral("0"));
}

void TestTradeProfile::profileOffChangesNothing() {
    // Saving the settings as they come adds none of the profile's columns.
    {
        wb::test::WeighingSite site(QStringLiteral("3"), kNow);
        ScaleSettings service(site.t.db(), site.s, site.p);
        ScaleSettingsText v = service.load();
        // Saved exactly as loaded, with the profile at 0. The select * then shows which columns
        // the table really has after the save.
        QVERIFY(service.save(v));
        RecordSet rs = site.t->openRecordSet(QStringLiteral("select * from TblScaleSetting"));
        QVERIFY(!rs.hasColumn(QStringLiteral("ScaleProfile")));
        QVERIFY(!site.s.ScaleLimits.on);
        QVERIFY(!site.s.ScaleJoinFrames);
    }
    // Off, every weight the scale shows is captured and every typed one saved,
    // as before: off the interval, above capacity, below the minimum.
    for (const bool second : {false, true}) {
        for (const qint64 w : {qint64(12510), qint64(60200), qint64(300)}) {
            Screen x;
            // Real limits with only the switch off, and a zero band as well: this shows that the
            // switch alone disables the checks, not missing numbers.
            x.site.s.ScaleLimits = tradeLimits();
            x.site.s.ScaleLimits.on = false;
            x.site.s.ScaleZeroBand = 20;
            QVERIFY(x.open(second, false, w));
            x.capture();
            x.site.p.expect(QStringLiteral("هل تريد تعديل وزن السيارة"), Prompter::Answer::Yes);
            x.capture();  // no return to zero asked for
            WB_VERIFY_PROMPTS(x.site.p);
            QCOMPARE(x.truckBox()->text().trimmed(), QString::number(w));
            // One more than the captured weight, so 12511, 60201 or 301: off the interval each
            // time, and different from the capture, so the stored value proves that the typed text
            // was saved.
            x.truckBox()->setText(QString::number(w + 1));
            x.site.p.allowAny();
            x.save();
            if (second)
                QCOMPARE(x.site.t->scalar(QStringLiteral("select Car_W2 from weight where ID=5")).toDouble(), double(w + 1));
            else
                QCOMPARE(x.site.column("Tempweight", QStringLiteral("88"), "Car_W1").toDouble(), double(w + 1));
        }
    }
}

QTEST_MAIN(TestTradeProfile)
#include "test_tradeprofile.moc"
