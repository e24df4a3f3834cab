// The first weighing: the service's checks, questions and rows, and the
// screen driven like an operator with a live simulated scale.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/database.h"
#include "data/recordset.h"
#include "reports/pdftext.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "typedweightcases.h"
#include "weighingsite.h"
#include "weighing/first/firstweighing.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/shared/stablecapture.h"
#include "weighing/shared/weighingdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTimeEdit>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::Simulator;
using wb::test::TestDb;

namespace {

// The padding spaces belong to the message: the screen tests expect this text exactly as the save
// button shows it.
const QString kSaved = QStringLiteral("             تم الحفظ          ");
// Asked when the car already has a row in Tempweight. Yes replaces that row and gives the car a
// new ticket number; No refuses the save and leaves the row as it was.
const QString kAlreadyPending = QStringLiteral("تم وزن هذه السيارة وزنة اولى مسبقا هل تريد الغاءها؟");
// Asked when a pending weighing is saved for a car that has a row in Fixedweight. It comes before
// kAlreadyPending when the car has both, and Yes removes the fixed row once the save succeeds.
const QString kFixedPending = QStringLiteral("سيتم الغاء حفظ الوزنة الاولى لهذه السيارة كوزن  ثابت؟");
// Asked only when a fixed weight is saved for a car that already has one. A pending row of the
// same car raises no question in that case.
const QString kReplaceFixed = QStringLiteral("يستم تعديل الوزن الثابت للسيارة فهل انت متأكد ؟");
// An afternoon time with one-digit minutes and seconds, so the stored text shows both the 12-hour
// form and the zero padding: 15:07:09 is written as "03:07 PM".
const QDateTime kNow(QDate(2026, 12, 16), QTime(15, 7, 9));

// A level-1 operator at kNow.
struct Site : wb::test::WeighingSite {
    // The level decides whether the weight boxes can be typed into: "3" may type, "1" may only
    // capture. Tests that type weights pass "3".
    explicit Site(const QString& level = QStringLiteral("1")) : WeighingSite(level, kNow) {}
};

// A weighed truck, ready to save.
FirstWeighingEntry truck(const QString& carNo, const QString& weight = QStringLiteral(" 12500")) {
    FirstWeighingEntry e;
    e.carNo = carNo;
    // Box text and captured text are the same, so Field1 stays "0" unless a test changes one of
    // them.
    e.carW1 = weight;
    e.carCaptured = weight;
    // The service goes by this flag, not by the weight text: with it false the save is refused
    // even though carW1 holds a number.
    e.truckWeighed = true;
    e.carDate = kNow.date();
    e.makDate = kNow.date();
    e.carTime = kNow.time();
    e.makTime = kNow.time();
    return e;
}

}  // namespace

// Slots that need a database build their own Site, so ticket numbers start from a known state in
// each of them. The exception is screenTypedWeights, whose rows share one site and one screen and
// must therefore reset the form and use distinct car numbers. A slot with a matching _data slot
// runs once for each of its rows.
class TestFirstWeighing : public QObject {
    Q_OBJECT
private slots:
    void saveChecks_data();
    void saveChecks();
    void columnsWritten();
    void field1_data();
    void field1();
    void screenTypedWeights_data();
    void screenTypedWeights();
    void captureAsksOverAWeight_data();
    void captureAsksOverAWeight();
    void sameCarTwice();
    void pendingOverFixedWeight_data();
    void pendingOverFixedWeight();
    void fixedWeightLeavesPending();
    void failedWriteChangesNothing();
    void choiceListsSkipEmpty();
    void screenCaptureAndCovers();
    void screenSaveClearsAndKeeps();
    void screenZeroWeightAndPrint();
    void printOfATicketGoneMeanwhile();
    void stableCaptureWaitsForMark();
    void stableCaptureTimesOut();
    void stableCaptureUnmarkedIndicator();
    void screenLevel3TypesWeight();
    void screenKeysLayoutAndLeaving();

private:
    // One level-3 screen for the whole table of typed weights.
    std::unique_ptr<Site> typedSite_;
    // Declared after typedSite_ so that it is destroyed first: the screen holds a pointer to that
    // site's clock.
    std::unique_ptr<FrmFristWeight> typedScreen_;
};

// The fault number tells saveChecks which single detail to spoil; appTitle says whether the
// message carries the "Weighbridge" title or an empty one. Only the missing trailer number has the
// title.
void TestFirstWeighing::saveChecks_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("appTitle");
    QTest::newRow("no car number") << 0 << QStringLiteral("يجب ادخال رقم السيارة") << false;
    QTest::newRow("truck not weighed") << 1 << QStringLiteral("يجب وزن السيارة") << false;
    QTest::newRow("no trailer number") << 2 << QStringLiteral("يجب ادخال رقم المقطورة") << true;
    QTest::newRow("trailer not weighed") << 3 << QStringLiteral("يجب وزن المقطورة") << false;
}

// Starts from an entry that would pass and breaks one thing, so the message shown can come only
// from the check under test.
void TestFirstWeighing::saveChecks() {
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(bool, appTitle);
    Site site;
    FirstWeighing fw(site.t.db(), site.s, site.p);
    FirstWeighingEntry e = truck(QStringLiteral("123"));
    // The trailer's number and weight are required only when it is weighed separately, so faults 2
    // and 3 need this flag while 0 and 1 are tested without it.
    e.trailerSeparate = fault >= 2;
    e.makNo = QStringLiteral("55");
    e.trailerWeighed = true;
    // Two spaces rather than an empty string: a blank car number counts as missing.
    if (fault == 0) e.carNo = QStringLiteral("  ");
    if (fault == 1) e.truckWeighed = false;
    if (fault == 2) e.makNo.clear();
    if (fault == 3) e.trailerWeighed = false;
    site.p.expect(message);
    QVERIFY(!fw.SaveFirstWeighing(e));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.p.shown().first().title, appTitle ? QStringLiteral("Weighbridge") : QString());
    QCOMPARE(site.p.shown().first().buttons, Prompter::Buttons::Ok);
    // A refused save must not leave a row behind.
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
}

// Saves an entry with every detail filled in and reads the row back as text, which pins both the
// column each field goes to and the format it is stored in.
void TestFirstWeighing::columnsWritten() {
    Site site;
    // Finished tickets count for the numbering too: with 40 in weight and Tempweight empty, the
    // next first weighing gets 41.
    site.t.addWeighing(QStringLiteral("weight"), 40);
    FirstWeighing fw(site.t.db(), site.s, site.p);
    // Two conversions are checked here: the car number is text and keeps its leading zeros, while
    // " 12500kg" is stored as the number 12500.
    FirstWeighingEntry e = truck(QStringLiteral("00123"), QStringLiteral(" 12500kg"));
    // The apostrophe would end an SQL string literal early if the name were pasted into the
    // statement.
    e.custName = QStringLiteral("شركة O'Neil");
    e.driverName = QStringLiteral("سعيد");
    e.carType = QStringLiteral("نقل");
    e.city = QStringLiteral("الجيزة");
    e.cargo = QStringLiteral("رمل");
    e.rmk = QStringLiteral("ملاحظة");
    e.makNo = QStringLiteral("77");
    e.makW1 = QStringLiteral(" 3000");
    e.makCaptured = QStringLiteral(" 3000");
    e.trailerSeparate = true;
    e.trailerWeighed = true;
    e.containerName = QStringLiteral("20 قدم");
    e.containerCount = QStringLiteral("2");
    e.direction = 2;
    // Differs from the truck's time to show that the two columns use different formats: the
    // trailer's is 24-hour with seconds, "09:04:05", the truck's 12-hour without them, "03:07 PM".
    e.makTime = QTime(9, 4, 5);
    QVERIFY(fw.SaveFirstWeighing(e));
    QCOMPARE(fw.lastTicketNumber(), 41);
    WB_VERIFY_PROMPTS(site.p);
    RecordSet rs = site.t->openRecordSet(QStringLiteral("select * from Tempweight"));
    QCOMPARE(rs.recordCount(), 1);
    const std::pair<const char*, QString> expected[] = {
        {"ID", "41"},           {"Car_No", "00123"},          {"Car_W1", "12500"},     {"Mak_No", "77"},
        {"Mak_W1", "3000"},     {"Cust_Name", e.custName},    {"Driver_Name", "سعيد"}, {"Car_Type", "نقل"},
        {"City", "الجيزة"},     {"Cargo", "رمل"},             {"Rmk", "ملاحظة"},       {"In_Out_ext", "2"},
        {"Car_Date1", "2026-12-16"}, {"Car_Time1", "03:07 PM"}, {"Mak_Date1", "2026-12-16"}, {"Mak_Time1", "09:04:05"},
        {"ContainerName", "20 قدم"}, {"ContainerCount", "2"},  {"FIRST_USER", "1"},      {"Field1", "0"},
        {"del", "0"}};
    for (const auto& [col, value] : expected) QCOMPARE(rs.text(QString::fromLatin1(col)), value);
    // The two hours where a 12-hour clock goes wrong most easily: 00:05 must read 12 AM, not 0,
    // and 12:30 must read PM.
    QCOMPARE(carTimeText(QTime(0, 5), QLocale::c()), QStringLiteral("12:05 AM"));
    QCOMPARE(carTimeText(QTime(12, 30), QLocale::c()), QStringLiteral("12:30 PM"));
}

// Field1 is "1" when a weight in a box differs from the weight last captured for it. Each row
// gives box and captured text for truck and trailer, and the flag expected from them.
void TestFirstWeighing::field1_data() {
    QTest::addColumn<QString>("carBox");
    QTest::addColumn<QString>("carCaptured");
    QTest::addColumn<QString>("makBox");
    QTest::addColumn<QString>("makCaptured");
    QTest::addColumn<QString>("flag");
    QTest::newRow("both captured") << " 12000" << " 12000" << "" << "" << "0";
    QTest::newRow("typed after capture") << "12500" << " 12000" << "" << "" << "1";
    // The comparison is by number: "12000 " and " 12000" differ as text but both are 12000, so
    // nothing counts as changed.
    QTest::newRow("same number other text") << "12000 " << " 12000" << "" << "" << "0";
    QTest::newRow("same number in arabic-indic digits")
        << QStringLiteral("\u0661\u0662\u0660\u0660\u0660") << " 12000" << "" << "" << "0";
    // An empty box counts as 0, which differs from the 3000 captured earlier, so emptying a
    // captured box sets the flag as well.
    QTest::newRow("empty trailer box, earlier capture 3000") << " 12000" << " 12000" << "" << " 3000" << "1";
}

// Runs each row twice, first as a pending weighing and then as a fixed weight, because the flag is
// worked out only for the pending one.
void TestFirstWeighing::field1() {
    QFETCH(QString, carBox);
    QFETCH(QString, carCaptured);
    QFETCH(QString, makBox);
    QFETCH(QString, makCaptured);
    QFETCH(QString, flag);
    Site site;
    FirstWeighing fw(site.t.db(), site.s, site.p);
    FirstWeighingEntry e = truck(QStringLiteral("5"));
    e.carW1 = carBox;
    e.carCaptured = carCaptured;
    e.makW1 = makBox;
    e.makCaptured = makCaptured;
    QVERIFY(fw.SaveFirstWeighing(e));
    QCOMPARE(site.column("Tempweight", QStringLiteral("5"), "Field1").toString(), flag);
    // A fixed weight does not set it.
    e.fixedWeight = true;
    // Car 5 now has a pending row as well; the fixed weight goes to its own table beside it. For
    // "typed after capture" (12500 against 12000) this leaves "1" in Tempweight and "0" in
    // Fixedweight.
    QVERIFY(fw.SaveFirstWeighing(e));
    QCOMPARE(site.column("Fixedweight", QStringLiteral("5"), "Field1").toString(), QStringLiteral("0"));
}

// A second first weighing of a pending car replaces its ticket only after a Yes. Car B is there to
// hold number 2, so that the number given to the replacement can be told from A's old one.
void TestFirstWeighing::sameCarTwice() {
    Site site;
    FirstWeighing fw(site.t.db(), site.s, site.p);
    QVERIFY(fw.SaveFirstWeighing(truck(QStringLiteral("A"))));
    QVERIFY(fw.SaveFirstWeighing(truck(QStringLiteral("B"))));
    QCOMPARE(fw.lastTicketNumber(), 2);
    site.p.expect(kAlreadyPending, Prompter::Answer::No);
    QVERIFY(!fw.SaveFirstWeighing(truck(QStringLiteral("A"), QStringLiteral(" 9000"))));
    // After No the first weighing is untouched: still 12500, not the 9000 just offered.
    QCOMPARE(site.column("Tempweight", QStringLiteral("A"), "Car_W1").toDouble(), 12500.0);
    site.p.expect(kAlreadyPending, Prompter::Answer::Yes);
    QVERIFY(fw.SaveFirstWeighing(truck(QStringLiteral("A"), QStringLiteral(" 9000"))));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count("Tempweight", QStringLiteral("A")), 1);
    // The replacement does not take over number 1. B still holds 2, so A's new ticket is 3.
    QCOMPARE(site.column("Tempweight", QStringLiteral("A"), "ID").toInt(), 3);
    QCOMPARE(site.column("Tempweight", QStringLiteral("A"), "Car_W1").toDouble(), 9000.0);
    QCOMPARE(site.p.shown().first().buttons, Prompter::Buttons::YesNo);
}

// Each row lists the answers in the order the questions come: the fixed weight first, then the
// pending row if there is one. A No at either point must leave both tables as they were.
void TestFirstWeighing::pendingOverFixedWeight_data() {
    QTest::addColumn<bool>("alsoPending");
    QTest::addColumn<QList<int>>("answers");  // 1 Yes, 0 No, in order
    QTest::addColumn<bool>("stored");
    QTest::newRow("Yes") << false << QList<int>{1} << true;
    QTest::newRow("No") << false << QList<int>{0} << false;
    QTest::newRow("Yes/Yes over a pending row") << true << QList<int>{1, 1} << true;
    // The Yes to the first question must not take effect by itself: the fixed row may go only if
    // the whole save goes through.
    QTest::newRow("Yes/No keeps the fixed weight") << true << QList<int>{1, 0} << false;
}

// Seeds a fixed weight for car 9, and on request a pending ticket 7, then checks which rows are
// left after the scripted answers.
void TestFirstWeighing::pendingOverFixedWeight() {
    QFETCH(bool, alsoPending);
    QFETCH(QList<int>, answers);
    QFETCH(bool, stored);
    Site site;
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{QStringLiteral("Car_No"), QStringLiteral("9")},
                                                          {QStringLiteral("Car_W1"), 15000}});
    if (alsoPending) site.t.addWeighing(QStringLiteral("Tempweight"), 7, {{QStringLiteral("Car_No"), QStringLiteral("9")}});
    FirstWeighing fw(site.t.db(), site.s, site.p);
    for (int i = 0; i < answers.size(); ++i)
        site.p.expect(i == 0 ? kFixedPending : kAlreadyPending, answers[i] ? Prompter::Answer::Yes : Prompter::Answer::No,
                      true);
    QCOMPARE(fw.SaveFirstWeighing(truck(QStringLiteral("9"))), stored);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count("Fixedweight", QStringLiteral("9")), stored ? 0 : 1);
    // One pending row is left either because the new one was stored or because the old one was
    // kept; the ID checks below tell which of the two it is.
    QCOMPARE(site.count("Tempweight", QStringLiteral("9")), stored || alsoPending ? 1 : 0);
    // Ticket 7 is gone before the new number is chosen. No other ticket is left to count from, so
    // numbering starts at 1 whether or not there was a pending row.
    if (stored) QCOMPARE(site.column("Tempweight", QStringLiteral("9"), "ID").toInt(), alsoPending ? 1 : 1);
    // Number 7 proves that this is the old pending row and not a rewritten one.
    if (!stored && alsoPending) QCOMPARE(site.column("Tempweight", QStringLiteral("9"), "ID").toInt(), 7);
}

// A fixed weight lives beside the pending tickets: it takes no ticket number, asks nothing about a
// pending row and leaves that row in place. Only an existing fixed weight of the same car raises a
// question.
void TestFirstWeighing::fixedWeightLeavesPending() {
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 4, {{QStringLiteral("Car_No"), QStringLiteral("00123")}});
    FirstWeighing fw(site.t.db(), site.s, site.p);
    FirstWeighingEntry e = truck(QStringLiteral("00123"));
    e.fixedWeight = true;
    QVERIFY(fw.SaveFirstWeighing(e));
    // No ticket number is given out for a fixed weight, so 0 is reported and the row itself is
    // stored with ID 0.
    QCOMPARE(fw.lastTicketNumber(), 0);
    QCOMPARE(site.column("Fixedweight", QStringLiteral("00123"), "ID").toInt(), 0);
    QCOMPARE(site.count("Tempweight", QStringLiteral("00123")), 1);
    // Car numbers are matched as text, so "00123" and "123" are two different cars.
    QCOMPARE(site.count("Fixedweight", QStringLiteral("123")), 0);
    // Another car's fixed weight has ID 0 too.
    QVERIFY(fw.SaveFirstWeighing([&] { auto o = e; o.carNo = QStringLiteral("8"); return o; }()));
    // ID does not identify a row in Fixedweight, since every fixed weight stored here has 0; the
    // car number has to be used instead.
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from Fixedweight where ID=0")).toInt(), 2);
    e.carW1 = e.carCaptured = QStringLiteral(" 16000");
    site.p.expect(kReplaceFixed, Prompter::Answer::No);
    QVERIFY(!fw.SaveFirstWeighing(e));
    site.p.expect(kReplaceFixed, Prompter::Answer::Yes);
    QVERIFY(fw.SaveFirstWeighing(e));
    WB_VERIFY_PROMPTS(site.p);
    // Replaced, not added: the Yes leaves one row for the car, holding the new 16000.
    QCOMPARE(site.count("Fixedweight", QStringLiteral("00123")), 1);
    QCOMPARE(site.column("Fixedweight", QStringLiteral("00123"), "Car_W1").toDouble(), 16000.0);
}

// The save deletes the fixed row and the pending row before it inserts the new one. When the
// insert fails, both deletions must be undone, or the car would lose its weights with nothing
// stored in their place.
void TestFirstWeighing::failedWriteChangesNothing() {
    Site site;
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{QStringLiteral("Car_No"), QStringLiteral("9")}});
    site.t.addWeighing(QStringLiteral("Tempweight"), 3, {{QStringLiteral("Car_No"), QStringLiteral("9")}});
    // The insert fails after both deletions have run.
    site.t.addFailingTrigger(QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT"), QStringLiteral("Tempweight"),
                             QStringLiteral("disk is full"));
    FirstWeighing fw(site.t.db(), site.s, site.p);
    // Both questions are answered Yes so that the save gets as far as the writes; a No would stop
    // it before the trigger could fire.
    site.p.expect(kFixedPending, Prompter::Answer::Yes, true);
    site.p.expect(kAlreadyPending, Prompter::Answer::Yes);
    site.p.expectContaining(QStringLiteral("disk is full"));
    QVERIFY(!fw.SaveFirstWeighing(truck(QStringLiteral("9"))));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.p.shown().last().icon, Prompter::Icon::Critical);
    // The operator is told that the weighing was not saved, along with the database's own reason.
    QVERIFY(site.p.shown().last().text.contains(QStringLiteral("لم يتم حفظ الوزنة")));
    QCOMPARE(site.count("Fixedweight", QStringLiteral("9")), 1);
    QCOMPARE(site.column("Tempweight", QStringLiteral("9"), "ID").toInt(), 3);
    // The failure must also end the transaction, otherwise the next save on this connection would
    // start inside the failed one.
    QVERIFY(!site.t->inTransaction());
}

// Seeds each source table with empty, NULL or repeated values and checks what reaches the
// drop-down lists. The lists follow different rules: customers and car types appear once each,
// while cargo keeps its repeats.
void TestFirstWeighing::choiceListsSkipEmpty() {
    Site site;
    site.t->execute(QStringLiteral("insert into custmers (Name) values ('b'), (''), (NULL), ('a'), ('b')"));
    site.t->execute(QStringLiteral("insert into cargo (Cargo) values ('x'), ('x'), ('')"));
    site.t->execute(QStringLiteral("insert into ComboTbl (City) values ('ي'), ('أ'), (NULL)"));
    site.t.addWeighing(QStringLiteral("weight"), 1, {{QStringLiteral("Car_Type"), QStringLiteral("نقل")}});
    site.t.addWeighing(QStringLiteral("weight"), 2, {{QStringLiteral("Car_Type"), QStringLiteral("نقل")}});
    const ChoiceLists l = readChoiceLists(site.t.db());
    // Compared as a set because the order of the customers is not fixed here. A set would hide a
    // repeated "b", which is why the size is checked separately below.
    QCOMPARE(QSet<QString>(l.customers.begin(), l.customers.end()), (QSet<QString>{"a", "b"}));
    QCOMPARE(l.customers.size(), 2);
    QCOMPARE(l.cargo, (QStringList{"x", "x"}));
    // Inserted in the opposite order, so this shows that the cities come back sorted.
    QCOMPARE(l.cities, (QStringList{"أ", "ي"}));
    // Car types are gathered from the finished tickets in weight; two tickets with the same type
    // give one entry.
    QCOMPARE(l.carTypes, QStringList{"نقل"});
}

// Drives the capture button against a live simulated scale: the first capture, a second one over
// an existing weight, and the switch to the trailer. The covers in Text1 hide the dates and times
// until a weight is taken, 0 and 1 for the truck, 2 and 3 for the trailer.
void TestFirstWeighing::screenCaptureAndCovers() {
    Site site;
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(sim.dir, sim.link));
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The reading arrives over the simulated port while the event loop runs, so the test has to
    // wait for it; a click made earlier would capture something else.
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    QVERIFY(w.Check1->isVisible());
    QVERIFY(w.Frame3->isEnabled());
    QVERIFY(!w.Frame4->isEnabled());
    QVERIFY(!w.Option5->isEnabled());
    for (QLineEdit* cover : w.Text1) QVERIFY(!cover->isHidden());

    // Empty box: captured at once, its date and time uncovered.
    site.clock.set(kNow.addSecs(60));
    // The clock was moved on by a minute after loading, so the time checked below can only be that
    // of the capture, not that of opening the screen.
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.TxtCar_W1->text(), w.MyComm1->DiGiNumber());
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("12500"));
    QCOMPARE(w.DtpCar_Time1->time(), kNow.addSecs(60).time());
    QVERIFY(w.Text1[0]->isHidden() && w.Text1[1]->isHidden());
    QVERIFY(!w.Text1[2]->isHidden() && !w.Text1[3]->isHidden());

    // A second capture asks; No keeps the weight.
    sim.send("weight 13000");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("13000"), 5000);
    site.p.expect(QStringLiteral("هل تريد تعديل وزن السيارة"), Prompter::Answer::No);
    // Puts the covers back, so that the check after the No shows this click removing them again
    // rather than a leftover from the first capture.
    w.hidedate();
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("12500"));
    QVERIFY(w.Text1[0]->isHidden());  // uncovered all the same
    site.p.expect(QStringLiteral("هل تريد تعديل وزن السيارة"), Prompter::Answer::Yes);
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("13000"));
    QCOMPARE(site.p.shown().first().icon, Prompter::Icon::Question);

    // The trailer: only while weighed separately, and captures follow the
    // destination even after the check box is cleared.
    w.ChKMak->setChecked(true);
    QVERIFY(w.Option5->isEnabled());
    // The destination decides which box a capture fills, and only the frame of the chosen part is
    // enabled, so truck and trailer are never both open.
    w.Option5->setChecked(true);
    QVERIFY(w.Frame4->isEnabled());
    QVERIFY(!w.Frame3->isEnabled());
    w.ChKMak->setChecked(false);
    QVERIFY(!w.Option5->isEnabled());
    QVERIFY(w.Option5->isChecked());
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    // The check box is off, yet the weight goes to the trailer's box, because Option5 is still the
    // chosen destination.
    QCOMPARE(w.txtMak_W1->text().trimmed(), QStringLiteral("13000"));
    QVERIFY(w.Text1[2]->isHidden() && w.Text1[3]->isHidden());
    WB_VERIFY_PROMPTS(site.p);
}

// Three vehicles in a row on one screen, two fixed weights and then a pending ticket, to show what
// a save resets for the next vehicle and which choices carry over.
void TestFirstWeighing::screenSaveClearsAndKeeps() {
    Site site;
    site.t->execute(QStringLiteral("insert into custmers (Name) values ('شركة النيل')"));
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(sim.dir, sim.link));
    w.load();
    w.show();
    QCOMPARE(w.CmbCust_Name->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    // Not in the customer list, whose only entry is the one inserted above: the boxes accept free
    // text and the row must keep it as typed.
    w.CmbCust_Name->setEditText(QStringLiteral("عميل جديد"));
    w.CmbCar_Type->setEditText(QStringLiteral("قلاب"));
    w.txtCar_No->setText(QStringLiteral("00123"));
    // Stored as 2 in In_Out_ext. It is not the default, so the check for Optout after the save
    // shows that the direction is reset.
    w.Optin->setChecked(true);
    w.Check1->setChecked(true);
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.p.shown().first().title, QString());
    // Stored as a fixed weight, as typed.
    QCOMPARE(site.column("Fixedweight", QStringLiteral("00123"), "Cust_Name").toString(), QStringLiteral("عميل جديد"));
    QCOMPARE(site.column("Fixedweight", QStringLiteral("00123"), "In_Out_ext").toInt(), 2);
    // Cleared for the next vehicle; Check1 and the destination stay.
    QVERIFY(w.txtCar_No->text().isEmpty());
    QVERIFY(w.CmbCust_Name->currentText().isEmpty());
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    QCOMPARE(w.TxtContainerCount->text(), QStringLiteral("0"));
    QVERIFY(w.Optout->isChecked());
    QVERIFY(w.Check1->isChecked());
    QVERIFY(w.Option4->isChecked());
    for (QLineEdit* cover : w.Text1) QVERIFY(!cover->isHidden());
    // The save button must be usable again, as the next vehicle is saved from the same screen.
    QVERIFY(w.Image3->isEnabled());
    // The next vehicle is a fixed weight too; then a pending ticket.
    w.txtCar_No->setText(QStringLiteral("55"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    QCOMPARE(site.count("Fixedweight", QStringLiteral("55")), 1);
    w.Check1->setChecked(false);
    w.txtCar_No->setText(QStringLiteral("56"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // The two fixed weights before it used up no ticket numbers, so the first pending ticket is
    // number 1.
    QCOMPARE(site.column("Tempweight", QStringLiteral("56"), "ID").toInt(), 1);
    QCOMPARE(site.column("Tempweight", QStringLiteral("56"), "Car_W1").toDouble(), 12500.0);
}

// The two save buttons treat a captured weight of 0 differently: Image3 refuses it, while Image6,
// save and print, stores and prints it. The test then checks the printed text for a pending ticket
// and for a fixed weight.
void TestFirstWeighing::screenZeroWeightAndPrint() {
    Site site;
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("0")}));
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(sim.dir, sim.link));
    w.load();
    w.show();
    // Waiting for received data as well as for "0" makes sure the zero was sent by the scale and
    // is not just the state before the first frame.
    QTRY_VERIFY_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed() == QStringLiteral("0") && w.MyComm1->InputData().size() > 0,
                             5000);
    // Sets the next ticket number to 78, a value that can be looked for in the printed text.
    site.t.addWeighing(QStringLiteral("weight"), 77);
    w.txtCar_No->setText(QStringLiteral("321"));
    // Save and print with no car number: the message, no print.
    w.txtCar_No->clear();
    site.p.expect(QStringLiteral("يجب ادخال رقم السيارة"));
    QTest::mouseClick(w.Image6, Qt::LeftButton);
    w.txtCar_No->setText(QStringLiteral("321"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    site.p.expect(QStringLiteral("يجب اجراء الوزن اولا"));
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    // Image3 stopped before the service wrote anything, so the Image6 click that follows starts
    // without a pending row and needs no question.
    QCOMPARE(site.count("Tempweight", QStringLiteral("321")), 0);
    QCOMPARE(site.p.shown().last().title, QStringLiteral("Weighbridge"));
    // Save and print stores it and prints the new ticket number.
    QTest::mouseClick(w.Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.column("Tempweight", QStringLiteral("321"), "ID").toInt(), 78);
    const auto& result = w.service().ticketPrint().Crpt().lastResult();
    QVERIFY2(result.ok, qPrintable(result.pdfFile));
    const QString text = wb::test::pdfText(result.pdfFile);
    QVERIFY2(text.contains(QStringLiteral("78")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("321")), qPrintable(text));
    // The ticket names its kind, here a first weighing; the fixed weight printed further down
    // carries a different label.
    QVERIFY2(text.contains(QStringLiteral("وزن اول")), qPrintable(text));
    // A fixed weight prints from its own row.
    w.Check1->setChecked(true);
    w.txtCar_No->setText(QStringLiteral("654"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QTest::mouseClick(w.Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    const QString fixed = wb::test::pdfText(w.service().ticketPrint().Crpt().lastResult().pdfFile);
    // A fixed weight has ID 0 and no ticket number to look for, so the car number and the label
    // identify the print.
    QVERIFY2(fixed.contains(QStringLiteral("654")) && fixed.contains(QStringLiteral("وزن ثابت")), qPrintable(fixed));
}

// Saved, then completed by another station before its print: the print
// says so and writes nothing, instead of a blank ticket.
void TestFirstWeighing::printOfATicketGoneMeanwhile() {
    // Saved without printing, so that the other connection can take the ticket away before
    // printLast looks for it.
    Site site;
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(sim.dir, sim.link));
    w.load();
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    w.txtCar_No->setText(QStringLiteral("321"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    const int ticket = site.column("Tempweight", QStringLiteral("321"), "ID").toInt();
    QVERIFY(ticket > 0);
    {
        // A second connection plays the other station. It moves the row in one transaction, so the
        // ticket is never seen in both tables or in neither, and the block closes the connection
        // before the print.
        std::unique_ptr<Database> other = site.t.openAnother();
        other->transaction([&] {
            // Copies by position, which works only while weight and Tempweight have the same
            // columns in the same order.
            other->execute(QStringLiteral("insert into weight select * from Tempweight where ID=?"), {ticket});
            other->execute(QStringLiteral("delete from Tempweight where ID=?"), {ticket});
        });
    }
    const QDir out(QDir(site.t.dir()).filePath(QStringLiteral("out")));
    // Listed before the print, so that comparing the names afterwards shows whether any PDF was
    // added.
    const QStringList before = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    site.p.expectContaining(QStringLiteral("لا توجد بيانات التذكرة رقم %1 للطباعة").arg(ticket));
    QVERIFY(!w.service().printLast());
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.p.shown().last().icon, Prompter::Icon::Critical);
    QCOMPARE(out.entryList({QStringLiteral("*.pdf")}, QDir::Files), before);
    QVERIFY(!site.t->inTransaction());
}

// Checks first that the weight boxes are read-only for level 1 and open for level 3, then that
// typing alone does not count as weighing.
void TestFirstWeighing::screenLevel3TypesWeight() {
    for (const char* level : {"1", "3"}) {
        Site site{QString::fromLatin1(level)};
        FrmFristWeight w(site.ctx, &site.clock);
        w.MyComm1->setPortMapFile(QDir(site.t.dir()).filePath(QStringLiteral("settings.ini")));
        site.p.allowAny();  // the port may not open here
        w.load();
        QCOMPARE(w.TxtCar_W1->isReadOnly(), level[0] != '3');
        QCOMPARE(w.txtMak_W1->isReadOnly(), level[0] != '3');
    }
    Site site{QStringLiteral("3")};
    site.p.allowAny();
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(QDir(site.t.dir()).filePath(QStringLiteral("settings.ini")));
    w.load();
    // Drops whatever loading the screen reported about the port, so the last message shown below
    // is the answer to the save.
    site.p.clear();
    // Typed, never captured: the truck still counts as not weighed.
    w.txtCar_No->setText(QStringLiteral("9"));
    w.TxtCar_W1->setText(QStringLiteral("12500"));
    // Goes straight to the service with the screen's entry, so the refusal comes from the
    // service's own check and not from the save button's.
    QVERIFY(!w.service().SaveFirstWeighing(w.entry()));
    QCOMPARE(site.p.shown().last().text, QStringLiteral("يجب وزن السيارة"));
    // Captured 12000, then typed 12500: stored with Field1 "1".
    w.TxtCar_W1->setProperty("Tag", QStringLiteral(" 12000"));
    w.Showdate();
    QVERIFY(w.service().SaveFirstWeighing(w.entry()));
    QCOMPARE(site.column("Tempweight", QStringLiteral("9"), "Car_W1").toDouble(), 12500.0);
    QCOMPARE(site.column("Tempweight", QStringLiteral("9"), "Field1").toString(), QStringLiteral("1"));
}

// Covers the keyboard path through the details, the layout at different widths, the pressed look
// of the buttons, and the question asked on leaving with unsaved details.
void TestFirstWeighing::screenKeysLayoutAndLeaving() {
    Site site;
    site.p.allowAny();
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(QDir(site.t.dir()).filePath(QStringLiteral("settings.ini")));
    w.load();
    site.p.clear();
    w.resize(1300, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Enter walks the details.
    const QList<QWidget*> path{w.CmbCust_Name, w.CmbDriver_Name, w.CmbCar_Type, w.CmbCity, w.Cmbcargo, w.Optout};
    w.CmbCust_Name->setFocus();
    // Stops one short of the end: the last widget in the path is an option button, which is only
    // the target of the final Enter, while the cast below needs a combo box.
    for (int i = 0; i + 1 < path.size(); ++i) {
        QTest::keyClick(qobject_cast<QComboBox*>(path[i])->lineEdit(), Qt::Key_Return);
        QVERIFY2(path[i + 1]->hasFocus(), qPrintable(path[i + 1]->objectName()));
    }
    w.txtRmk->setFocus();
    QTest::keyClick(w.txtRmk, Qt::Key_Return);
    QVERIFY(w.txtCar_No->hasFocus());
    // The main frame stays centred; details on the right of the scale.
    for (int width : {1100, 1500}) {
        w.resize(width, 900);
        // Lets the resize and the layout take effect before positions are read.
        QCoreApplication::processEvents();
        // The halves are rounded down separately, so with odd sizes the expected position depends
        // on writing the sum in just this way.
        QCOMPARE(w.MainFrame->x(), width / 2 - w.MainFrame->width() / 2);
    }
    QVERIFY(w.Frame1->mapTo(&w, QPoint()).x() > w.Frame2->mapTo(&w, QPoint()).x());
    QVERIFY(w.Frame10->mapTo(&w, QPoint()).y() > w.Frame3->mapTo(&w, QPoint()).y());
    // Pressed border on the save picture, none on save and print.
    QTest::mousePress(w.Image3, Qt::LeftButton);
    QCOMPARE(w.Image3->frameShape(), QFrame::Panel);
    // Released at (-5, -5), outside the picture, so that the press is not completed as a click on
    // the save button.
    QTest::mouseRelease(w.Image3, Qt::LeftButton, {}, QPoint(-5, -5));
    QTest::mousePress(w.Image6, Qt::LeftButton);
    QCOMPARE(w.Image6->frameShape(), QFrame::NoFrame);
    QTest::mouseRelease(w.Image6, Qt::LeftButton, {}, QPoint(-5, -5));
    QVERIFY(w.Image4->isHidden() || !w.Image4->isVisible());
    // Leaving with typed details asks; No keeps the screen.
    w.txtCar_No->setText(QStringLiteral("123"));
    const QString leave = QStringLiteral("لم يتم حفظ بيانات هذه السيارة، هل تريد الخروج دون حفظ؟");
    site.p.expect(leave, Prompter::Answer::No);
    QTest::mouseClick(w.Image5, Qt::LeftButton);
    QVERIFY(w.isVisible());
    // Set up before the click, since a spy records only the signals sent after it was created.
    QSignalSpy second(&w, &FrmFristWeight::secondWeighingRequested);
    site.p.expect(leave, Prompter::Answer::Yes);
    // Image7 asks the same question as Image5, but after a Yes it also requests the second
    // weighing screen, once.
    QTest::mouseClick(w.Image7, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(second.count(), 1);
    WB_VERIFY_PROMPTS(site.p);
}

namespace {
// The first weighing screen on a live simulated scale, taking only stable weights.
struct StableScreen {
    Site site;
    Simulator sim;
    // Last member, so it is destroyed before the simulator it reads from and the site whose clock
    // it uses.
    std::unique_ptr<FrmFristWeight> w;
    // Order matters here: the settings for stable weights are in place before the screen is built
    // and loaded, and the simulator runs before the port is opened. Returns false if the simulator
    // does not start or the window does not appear. Fields of site.s that a test needs must be set
    // before calling this.
    bool open(const QStringList& simArgs, short waitSeconds = 10) {
        site.s.ScaleStableOnly = true;
        site.s.ScaleStableWait = waitSeconds;
        // For an indicator that sends no stability mark, the weight must stay the same for this
        // many seconds to count as stable.
        site.s.ScaleStableHold = 1;
        if (!sim.start(simArgs)) return false;
        w = std::make_unique<FrmFristWeight>(site.ctx, &site.clock);
        w->MyComm1->setPortMapFile(wb::test::writePortMap(sim.dir, sim.link));
        w->load();
        w->show();
        return QTest::qWaitForWindowExposed(w.get());
    }
    QString mark() const { return w->MyComm1->findChild<QLabel*>(QStringLiteral("LblStability"))->text(); }
    QLabel* hint() const { return w->findChild<QLabel*>(QStringLiteral("Label1")); }
};
}  // namespace

// Follows one capture through its states: clicked while the weight moves, waiting, and taken with
// the first stable frame. It then checks a capture of an already stable weight and one dropped by
// clearing the form.
void TestFirstWeighing::stableCaptureWaitsForMark() {
    StableScreen x;
    QVERIFY(x.open({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500"),
                    QStringLiteral("--unstable")}));
    FrmFristWeight& w = *x.w;
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    QVERIFY(w.MyComm1->stabilityMark()->isVisible());
    QTRY_COMPARE(x.mark(), QStringLiteral("الوزن غير مستقر"));
    // Kept because the waiting notice is shown in this same label and must give way to the
    // original text afterwards.
    const QString hint = x.hint()->text();

    // In motion: nothing is taken, the window stays usable and says it waits.
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QVERIFY(w.stableCapture->waiting());
    QVERIFY(x.hint()->text().contains(QStringLiteral("انتظار استقرار الوزن")));
    // Leaves time for more unstable frames to arrive; none of them may fill the box.
    QTest::qWait(300);
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    w.txtCar_No->setText(QStringLiteral("123"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);  // a second click while waiting changes nothing
    QVERIFY(x.site.p.shown().isEmpty());

    // The first stable frame is taken, at the time it came.
    x.site.clock.set(kNow.addSecs(42));
    // Both the weight and the clock change while the capture waits. The box must therefore show
    // 12480 and not the 12500 on display at the click, with the time kNow plus 42 seconds.
    x.sim.send("weight 12480");
    x.sim.send("stable");
    QTRY_VERIFY_WITH_TIMEOUT(!w.stableCapture->waiting(), 5000);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("12480"));
    // The Tag must hold the very text put in the box, as Field1 is later worked out by comparing
    // the two.
    QCOMPARE(w.TxtCar_W1->property("Tag").toString(), w.TxtCar_W1->text());
    QCOMPARE(w.DtpCar_Time1->time(), kNow.addSecs(42).time());
    QCOMPARE(x.mark(), QStringLiteral("الوزن مستقر"));
    QCOMPARE(x.hint()->text(), hint);
    QVERIFY(w.Text1[0]->isHidden());

    // A stable weight is taken at once, after the usual question.
    x.sim.send("weight 12490");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12490"), 5000);
    x.site.p.expect(QStringLiteral("هل تريد تعديل وزن السيارة"), Prompter::Answer::Yes);
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.TxtCar_W1->text().trimmed(), QStringLiteral("12490"), 2000);

    // Clearing the screen drops a waiting capture.
    x.sim.send("unstable");
    QTRY_COMPARE(x.mark(), QStringLiteral("الوزن غير مستقر"));
    // The question comes at the click, before the waiting starts, so no answer is needed later
    // when the weight settles.
    x.site.p.expect(QStringLiteral("هل تريد تعديل وزن السيارة"), Prompter::Answer::Yes);
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QVERIFY(w.stableCapture->waiting());
    w.ClearFirstWeighingForm();
    QVERIFY(!w.stableCapture->waiting());
    x.sim.send("stable");
    QTRY_COMPARE(x.mark(), QStringLiteral("الوزن مستقر"));
    // Gives a capture that was not really dropped the time to fill the box before the check for
    // empty.
    QTest::qWait(200);
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    WB_VERIFY_PROMPTS(x.site.p);
}

// With a waiting time of 1 second and a scale that never settles, the capture gives up with an
// error. The test then makes sure that nothing is half taken, that a later click works, and that a
// closed port is reported at once.
void TestFirstWeighing::stableCaptureTimesOut() {
    StableScreen x;
    QVERIFY(x.open({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500"),
                    QStringLiteral("--unstable")},
                   1));
    FrmFristWeight& w = *x.w;
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    // Scripted before the click because the message appears by itself once the second has passed,
    // while the test is waiting below.
    x.site.p.expect(StableCapture::timeoutMessage(1));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.stableCapture->waiting(), 5000);
    WB_VERIFY_PROMPTS(x.site.p);
    QCOMPARE(x.site.p.shown().last().icon, Prompter::Icon::Critical);
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    // Nothing was taken, so the truck is still "not weighed": neither save stores a weight of 0.
    QVERIFY(!w.Text1[0]->isHidden() && !w.Text1[1]->isHidden());
    w.txtCar_No->setText(QStringLiteral("123"));
    // The two buttons refuse with different texts: Image3 finds no weight in the box, while Image6
    // goes on to the service, which finds the truck not weighed.
    x.site.p.expect(QStringLiteral("يجب اجراء الوزن اولا"));
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    x.site.p.expect(QStringLiteral("يجب وزن السيارة"));
    QTest::mouseClick(w.Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(x.site.p);
    QCOMPARE(x.site.count("Tempweight", QStringLiteral("123")), 0);

    // Nothing is held back: once the truck stands still the next click takes it.
    x.sim.send("stable");
    QTRY_COMPARE(x.mark(), QStringLiteral("الوزن مستقر"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.TxtCar_W1->text().trimmed(), QStringLiteral("12500"), 2000);

    // Without a scale there is nothing to wait for, and nothing changes.
    w.ClearFirstWeighingForm();
    w.MyComm1->setOpenPort(false);
    x.site.p.expect(StableCapture::noScaleMessage());
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    // Unlike a moving weight, a closed port does not start a wait: the message comes straight away
    // and the covers stay on.
    QVERIFY(!w.stableCapture->waiting());
    QVERIFY(w.TxtCar_W1->text().isEmpty());
    for (QLineEdit* cover : w.Text1) QVERIFY(!cover->isHidden());
    WB_VERIFY_PROMPTS(x.site.p);
}

void TestFirstWeighing::stableCaptureUnmarkedIndicator() {
    // An indicator that marks nothing: stable once the weight stays the same
    // for the hold time (1 s here).
    StableScreen x;
    // These reading settings go with the simulator's preset started below and have to be in place
    // before open builds the screen.
    x.site.s.ScaleBeforeText.clear();
    x.site.s.ScaleAfterText = QStringLiteral(",kg");
    x.site.s.ScaleDigits = 8;
    QVERIFY(x.open({QStringLiteral("--preset"), QStringLiteral("comma-unit"), QStringLiteral("--weight"),
                    QStringLiteral("12500"), QStringLiteral("--rate"), QStringLiteral("20")}));
    FrmFristWeight& w = *x.w;
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    // The first weight must have been judged stable before it changes; otherwise the wait below
    // could be left over from the start-up and would not show that a change restarts the hold
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(x.mark(), QStringLiteral("الوزن مستقر"), 5000);
    x.sim.send("weight 13000");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("13000"), 5000);
    // Clicked as soon as 13000 is displayed, while it is still within its hold time of 1 second.
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    // Just changed: the capture waits until the weight has held for the hold
    // time (the exact moment is the judgement's own test, on a set clock).
    QVERIFY(w.stableCapture->waiting());
    QTRY_VERIFY_WITH_TIMEOUT(!w.stableCapture->waiting(), 5000);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("13000"));
    QCOMPARE(x.mark(), QStringLiteral("الوزن مستقر"));
    WB_VERIFY_PROMPTS(x.site.p);
}

void TestFirstWeighing::screenTypedWeights_data() { wb::test::typedWeightRows(); }

// Level 3 types into the truck's box, then (truck captured) into the
// trailer's, and presses "حفظ": a refused weight changes nothing.
void TestFirstWeighing::screenTypedWeights() {
    QFETCH(QString, typed);
    QFETCH(int, fault);
    QFETCH(double, value);
    // Built for the first row only and reused for the rest of the table, so a row must not rely on
    // a new database or on ticket numbers.
    if (!typedScreen_) {
        typedSite_ = std::make_unique<Site>(QStringLiteral("3"));
        typedSite_->p.allowAny();  // the port may not open here
        typedScreen_ = std::make_unique<FrmFristWeight>(typedSite_->ctx, &typedSite_->clock);
        typedScreen_->MyComm1->setPortMapFile(QDir(typedSite_->t.dir()).filePath(QStringLiteral("settings.ini")));
        typedScreen_->load();
    }
    Site& site = *typedSite_;
    FrmFristWeight& w = *typedScreen_;
    for (const bool trailer : {false, true}) {
        site.p.clear();
        w.ClearFirstWeighingForm();
        // The row's name plus "C" or "M" gives every case its own car. Rows stored earlier stay in
        // the shared database, and a repeated number would bring up the question about a pending
        // ticket.
        const QString carNo = QString::fromUtf8(QTest::currentDataTag()) + (trailer ? u'M' : u'C');
        w.txtCar_No->setText(carNo);
        // The truck as the capture leaves it.
        w.Option4->setChecked(true);
        w.TxtCar_W1->setText(QStringLiteral(" 12000"));
        w.TxtCar_W1->setProperty("Tag", QStringLiteral(" 12000"));
        w.Showdate();
        QLineEdit* box = w.TxtCar_W1;
        if (trailer) {
            // In the operator's order: Option5 is enabled only once the trailer is marked as
            // weighed separately. Its number is needed too, or the save would stop at that check
            // instead of at the typed weight.
            w.ChKMak->setChecked(true);
            w.txtMak_No->setText(QStringLiteral("55"));
            w.Option5->setChecked(true);
            w.Showdate();
            box = w.txtMak_W1;
        }
        box->clear();
        wb::test::typeInto(box, typed);
        QCOMPARE(box->text(), typed);
        // Taken after typing and before the save, so that a refusal can be shown to have written
        // nothing in any table.
        const QString before = site.t.snapshot();
        const bool refused = fault != int(TypedWeightFault::None);
        // A typed 0 is a valid number, but the save button does not accept it for the truck. For
        // the trailer it is stored, since the truck's 12000 is already there.
        const bool zeroTruck = !refused && value == 0 && !trailer;
        if (refused) {
            const QString message = typedWeightMessage(trailer ? QStringLiteral("وزن المقطورة") : QStringLiteral("وزن السيارة"),
                                                       TypedWeightFault(fault), 9999999);
            site.p.expect(message);
        } else if (zeroTruck) {
            site.p.expect(QStringLiteral("يجب اجراء الوزن اولا"));
        } else {
            site.p.expect(kSaved);
        }
        QTest::mouseClick(w.Image3, Qt::LeftButton);
        WB_VERIFY_PROMPTS(site.p);
        if (refused || zeroTruck) {
            QCOMPARE(site.t.snapshot(), before);
            // The refused text stays in the box for the operator to correct.
            QCOMPARE(box->text(), typed);
            continue;
        }
        QCOMPARE(site.column("Tempweight", carNo, trailer ? "Mak_W1" : "Car_W1").toDouble(), value);
        // The other part keeps its own value: the captured 12000 when the trailer was typed, 0
        // when there was no trailer.
        QCOMPARE(site.column("Tempweight", carNo, trailer ? "Car_W1" : "Mak_W1").toDouble(), trailer ? 12000.0 : 0.0);
        // The typed value is compared with what was captured: 12000 for the truck, nothing, so 0,
        // for the trailer. A truck typed as 12000 gives "0" and any other stored weight "1"; a
        // trailer gives "0" only when typed as 0.
        QCOMPARE(site.column("Tempweight", carNo, "Field1").toString(),
                 value == (trailer ? 0.0 : 12000.0) ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

// A capture over a box that already holds a weight asks first, whatever
// digits the weight was typed in.
void TestFirstWeighing::captureAsksOverAWeight_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("asks");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("zero") << QStringLiteral("0") << false;
    // Zero is recognised by value, in whichever digits it is written, and a box holding zero
    // counts as having no weight to lose.
    QTest::newRow("arabic-indic zero") << QStringLiteral("\u0660") << false;
    QTest::newRow("captured") << QStringLiteral(" 12500") << true;
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662\u0665\u0660\u0660") << true;
    QTest::newRow("grouped") << QStringLiteral("12,500") << true;
}

// Calls confirmCapture directly, without a screen or database, for both parts of the vehicle, as
// each has its own question.
void TestFirstWeighing::captureAsksOverAWeight() {
    QFETCH(QString, box);
    QFETCH(bool, asks);
    for (const auto& [part, question] : {std::pair{VehiclePart::Truck, QStringLiteral("هل تريد تعديل وزن السيارة")},
                                         {VehiclePart::Trailer, QStringLiteral("هل تريد تعديل وزن المقطورة")}}) {
        ScriptedPrompter p;
        if (asks) p.expect(question, Prompter::Answer::No);
        // The scripted answer is No, so the result is false exactly when a question was due; with
        // nothing to overwrite the capture goes ahead unasked.
        QCOMPARE(confirmCapture(p, part, box), !asks);
        WB_VERIFY_PROMPTS(p);
    }
}

QTEST_MAIN(TestFirstWeighing)
#include "test_firstweighing.moc"
