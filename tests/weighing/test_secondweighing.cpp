// The second weighing: the pending vehicle picker, loading a ticket, the
// nets, completing it, and the whole visit of one vehicle through the screens.
#include "common/appsession.h"
#include "common/clock.h"
#include "common/numeric.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/numbering.h"
#include "data/recordset.h"
#include "reports/pdftext.h"
#include "reports/ticketprint.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "typedweightcases.h"
#include "weighingsite.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmselectcar.h"
#include "weighing/second/frmsocandweight.h"
#include "weighing/shared/stablecapture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeEdit>
#include <QtTest>
#include <cmath>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::Simulator;
using wb::test::TestDb;

namespace {

// The stamps and ages expected below are counted from this moment, so changing it changes them: 31
// days back is 2026/11/15, 76 days back is 2026/10/01, and 3600 seconds on is 03:35 PM.
const QDateTime kNow(QDate(2026, 12, 16), QTime(14, 35, 20));

// A level-2 operator at kNow.
struct Site : wb::test::WeighingSite {
    // The level is passed as text. Tests that type a weight over the captured one ask for "3"; the
    // rest run at "2" unless they loop over the levels.
    explicit Site(const QString& level = QStringLiteral("2")) : WeighingSite(level, kNow) {}
    // A screen whose scale port points nowhere: messages about it are allowed.
    std::unique_ptr<FrmSocandWeight> screen(const QString& portMap = {}) {
        // The screen works with the site's own context and clock, so the Site must outlive it.
        // Declaring the Site first is enough, since locals are destroyed in reverse order. Moving
        // the clock later also moves the time the screen stamps.
        auto w = std::make_unique<FrmSocandWeight>(ctx, &clock);
        // The port map goes in before load(), because the messages about a port that leads nowhere
        // come up while loading. A test that passes a real port map gets no such allowance and
        // must load without a word.
        w->MyComm1->setPortMapFile(portMap.isEmpty() ? QDir(t.dir()).filePath(QStringLiteral("settings.ini")) : portMap);
        if (portMap.isEmpty()) p.allowAny();
        w->load();
        // Clearing ends the allowance made for loading. Expectations about the screen therefore
        // belong after screen() returns; any set before it and not yet used up would be cleared
        // here too.
        if (portMap.isEmpty()) p.clear();
        w->resize(1300, 900);
        // The screen is really shown because some checks ask for isVisible(), which is true only
        // when the parent windows are visible too. The isHidden() checks look just at the widget's
        // own flag.
        w->show();
        return w;
    }
};

}  // namespace

// Qt Test runs the private slots and pairs each table with its test by name, so netCases_data must
// keep the name of netCases plus "_data". One object serves the whole run, which lets the members
// below live on from row to row.
class TestSecondWeighing : public QObject {
    Q_OBJECT
private slots:
    void netCases_data();
    void netCases();
    void decimalNets_data();
    void decimalNets();
    void screenTypedWeights_data();
    void screenTypedWeights();
    void pickerList();
    void pickFixedWeight_data();
    void pickFixedWeight();
    void fixedWeightAge_data();
    void fixedWeightAge();
    void fixedWeightTicketPrints_data();
    void fixedWeightTicketPrints();
    void pickerDeleteAndLevels();
    void unknownCarRefused();
    void saveRulesAndField2();
    void failureBetweenCopyAndDeleteChangesNothing();
    void newWeighingCancelledLoadsNothing();
    void pickerIsAnOrdinaryWindow();
    void loadingClosesTheSummary();
    void trailerChoiceGoesWithItsVehicle();
    void wholeVisitOfOneVehicle();
    void stableCaptureOfTheSecondWeight();

private:
    // One level-3 screen for the whole table of typed weights.
    std::unique_ptr<Site> typedSite_;
    // Declared after the site so that it is destroyed before it: the screen still refers to the
    // site's context and clock.
    std::unique_ptr<FrmSocandWeight> typedScreen_;
    // Raised before use, so the first ticket is 101. Each row takes two numbers, one for the truck
    // and one for the trailer, and the same number serves as the car number, which keeps the rows
    // apart in the shared database.
    int typedTicket_ = 100;
};

// "live" is the figure shown while weighing and "net" the one in the summary. They part when truck
// and trailer change in opposite directions: the live figure is the size of the summed
// differences, the summary adds up the size of each difference.
void TestSecondWeighing::netCases_data() {
    QTest::addColumn<double>("carW1");
    QTest::addColumn<double>("makW1");
    QTest::addColumn<QString>("carW2");
    QTest::addColumn<QString>("makW2");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("carNet");
    QTest::addColumn<QString>("makNet");
    QTest::addColumn<QString>("net");
    QTest::newRow("loaded in, 30000 to 12000") << 30000.0 << 0.0 << "12000" << "0" << "18000" << "18000" << "0" << "18000";
    QTest::newRow("loaded out, 12000 to 30000") << 12000.0 << 0.0 << "30000" << "0" << "18000" << "18000" << "0" << "18000";
    // Live: 16000 - 10000 + 5000 - 9000 = 2000. Summary: the truck gives 6000 and the trailer
    // 4000, which add up to 10000 instead of cancelling out.
    QTest::newRow("+6000 car, -4000 trailer") << 10000.0 << 9000.0 << "16000" << "5000" << "2000" << "6000" << "4000"
                                              << "10000";
    // A trailer weighed first and not again counts with its whole first weight. Live: 16000 -
    // 10000 + 0 - 9000 = -3000, shown as 3000. Summary: 6000 + 9000 = 15000.
    QTest::newRow("trailer left at 0") << 10000.0 << 9000.0 << "16000" << "0" << "3000" << "6000" << "9000" << "15000";
    // The leading space is how a captured weight sits in the box, so reading the number must
    // ignore it. 40.78 - 12.35 has to come out as 28.43 with no tail of further decimals.
    QTest::newRow("tonnes") << 12.35 << 0.0 << " 40.78" << "0" << "28.43" << "28.43" << "0" << "28.43";
}

// Loads a pending ticket, changes the second weights and compares the live net first, then the
// summary that GetNet() fills and opens.
void TestSecondWeighing::netCases() {
    QFETCH(double, carW1);
    QFETCH(double, makW1);
    QFETCH(QString, carW2);
    QFETCH(QString, makW2);
    QFETCH(QString, live);
    QFETCH(QString, carNet);
    QFETCH(QString, makNet);
    QFETCH(QString, net);
    Site site;
    // The stored direction 2 must come back as Optin checked, which is tested once the vehicle is
    // loaded.
    site.t.addWeighing(QStringLiteral("Tempweight"), 5,
                       {{"Car_No", "77"}, {"Car_W1", carW1}, {"Mak_W1", makW1}, {"In_Out_ext", 2}});
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("77")));
    // Right after loading both second weights are 0: the sum of the first ones.
    QCOMPARE(w->TxtNet->text(), shortestNumber(carW1 + makW1));
    // A first trailer weight above zero is what makes the trailer selectable and ticks its box.
    // Without one Option5 stays disabled, so a capture cannot land on a trailer that was not
    // weighed on arrival.
    QCOMPARE(w->Option5->isEnabled(), makW1 > 0);
    QCOMPARE(w->ChKMak->isChecked(), makW1 > 0);
    // The trailer's frame stays closed even when there is a trailer; it opens when Option5 is
    // chosen.
    QVERIFY(!w->Frame4->isEnabled());
    QVERIFY(w->Optin->isChecked());
    // Setting the text is enough to refresh the live net; no button is pressed. Both boxes are
    // filled before the comparison because each one enters the same sum.
    w->txtCar_W2->setText(carW2);
    w->txtMak_W2->setText(makW2);
    QCOMPARE(w->TxtNet->text(), live);
    // The summary figures are worked out here from the boxes, without saving anything, so the
    // arithmetic is tested apart from the database.
    w->GetNet();
    QCOMPARE(w->CarNet->text(), carNet);
    QCOMPARE(w->MakNet->text(), makNet);
    QCOMPARE(w->Net->text(), net);
    QVERIFY(!w->Frame5->isHidden());
    w->Command2->click();
    QVERIFY(w->Frame5->isHidden());
}

// The list joins the cars of Tempweight and Fixedweight: "A" is in both and must appear once, and
// the row with an empty car number must not appear.
void TestSecondWeighing::pickerList() {
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 1, {{"Car_No", "A"}});
    site.t.addWeighing(QStringLiteral("Tempweight"), 2, {{"Car_No", ""}});
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{"Car_No", "B"}});
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{"Car_No", "A"}});
    FrmSelectCar picker(site.ctx);
    picker.load();
    QStringList items;
    for (int i = 0; i < picker.CmbCar_No->count(); ++i) items << picker.CmbCar_No->itemText(i);
    // Sorted before comparing, so the test holds the picker to the set of cars and not to their
    // order.
    items.sort();
    QCOMPARE(items, (QStringList{"A", "B"}));
    // No car is chosen beforehand; otherwise pressing OK at once would load whichever vehicle came
    // first in the list.
    QVERIFY(picker.CmbCar_No->currentText().isEmpty());
    QCOMPARE(picker.windowTitle(), QStringLiteral("FrmSelectCar"));
    QCOMPARE(picker.Command3->toolTip(), QStringLiteral("إلغاء الوزنة الاولى لهذه السيارة"));
    // Empty text: OK and Delete do nothing, without a word.
    QSignalSpy accepted(&picker, &QDialog::accepted);
    picker.Command1->click();
    picker.Command3->click();
    QCOMPARE(accepted.count(), 0);
    WB_VERIFY_PROMPTS(site.p);
}

// The two rows cover both ways a fixed weight becomes a ticket: a new pending row is made, or the
// vehicle already has one and its first weight is replaced.
void TestSecondWeighing::pickFixedWeight_data() {
    QTest::addColumn<bool>("alsoPending");
    QTest::newRow("fixed weight only") << false;
    QTest::newRow("fixed weight and a pending row") << true;
}

// Picks the vehicle by number, looks at what the pick left in the tables, then loads the result
// into the screen to show that both agree on the ticket.
void TestSecondWeighing::pickFixedWeight() {
    QFETCH(bool, alsoPending);
    Site site;
    site.t.addWeighing(QStringLiteral("weight"), 120);
    // The highest number in use is in Tempweight, not in weight, so the next ticket has to be 126.
    // Counting from the finished tickets alone would give 121.
    site.t.addWeighing(QStringLiteral("Tempweight"), 125, {{"Car_No", "X"}});
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{"Car_No", "00123"}, {"Car_W1", 15000}, {"Cust_Name", "ثابت"}});
    // The weight 9 is there to be overwritten: if the fixed weight did not win, the check for
    // 15000 below would find 9.
    if (alsoPending) site.t.addWeighing(QStringLiteral("Tempweight"), 126, {{"Car_No", "00123"}, {"Car_W1", 9}});
    FrmSelectCar picker(site.ctx);
    picker.load();
    // The number is put in as typed text, not chosen from the list. Its leading zeros must
    // survive, so car numbers are handled as text.
    picker.CmbCar_No->setEditText(QStringLiteral("00123"));
    QSignalSpy accepted(&picker, &QDialog::accepted);
    picker.Command1->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(picker.chosenCar(), QStringLiteral("00123"));
    // Exactly one pending row in both cases. A second row for the same car would leave it open
    // which first weight the screen loads.
    QCOMPARE(site.count("Tempweight", QStringLiteral("00123")), 1);
    RecordSet rs = site.t->openRecordSet(QStringLiteral("select * from Tempweight where Car_No='00123'"));
    // Without a pending row 126 is the next number after 125; with one it is the number that row
    // already had, so no further number is used up.
    QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), alsoPending ? 126 : 126);
    QCOMPARE(rs.value(QStringLiteral("Car_W1")).toDouble(), 15000.0);
    QCOMPARE(rs.text(QStringLiteral("Cust_Name")), QStringLiteral("ثابت"));
    // The fixed weight stays for the next visit.
    QCOMPARE(site.t->scalar(QStringLiteral("select ID from Fixedweight where Car_No='00123'")).toInt(), 0);
    auto w = site.screen();
    QVERIFY(w->SelectCar(picker.chosenCar()));
    QCOMPARE(w->loadedTicket(), 126);
    QCOMPARE(w->TxtCar_W1->text(), QStringLiteral("15000"));
    WB_VERIFY_PROMPTS(site.p);
}

namespace {
// The PDF line that names the fixed weight, or empty.
QString fixedLine(const QString& pdf) {
    // Returns the first matching line, so the caller can look for the date in that line alone and
    // not somewhere else on the ticket.
    for (const QString& line : wb::test::pdfText(pdf).split(u'\n'))
        if (line.contains(QStringLiteral("وزن ثابت بتاريخ"))) return line;
    // An empty result means no such line was found. It is also what an unreadable PDF would give,
    // so callers need a second check that the text was extracted.
    return {};
}
}  // namespace

void TestSecondWeighing::fixedWeightAge_data() {
    QTest::addColumn<int>("maxDays");
    QTest::addColumn<QDate>("fixedDate");
    QTest::addColumn<QString>("question");  // empty: not asked
    QTest::addColumn<bool>("yes");
    // With kNow on 2026-12-16, 31 days back is 2026-11-15. Date, age and limit all stand in the
    // question, so the whole text is compared and must follow any change to kNow or to the limit.
    const QString old = QStringLiteral("الوزن الثابت للسيارة رقم \"F1\" مسجل بتاريخ 2026/11/15 منذ 31 يوما، وهو اقدم من 30 "
                                       "يوما. هل تريد استخدامه؟");
    const QDate today = kNow.date();
    // A limit of 0 switches the question off altogether; it does not mean that a weight is too old
    // after one day.
    QTest::newRow("setting 0: a year old, not asked") << 0 << today.addDays(-365) << QString() << true;
    // The limit itself still passes: an age of 30 against 30 is not asked about, and 31 is the
    // first age that is.
    QTest::newRow("exactly the limit, not asked") << 30 << today.addDays(-30) << QString() << true;
    // A date two days ahead gives an age of -2, which is below the limit, so it passes without a
    // question.
    QTest::newRow("dated later than today, not asked") << 30 << today.addDays(2) << QString() << true;
    QTest::newRow("one day over, yes") << 30 << today.addDays(-31) << old << true;
    QTest::newRow("one day over, no") << 30 << today.addDays(-31) << old << false;
    // With a limit set, a missing date counts as a doubt and is put to the operator in a text of
    // its own, since no age can be given.
    QTest::newRow("no date, no")
        << 30 << QDate() << QStringLiteral("الوزن الثابت للسيارة رقم \"F1\" ليس له تاريخ مسجل، ولا يمكن معرفة عمره. هل تريد استخدامه؟")
        << false;
}

// Calls PendingVehicles directly, without the picker window, so that the return value, the prompt
// and the rows written are what is tested.
void TestSecondWeighing::fixedWeightAge() {
    QFETCH(int, maxDays);
    QFETCH(QDate, fixedDate);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    Site site;
    site.s.FixedWeightMaxDays = short(maxDays);
    site.t.addWeighing(QStringLiteral("weight"), 20);
    // An invalid date is stored as an empty QVariant, which reaches the database as NULL. The time
    // is filled in all the rows, so the date alone decides whether the age is known.
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0,
                       {{"Car_No", "F1"}, {"Car_W1", 9000}, {"Car_Date1", fixedDate.isValid() ? QVariant(fixedDate) : QVariant()},
                        {"Car_Time1", "08:00 AM"}});
    // Taken after the setup and before the pick, so any later difference comes from the pick
    // itself.
    const QString before = site.t.snapshot();
    if (!question.isEmpty()) site.p.expect(question, yes ? Prompter::Answer::Yes : Prompter::Answer::No);
    PendingVehicles pending(site.t.db(), site.s, site.p, &site.clock);
    // In the rows that ask nothing "yes" is true, so this one comparison covers both the silent
    // acceptance and the operator's answer.
    QCOMPARE(pending.pick(QStringLiteral("F1")), yes);
    WB_VERIFY_PROMPTS(site.p);
    if (!question.isEmpty()) {
        // The question has to offer Yes and No: with a single button the operator could not refuse
        // an old weight.
        QCOMPARE(site.p.shown().last().buttons, Prompter::Buttons::YesNo);
        QCOMPARE(site.p.shown().last().title, QStringLiteral("Weighbridge"));
    }
    if (!yes) {
        // Refused: no ticket, no number taken, no audit row.
        QCOMPARE(site.t.snapshot(), before);
        return;
    }
    // Ticket 20 is the last one used, so the pick takes 21. The audit row must carry the same
    // number and car, so that the use of a fixed weight can be traced from the ticket.
    QCOMPARE(site.t->scalar(QStringLiteral("select ID from Tempweight where Car_No='F1'")).toInt(), 21);
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from auditlog where Action=? and Ticket_No=21 and Car_No='F1'"),
                            {audit::FixedUsed})
                 .toInt(),
             1);
}

// The completion's print and the browser's reprint of a ticket made from a
// fixed weight name its date; those of an ordinary first weighing do not.
void TestSecondWeighing::fixedWeightTicketPrints_data() {
    // The two printer kinds are covered because each prints a form of its own; the ordinary first
    // weighing is the counter-check that the line is missing where it does not belong.
    QTest::addColumn<bool>("fromFixed");
    QTest::addColumn<QString>("printerKind");
    QTest::newRow("fixed weight, laser") << true << "Lzr";
    QTest::newRow("fixed weight, dot matrix") << true << "Mtx";
    QTest::newRow("first weighing, laser") << false << "Lzr";
}

void TestSecondWeighing::fixedWeightTicketPrints() {
    QFETCH(bool, fromFixed);
    QFETCH(QString, printerKind);
    Site site;
    site.s.PrinterKind = printerKind;
    site.s.FixedWeightMaxDays = 30;
    // Taken 2026-10-01: old, so the operator is asked and agrees.
    const QVariantMap first{{"Car_No", "F1"}, {"Car_W1", 9000}, {"Car_Date1", QDate(2026, 10, 1)},
                            {"Car_Time1", "08:00 AM"}, {"Cust_Name", "شركة النيل"}};
    // Makes the picked ticket number 21, the number the other branch gives its row by hand, so the
    // rest of the test is the same for both.
    site.t.addWeighing(QStringLiteral("weight"), 20);
    if (fromFixed) {
        site.t.addWeighing(QStringLiteral("Fixedweight"), 0, first);
        site.p.expectContaining(QStringLiteral("مسجل بتاريخ 2026/10/01 منذ 76 يوما"), Prompter::Answer::Yes);
        // The pick is made before the screen exists, so its question is answered and used up
        // before screen() clears the prompter.
        QVERIFY(PendingVehicles(site.t.db(), site.s, site.p, &site.clock).pick(QStringLiteral("F1")));
    } else {
        site.t.addWeighing(QStringLiteral("Tempweight"), 21, first);
    }
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("F1")));
    QCOMPARE(w->loadedTicket(), 21);
    w->txtCar_W2->setText(QStringLiteral("25000"));
    // Saves and prints in one click; no summary has to be closed before the print result can be
    // read.
    QTest::mouseClick(w->Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count("weight", QStringLiteral("F1")), 1);
    const auto& printed = w->service().ticketPrint().Crpt().lastResult();
    QVERIFY(printed.ok);
    // The file name starts its last part with the printer kind, which shows that the setting
    // really chose the form.
    QVERIFY(printed.pdfFile.contains(printerKind + QStringLiteral("first")));

    // The ticket browser's reprint (its own print, as the browser keeps one).
    TicketPrint browser(site.t.db(), site.s, site.p);
    // Works from the stored ticket alone and through a separate TicketPrint, so the origin of the
    // weight must have been saved with the ticket and not just remembered by the screen.
    QVERIFY(browser.printReviewed(QStringLiteral("21")));
    const auto& reprinted = browser.Crpt().lastResult();
    QVERIFY(reprinted.ok);
    WB_VERIFY_PROMPTS(site.p);

    for (const QString& pdf : {printed.pdfFile, reprinted.pdfFile}) {
        const QString line = fixedLine(pdf);
        if (fromFixed)
            QVERIFY2(line.contains(QStringLiteral("2026/10/01")), qPrintable(pdf + QStringLiteral(": ") + line));
        else
            QVERIFY2(line.isEmpty(), qPrintable(line));
        // Needed for the ordinary weighing above all: there the fixed line must be empty, and a
        // PDF whose text could not be read would pass that check. Finding 25,000 proves the text
        // was read.
        QVERIFY(wb::test::pdfText(pdf).contains(QStringLiteral("25,000")));
    }
}

// Deleting takes one thing at a time: the fixed weight goes first when there is one, and the
// pending ticket goes at the next press. The wording of the question tells the operator which of
// the two is meant.
void TestSecondWeighing::pickerDeleteAndLevels() {
    for (const char* level : {"1", "2", "3"}) {
        Site site{QString::fromLatin1(level)};
        FrmSelectCar picker(site.ctx);
        picker.load();
        // Level 1 may open the picker but not delete from it; levels 2 and 3 may.
        QCOMPARE(picker.Command3->isEnabled(), level[0] != '1');
    }
    Site site;
    site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{"Car_No", "9"}});
    site.t.addWeighing(QStringLiteral("Tempweight"), 4, {{"Car_No", "9"}});
    FrmSelectCar picker(site.ctx);
    picker.load();
    const QString title = QStringLiteral("Weighbridge");
    picker.CmbCar_No->setEditText(QStringLiteral("9"));
    // The answer No must leave both the row and the typed number in place, so the operator can go
    // on with the same vehicle.
    site.p.expect(QStringLiteral("هل انت متأكد من انك تريد الغاء الوزنة الثابتة لهذه السيارة؟؟"), Prompter::Answer::No);
    picker.Command3->click();
    QCOMPARE(site.count("Fixedweight", QStringLiteral("9")), 1);
    QCOMPARE(picker.CmbCar_No->currentText(), QStringLiteral("9"));
    site.p.expect(QStringLiteral("هل انت متأكد من انك تريد الغاء الوزنة الثابتة لهذه السيارة؟؟"), Prompter::Answer::Yes);
    // Two messages belong to one press, the question and then the confirmation, and they are
    // expected in that order.
    site.p.expect(QStringLiteral("تم الغاء الوزنة الثابت للسيارة بنجاح"));
    picker.Command3->click();
    // The fixed weight went; the pending ticket stays.
    QCOMPARE(site.count("Fixedweight", QStringLiteral("9")), 0);
    QCOMPARE(site.count("Tempweight", QStringLiteral("9")), 1);
    QVERIFY(picker.CmbCar_No->currentText().isEmpty());
    // The successful delete emptied the box, so the number has to be entered again before the
    // pending ticket can be removed.
    picker.CmbCar_No->setEditText(QStringLiteral("9"));
    site.p.expect(QStringLiteral("هل انت متأكد من انك تريد الغاء الوزنة الاولى لهذه السيارة؟؟"), Prompter::Answer::Yes);
    site.p.expect(QStringLiteral("تم الغاء الوزنة الاولى للسيارة بنجاح"));
    picker.Command3->click();
    QCOMPARE(site.count("Tempweight", QStringLiteral("9")), 0);
    // The list is refreshed after the delete; with both rows gone the car is no longer offered.
    QCOMPARE(picker.CmbCar_No->count(), 0);
    // Nothing left to delete (here, or gone from another station meanwhile): it says so and records nothing.
    const int audited = site.t->scalar(QStringLiteral("select count(*) from auditlog")).toInt();
    picker.CmbCar_No->setEditText(QStringLiteral("9"));
    site.p.expect(QStringLiteral("هل انت متأكد من انك تريد الغاء الوزنة الاولى لهذه السيارة؟؟"), Prompter::Answer::Yes);
    site.p.expect(QStringLiteral("لا توجد وزنة اولى للسيارة رقم \"9\"، ولم يلغ شيء"));
    picker.Command3->click();
    // The audit count must not move, because a delete that removed nothing is not an event to
    // record. The number stays in the box, unlike after a real delete.
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from auditlog")).toInt(), audited);
    QCOMPARE(picker.CmbCar_No->currentText(), QStringLiteral("9"));
    WB_VERIFY_PROMPTS(site.p);
    // Looks back over all the messages of this test at once, so a new message added to the
    // sequence is held to the same title and to having no icon.
    for (const auto& shown : site.p.shown()) {
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.icon, Prompter::Icon::None);
    }
}

// The vehicle is refused in two places: the picker stays open with a message, and the screen's own
// SelectCar() returns false for a caller that did not come through the picker.
void TestSecondWeighing::unknownCarRefused() {
    Site site;
    FrmSelectCar picker(site.ctx);
    picker.load();
    // Shown so that isVisible() below says something; a picker that was never shown would fail the
    // check even if it had not closed.
    picker.show();
    picker.CmbCar_No->setEditText(QStringLiteral("لا يوجد"));
    QSignalSpy accepted(&picker, &QDialog::accepted);
    site.p.expectContaining(QStringLiteral("لا توجد وزنة اولى ولا وزن ثابت"));
    picker.Command1->click();
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(picker.isVisible());
    auto w = site.screen();
    QVERIFY(!w->SelectCar(QStringLiteral("لا يوجد")));
    // With no ticket loaded there is nothing to save, so a failed load must leave the save button
    // off.
    QVERIFY(!w->Image3->isEnabled());
}

// Follows one ticket through the refused save and the accepted one, including the mark that a
// weight was typed over the captured one.
void TestSecondWeighing::saveRulesAndField2() {
    Site site{QStringLiteral("3")};
    site.t.addWeighing(QStringLiteral("Tempweight"), 8, {{"Car_No", "8"}, {"Car_W1", 12000}});
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("8")));
    // Level 3 may type in the weight box, which the rest of the test depends on.
    QVERIFY(!w->txtCar_W2->isReadOnly());
    QVERIFY(w->Image3->isEnabled());
    // A zero car weight: a message for save, silence for save and print.
    site.p.expect(QStringLiteral("يجب اجراء الوزن اولا"));
    // One message is expected for two clicks: this one uses it up, and the click on Image6 further
    // down must bring none.
    QTest::mouseClick(w->Image3, Qt::LeftButton);
    QCOMPARE(site.p.shown().last().title, QStringLiteral("Weighbridge"));
    QTest::mouseClick(w->Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count("weight", QStringLiteral("8")), 0);
    // Level 3 types a weight other than the captured one.
    w->txtCar_W2->setProperty("Tag", QStringLiteral(" 30000"));
    // Field2 depends on the text differing from the "Tag" property, where a capture leaves its
    // reading: 30500 against 30000 stores "1". The visit with captured weights further down stores
    // "0".
    w->txtCar_W2->setText(QStringLiteral("30500"));
    // The apostrophe would end a string literal in SQL put together by hand, so the name must
    // arrive in the row unchanged.
    w->CmbCUST_NAME->setEditText(QStringLiteral("عميل O'Brien"));
    QTest::mouseClick(w->Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    RecordSet rs = site.t->openRecordSet(QStringLiteral("select * from weight where id=8"));
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(QStringLiteral("Field2")), QStringLiteral("1"));
    QCOMPARE(rs.text(QStringLiteral("Cust_Name")), QStringLiteral("عميل O'Brien"));
    // 30500 - 12000 = 18500. The trailer was never weighed, so its net is 0 and the total equals
    // the truck's net.
    QCOMPARE(rs.value(QStringLiteral("Car_Net")).toDouble(), 18500.0);
    QCOMPARE(rs.value(QStringLiteral("Total")).toDouble(), 18500.0);
    QCOMPARE(rs.value(QStringLiteral("Mak_Net")).toDouble(), 0.0);
    QCOMPARE(site.count("Tempweight", QStringLiteral("8")), 0);
    // Stored once: the buttons are off and the summary is up.
    QVERIFY(!w->Image3->isEnabled() && !w->Image6->isEnabled());
    QVERIFY(!w->Frame5->isHidden());
    QCOMPARE(w->Net->text(), QStringLiteral("18500"));
}

// Completing a ticket copies it to weight and removes it from Tempweight, and both steps must
// succeed or fail together. Otherwise the vehicle would be in both tables or in neither.
void TestSecondWeighing::failureBetweenCopyAndDeleteChangesNothing() {
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 3, {{"Car_No", "3"}, {"Car_W1", 10000}});
    // The trigger lets the copy through and stops the delete, which is the moment when half of the
    // work is done.
    site.t.addFailingTrigger(QStringLiteral("stuck"), QStringLiteral("BEFORE DELETE"), QStringLiteral("Tempweight"),
                             QStringLiteral("disk I/O error"));
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("3")));
    w->txtCar_W2->setText(QStringLiteral("25000"));
    site.p.expectContaining(QStringLiteral("disk I/O error"));
    QTest::mouseClick(w->Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QVERIFY(site.p.shown().last().text.contains(QStringLiteral("لم يتم حفظ الوزنة الثانية")));
    // Only in Tempweight, as before the save; the screen can save again.
    QCOMPARE(site.count("weight", QStringLiteral("3")), 0);
    // The second weight must not stay behind in the pending row either: the row is to look as it
    // did before the click, with Car_W2 at 0.
    QCOMPARE(site.t->scalar(QStringLiteral("select Car_W2 from Tempweight where id=3")).toDouble(), 0.0);
    QVERIFY(w->Image3->isEnabled());
    QVERIFY(w->Frame5->isHidden());
    site.t.dropTrigger(QStringLiteral("stuck"), QStringLiteral("Tempweight"));
    // Once the cause is gone the same click must work without reloading the vehicle or entering
    // the weight again, so the failed save may not have cleared the screen.
    QTest::mouseClick(w->Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count("weight", QStringLiteral("3")), 1);
    QCOMPARE(site.count("Tempweight", QStringLiteral("3")), 0);
}

// Starting a new weighing clears the screen before the next vehicle is known, so cancelling the
// choice leaves it empty and not with the old ticket.
void TestSecondWeighing::newWeighingCancelledLoadsNothing() {
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 3, {{"Car_No", "3"}, {"Car_W1", 10000}});
    site.t.addWeighing(QStringLiteral("Tempweight"), 4, {{"Car_No", "4"}, {"Car_W1", 11000}});
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("3")));
    // This vehicle has no trailer weight, so Option5 is disabled after loading and is switched on
    // by hand. Together with Showdate() it puts the screen in a state that the cancelled choice
    // has to undo.
    w->Option5->setEnabled(true);
    w->Option5->setChecked(true);
    w->Showdate();
    QString next;
    // Stands in for the picker window. The lambda holds a reference to "next", so the same
    // function first reports a cancelled choice (empty text) and later car "4".
    w->pickVehicle = [&] { return next; };
    QTest::mouseClick(w->Image2, Qt::LeftButton);
    QVERIFY(!w->ticketLoaded());
    QVERIFY(!w->Image3->isEnabled() && !w->Image6->isEnabled());
    QVERIFY(w->Option4->isChecked());
    // The covers lie over the dates of the second weighing, which have no meaning while no ticket
    // is loaded.
    for (QLineEdit* cover : w->Text1) QVERIFY(!cover->isHidden());
    next = QStringLiteral("4");
    QTest::mouseClick(w->Image2, Qt::LeftButton);
    QCOMPARE(w->loadedTicket(), 4);
    QVERIFY(w->Image3->isEnabled());
    WB_VERIFY_PROMPTS(site.p);
}

// The picker must not block the other windows, so it hands back its choice through a callback
// instead of through the return value of a modal call.
void TestSecondWeighing::pickerIsAnOrdinaryWindow() {
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 3, {{"Car_No", "3"}, {"Car_W1", 10000}});
    QWidget main;
    main.show();
    QStringList chosen;
    // QPointer turns null when the window is destroyed, which lets the end of the test see that
    // the picker deleted itself. A plain pointer would be left dangling.
    QPointer<FrmSelectCar> picker =
        FrmSelectCar::openOver(site.ctx, &main, [&](const QString& car) { chosen << car; });
    QVERIFY(picker && picker->isVisible());
    QVERIFY(!picker->isModal());
    QCOMPARE(picker->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    // Asked again while open: the same window comes to the front.
    QCOMPARE(FrmSelectCar::openOver(site.ctx, &main, [&](const QString& car) { chosen << car; }), picker.data());
    picker->CmbCar_No->setCurrentIndex(picker->CmbCar_No->findText(QStringLiteral("3")));
    picker->Command1->click();
    // Exactly one entry, although openOver() was called twice with a callback: the second call
    // must not make one choice count twice.
    QCOMPARE(chosen, QStringList{QStringLiteral("3")});
    // The window is not deleted inside the click but once events are processed, so the check has
    // to wait.
    QTRY_VERIFY(!picker);  // gone once closed
    WB_VERIFY_PROMPTS(site.p);
}

// A vehicle loaded (from the start tile) into a screen still showing the
// previous ticket's summary: the summary goes and save acts on the new one.
void TestSecondWeighing::loadingClosesTheSummary() {
    // Two tickets are saved on one screen, and the second save must store ticket 9 with its own
    // first weight.
    Site site{QStringLiteral("3")};
    site.t.addWeighing(QStringLiteral("Tempweight"), 8, {{"Car_No", "8"}, {"Car_W1", 12000}});
    site.t.addWeighing(QStringLiteral("Tempweight"), 9, {{"Car_No", "9"}, {"Car_W1", 11000}});
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("8")));
    // Tag and text are equal, as after a capture, so the save treats the weight as captured and
    // not as typed.
    w->txtCar_W2->setProperty("Tag", QStringLiteral("30000"));
    w->txtCar_W2->setText(QStringLiteral("30000"));
    QTest::mouseClick(w->Image3, Qt::LeftButton);
    QVERIFY(!w->Frame5->isHidden());
    // No button closes the summary here; loading the next vehicle alone must do it and switch
    // saving back on.
    QVERIFY(w->SelectCar(QStringLiteral("9")));
    QVERIFY(w->Frame5->isHidden());
    QVERIFY(w->Image3->isEnabled());
    w->txtCar_W2->setProperty("Tag", QStringLiteral("31000"));
    w->txtCar_W2->setText(QStringLiteral("31000"));
    QTest::mouseClick(w->Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // 31000 - 11000 = 20000. With the first weight left over from ticket 8 the net would be 19000.
    QCOMPARE(site.t->scalar(QStringLiteral("select Car_Net from weight where id=9")).toDouble(), 20000.0);
    QCOMPARE(site.count("Tempweight", QStringLiteral("9")), 0);
    QVERIFY(!w->Frame5->isHidden());
    QCOMPARE(w->Net->text(), QStringLiteral("20000"));
}

// A vehicle weighed with its trailer, then one without: the next capture is
// the truck's, not a trailer the second vehicle does not have.
void TestSecondWeighing::trailerChoiceGoesWithItsVehicle() {
    // Goes from a vehicle with a trailer to one without and back again, because the choice has to
    // be reset both times.
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 3, {{"Car_No", "3"}, {"Car_W1", 10000}, {"Mak_W1", 4000}});
    site.t.addWeighing(QStringLiteral("Tempweight"), 4, {{"Car_No", "4"}, {"Car_W1", 11000}});
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("3")));
    w->Option5->setChecked(true);
    QVERIFY(w->SelectCar(QStringLiteral("4")));
    QVERIFY(!w->Option5->isEnabled());
    // Disabling Option5 is not enough: a disabled radio button can stay checked, and the next
    // capture would then still go to the trailer.
    QVERIFY(w->Option4->isChecked());
    QVERIFY(w->SelectCar(QStringLiteral("3")));
    QVERIFY(w->Option4->isChecked());  // a trailer is chosen by the operator, not carried over
    WB_VERIFY_PROMPTS(site.p);
}

// Runs arrival and departure with a simulated scale and real clicks, so the parts tested one by
// one above are shown to fit together on one ticket.
void TestSecondWeighing::wholeVisitOfOneVehicle() {
    Site site;
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    const QString ports = wb::test::writePortMap(sim.dir, sim.link);
    // Ticket 40 is finished already, so the arrival must get 41, and that number stays with the
    // vehicle until the end.
    site.t.addWeighing(QStringLiteral("weight"), 40);
    // Arrival: truck and trailer weighed separately, saved and printed.
    FrmFristWeight first(site.ctx, &site.clock);
    first.MyComm1->setPortMapFile(ports);
    first.load();
    first.show();
    // Readings arrive through the event loop, so each new weight is waited for before a capture.
    // Clicking at once could take the previous reading.
    QTRY_COMPARE_WITH_TIMEOUT(first.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    first.CmbCust_Name->setEditText(QStringLiteral("شركة النيل"));
    first.Cmbcargo->setEditText(QStringLiteral("رمل"));
    first.Optin->setChecked(true);
    first.txtCar_No->setText(QStringLiteral("أ ب 123"));
    first.txtMak_No->setText(QStringLiteral("م 9"));
    // Captures for whichever of truck and trailer is selected: first the truck with 12500 and,
    // after Option5, the trailer with 4000.
    QTest::mouseClick(first.Image1, Qt::LeftButton);
    first.ChKMak->setChecked(true);
    first.Option5->setChecked(true);
    sim.send("weight 4000");
    QTRY_COMPARE_WITH_TIMEOUT(first.MyComm1->DiGiNumber().trimmed(), QStringLiteral("4000"), 5000);
    QTest::mouseClick(first.Image1, Qt::LeftButton);
    QTest::mouseClick(first.Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t->scalar(QStringLiteral("select id from tempweight")).toInt(), 41);

    // Departure: both screens read the one scale line at once.
    FrmSelectCar picker(site.ctx);
    picker.load();
    // The arrival is the one pending vehicle, so index 0 is certain to be it.
    QCOMPARE(picker.CmbCar_No->count(), 1);
    picker.CmbCar_No->setCurrentIndex(0);
    picker.Command1->click();
    FrmSocandWeight second(site.ctx, &site.clock);
    second.MyComm1->setPortMapFile(ports);
    second.load();
    QVERIFY(second.SelectCar(picker.chosenCar()));
    second.show();
    QVERIFY(second.Option5->isEnabled() && second.ChKMak->isChecked());
    sim.send("weight 37850");
    QTRY_COMPARE_WITH_TIMEOUT(second.MyComm1->DiGiNumber().trimmed(), QStringLiteral("37850"), 5000);
    // The first screen is still open and must follow the same line; opening the second one may not
    // take the port away from it.
    QTRY_COMPARE_WITH_TIMEOUT(first.MyComm1->DiGiNumber().trimmed(), QStringLiteral("37850"), 5000);
    // Moved an hour on before the second weights are taken, so the stored times tell arrival
    // (14:35:20) from departure (15:35:20).
    site.clock.set(kNow.addSecs(3600));
    QTest::mouseClick(second.Image1, Qt::LeftButton);
    QCOMPARE(second.txtCar_W2->text().trimmed(), QStringLiteral("37850"));
    // A capture uncovers the date and time that belong to it; until then the fields stay covered.
    QVERIFY(second.Text1[0]->isHidden());
    second.Option5->setChecked(true);
    QVERIFY(second.Frame4->isEnabled());
    sim.send("weight 9000");
    QTRY_COMPARE_WITH_TIMEOUT(second.MyComm1->DiGiNumber().trimmed(), QStringLiteral("9000"), 5000);
    QTest::mouseClick(second.Image1, Qt::LeftButton);
    // 37850 - 12500 + 9000 - 4000 = 30350. Both parts grew, so the live figure equals the sum of
    // the two nets, 25350 + 5000.
    QCOMPARE(second.TxtNet->text(), QStringLiteral("30350"));
    second.txtRmk->setText(QStringLiteral("تم التفريغ"));
    QTest::mouseClick(second.Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);

    // The completed ticket, column by column.
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
    RecordSet rs = site.t->openRecordSet(QStringLiteral("select * from weight where id=41"));
    QCOMPARE(rs.recordCount(), 1);
    // Values are compared as text because the columns keep different forms: the truck's time is
    // stored as "03:35 PM" and the trailer's as "15:35:20". A change to either form fails here.
    const std::pair<const char*, QString> expected[] = {
        {"ID", "41"},           {"Cust_Name", "شركة النيل"}, {"Cargo", "رمل"},          {"Car_No", "أ ب 123"},
        {"Mak_No", "م 9"},      {"In_Out_ext", "2"},         {"Car_W1", "12500"},      {"Mak_W1", "4000"},
        {"Car_Date1", "2026-12-16"}, {"Car_Time1", "02:35 PM"}, {"Mak_Time1", "14:35:20"}, {"Car_W2", "37850"},
        {"Mak_W2", "9000"},     {"Car_Date2", "2026-12-16"}, {"Car_Time2", "03:35 PM"}, {"Mak_Date2", "2026-12-16"},
        {"Mak_Time2", "15:35:20"}, {"Car_Net", "25350"},     {"Mak_Net", "5000"},       {"Total", "30350"},
        {"Rmk", "تم التفريغ"},  {"FIRST_USER", "1"},          {"SECOND_USER", "1"},      {"del", "0"},
        {"WNow", "2026-12-16 15:35:20"}, {"Field1", "0"},    {"Field2", "0"}};
    for (const auto& [col, value] : expected)
        QVERIFY2(rs.text(QString::fromLatin1(col)) == value,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(col), rs.text(QString::fromLatin1(col)))));
    // Printed: the second-weighing ticket with its figures.
    const auto& result = second.service().ticketPrint().Crpt().lastResult();
    QVERIFY(result.ok);
    const QString text = wb::test::pdfText(result.pdfFile);
    for (const QString& s : {QStringLiteral("41"), QStringLiteral("وزن ثان"), QStringLiteral("37,850"),
                             QStringLiteral("25,350"), QStringLiteral("30,350"), QStringLiteral("شركة النيل")})
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
    // After save and print the summary stays closed, whereas the plain save opens it.
    QVERIFY(second.Frame5->isHidden());
    QVERIFY(!second.Image3->isEnabled());
}

// With the setting on, a capture in motion is held back until the scale comes to rest, another
// vehicle is loaded or the waiting time runs out. The test goes through these three endings.
void TestSecondWeighing::stableCaptureOfTheSecondWeight() {
    Site site;
    site.s.ScaleStableOnly = true;
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("30000"),
                       QStringLiteral("--unstable")}));
    site.t.addWeighing(QStringLiteral("Tempweight"), 5, {{"Car_No", "77"}, {"Car_W1", 12000}});
    // A second vehicle is needed to show that a wait belongs to the vehicle it was started for.
    site.t.addWeighing(QStringLiteral("Tempweight"), 6, {{"Car_No", "78"}, {"Car_W1", 11000}});
    auto w = site.screen(wb::test::writePortMap(sim.dir, sim.link));
    QVERIFY(w->SelectCar(QStringLiteral("77")));
    QTRY_COMPARE_WITH_TIMEOUT(w->MyComm1->DiGiNumber().trimmed(), QStringLiteral("30000"), 5000);
    QVERIFY(w->MyComm1->stabilityMark()->isVisible());
    // In motion the second weight waits; loading another vehicle drops the wait.
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    QVERIFY(w->stableCapture->waiting());
    QVERIFY(!w->Text1[0]->isHidden() && !w->Text1[1]->isHidden());  // uncovered with the weight only
    // If the wait lived on, the weight meant for car 77 would be written to car 78 as soon as the
    // scale came to rest.
    QVERIFY(w->SelectCar(QStringLiteral("78")));
    QVERIFY(!w->stableCapture->waiting());
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    // The clock moves between the click and the stable reading. The time checked below is kNow
    // plus 900 seconds, so the stamp is taken when the weight is accepted and not when the button
    // is pressed.
    site.clock.set(kNow.addSecs(900));
    sim.send("stable");
    QTRY_COMPARE_WITH_TIMEOUT(w->txtCar_W2->text().trimmed(), QStringLiteral("30000"), 5000);
    QCOMPARE(w->DtpCar_Time2->time(), kNow.addSecs(900).time());
    // 30000 - 11000 = 19000, reckoned with the first weight of car 78; car 77 would give 18000.
    QCOMPARE(w->TxtNet->text(), QStringLiteral("19000"));
    QVERIFY(w->Text1[0]->isHidden() && w->Text1[1]->isHidden());
    // A wait that times out leaves the screen as it was.
    site.s.ScaleStableWait = 1;
    sim.send("unstable");
    // Sent after "unstable", so once 30500 is shown the scale is already in motion and the next
    // click has to wait.
    sim.send("weight 30500");
    QTRY_COMPARE_WITH_TIMEOUT(w->MyComm1->DiGiNumber().trimmed(), QStringLiteral("30500"), 5000);
    // Ticket 78 was never saved, so it is still pending. Loading it again sets the second weight
    // back to 0, the value the timeout must leave alone.
    QVERIFY(w->SelectCar(QStringLiteral("78")));
    w->hidedate();
    // Expected before the click, because the message comes from a timer that runs out during the
    // wait below.
    site.p.expect(StableCapture::timeoutMessage(1));
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    // The limit of 5 seconds leaves ample room for the one second set above.
    QTRY_VERIFY_WITH_TIMEOUT(!w->stableCapture->waiting(), 5000);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(w->txtCar_W2->text(), QStringLiteral("0"));
    for (QLineEdit* cover : w->Text1) QVERIFY(!cover->isHidden());
}

// Tonnes to the decimal: the nets carry no more decimals than the weights,
// on the screen, in the database and on the printed ticket.
void TestSecondWeighing::decimalNets_data() {
    QTest::addColumn<double>("carW1");
    QTest::addColumn<double>("makW1");
    QTest::addColumn<QString>("carW2");
    QTest::addColumn<QString>("makW2");
    QTest::addColumn<QString>("carNet");
    QTest::addColumn<QString>("makNet");
    QTest::addColumn<QString>("net");
    // In binary floating point 10.4 - 10.1 gives 0.3000000000000007, so the net has to be rounded
    // to the decimals of the weights to come out as 0.3.
    QTest::newRow("10.1 then 10.4") << 10.1 << 0.0 << "10.4" << "0" << "0.3" << "0" << "0.3";
    // The error can also fall below the value: 25.7 - 12.4 gives 13.299999999999999, which must
    // become 13.3.
    QTest::newRow("25.7 then 12.4") << 25.7 << 0.0 << "12.4" << "0" << "13.3" << "0" << "13.3";
    // The errors of both parts meet in the total: 0.3 + 13.3 = 13.6 must hold after adding up as
    // well.
    QTest::newRow("truck and trailer") << 10.1 << 12.4 << "10.4" << "25.7" << "0.3" << "13.3" << "13.6";
    QTest::newRow("two decimals") << 12.35 << 0.0 << "40.78" << "0" << "28.43" << "0" << "28.43";
}

// Follows the same figures through each place they pass: the live box, the summary, the three
// stored columns and the printed text.
void TestSecondWeighing::decimalNets() {
    QFETCH(double, carW1);
    QFETCH(double, makW1);
    QFETCH(QString, carW2);
    QFETCH(QString, makW2);
    QFETCH(QString, carNet);
    QFETCH(QString, makNet);
    QFETCH(QString, net);
    Site site;
    site.t.addWeighing(QStringLiteral("Tempweight"), 5, {{"Car_No", "77"}, {"Car_W1", carW1}, {"Mak_W1", makW1}});
    auto w = site.screen();
    QVERIFY(w->SelectCar(QStringLiteral("77")));
    // As the capture leaves the boxes: the scale's text, also in the tag.
    for (const auto& [box, text] : {std::pair{w->txtCar_W2, carW2}, {w->txtMak_W2, makW2}}) {
        // The tag is set before the text, so a handler that reacts to the text already finds the
        // matching reading.
        box->setProperty("Tag", u' ' + text);
        box->setText(u' ' + text);
    }
    QCOMPARE(w->TxtNet->text(), net);
    QTest::mouseClick(w->Image6, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(w->CarNet->text(), carNet);
    QCOMPARE(w->MakNet->text(), makNet);
    QCOMPARE(w->Net->text(), net);
    QSqlQuery q = site.t->query(QStringLiteral("select Car_Net, Mak_Net, Total from weight where ID=5"));
    QVERIFY(q.next());
    // shortestNumber() writes out as many digits as the stored value needs, so a net saved with a
    // tail would show here even if the screen had rounded it.
    QCOMPARE(shortestNumber(q.value(0).toDouble()), carNet);
    QCOMPARE(shortestNumber(q.value(1).toDouble()), makNet);
    QCOMPARE(shortestNumber(q.value(2).toDouble()), net);
    const auto& printed = w->service().ticketPrint().Crpt().lastResult();
    QVERIFY(printed.ok);
    const QString text = wb::test::pdfText(printed.pdfFile);
    for (const QString& figure : {carNet, net})
        QVERIFY2(text.contains(figure), qPrintable(figure + QStringLiteral(" not in:\n") + text));
    // A rounding error shows up as a long run of zeros or nines, as in 0.3000000000000007, so
    // neither run may occur anywhere on the ticket.
    QVERIFY2(!text.contains(QStringLiteral("0000")) && !text.contains(QStringLiteral("9999")), qPrintable(text));
}

// The rows come from a shared table, which supplies the typed text, the expected fault and the
// number it stands for.
void TestSecondWeighing::screenTypedWeights_data() { wb::test::typedWeightRows(); }

// Level 3 types the second weight of the truck, then (truck captured) of the
// trailer, and presses "حفظ": a refused weight changes nothing and the live
// net stays blank while the box holds it.
void TestSecondWeighing::screenTypedWeights() {
    QFETCH(QString, typed);
    QFETCH(int, fault);
    QFETCH(double, value);
    // Built for the first row and kept for the rest, so whatever a row leaves on the screen is
    // still there for the next. The steps below clear it instead of relying on a new screen.
    if (!typedScreen_) {
        typedSite_ = std::make_unique<Site>(QStringLiteral("3"));
        typedScreen_ = typedSite_->screen();
    }
    Site& site = *typedSite_;
    FrmSocandWeight* w = typedScreen_.get();
    for (const bool trailer : {false, true}) {
        // A fresh ticket for each pass, because a refused weight leaves its ticket pending and an
        // accepted one moves it to the finished ones.
        const int id = ++typedTicket_;
        const QString carNo = QString::number(id);
        site.t.addWeighing(QStringLiteral("Tempweight"), id, {{"Car_No", carNo}, {"Car_W1", 12000}, {"Mak_W1", 4000}});
        w->Command2->click();  // the previous vehicle's summary
        QVERIFY(w->SelectCar(carNo));
        // The truck starts as captured in both passes, so in the trailer's pass the one box in
        // doubt is the trailer's.
        w->txtCar_W2->setProperty("Tag", QStringLiteral(" 30000"));
        w->txtCar_W2->setText(QStringLiteral(" 30000"));
        w->Option4->setChecked(true);
        if (trailer) w->Option5->setChecked(true);  // the trailer's frame opens
        QLineEdit* box = trailer ? w->txtMak_W2 : w->txtCar_W2;
        // Emptied first so that the keystrokes are not added to the weight already there. The
        // comparison after typing makes sure the box kept the text as it was entered.
        box->clear();
        wb::test::typeInto(box, typed);
        QCOMPARE(box->text(), typed);
        const bool refused = fault != int(TypedWeightFault::None);
        // Zero is a valid number but no truck weight, so it is met by the message to weigh first.
        // For the trailer zero is accepted, since a trailer may be left unweighed.
        const bool zeroTruck = !refused && value == 0 && !trailer;
        const double carW2 = trailer ? 30000 : value, makW2 = trailer ? value : 0;
        // With the truck at 30000 and the trailer typed as 0 the live net is 30000 - 12000 + 0 -
        // 4000 = 14000. For a refused text the box is blank, so no outdated net stands beside it.
        QCOMPARE(w->TxtNet->text(), refused ? QString() : shortestNumber(std::fabs(carW2 - 12000 + makW2 - 4000)));
        const QString before = site.t.snapshot();
        if (refused) {
            // The message names the box at fault, so truck and trailer need different texts for
            // the same kind of fault.
            const QString message = typedWeightMessage(trailer ? QStringLiteral("وزن المقطورة") : QStringLiteral("وزن السيارة"),
                                                       TypedWeightFault(fault), 9999999);
            site.p.expect(message);
        } else if (zeroTruck) {
            site.p.expect(QStringLiteral("يجب اجراء الوزن اولا"));
        }
        QTest::mouseClick(w->Image3, Qt::LeftButton);
        WB_VERIFY_PROMPTS(site.p);
        if (refused || zeroTruck) {
            // The snapshot covers the database and the box keeps the typed text, so the operator
            // can correct the entry and save again with the button still on.
            QCOMPARE(site.t.snapshot(), before);
            QCOMPARE(box->text(), typed);
            QVERIFY(w->Image3->isEnabled() && w->Frame5->isHidden());
            continue;
        }
        QSqlQuery q = site.t->query(QStringLiteral("select Car_W2, Mak_W2, Car_Net, Mak_Net, Total from weight where ID=?"), {id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), carW2);
        QCOMPARE(q.value(1).toDouble(), makW2);
        // Each net is the size of its own difference and the total is their sum. For 30000 and 0
        // that is 18000 + 4000 = 22000, while the live figure was 14000.
        QCOMPARE(q.value(2).toDouble(), std::fabs(carW2 - 12000));
        QCOMPARE(q.value(3).toDouble(), std::fabs(makW2 - 4000));
        QCOMPARE(q.value(4).toDouble(), std::fabs(carW2 - 12000) + std::fabs(makW2 - 4000));
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSecondWeighing)
#include "test_secondweighing.moc"
