/*
 * Prints period reports from a small ticket database and checks each stage: the SQL text of the
 * view, the formulas handed to the layout, the rows the view picks and the words that reach the
 * PDF. A printing test fills a ReportsFolder with tickets, passes a ReportRequest to
 * PeriodReports::print, then reads the outcome from the request, from the view that print leaves
 * in the database, or from the output folder. Two tests take their cases from a table; the others
 * state one case each. Every test run builds its own folder, so none depends on what another has
 * printed.
 */
#include "pdftext.h"
#include "reports/periodreports.h"
#include "reports/reportrequest.h"
#include "reportsfixture.h"
#include "shell/identity.h"

#include <QtTest>

using namespace wb;
using wb::reports::ReportRequest;
using wb::test::ReportsFolder;

// QTest::addColumn and QFETCH carry values through QVariant, which needs both types registered.
// The macro must stand at global scope, hence its place ahead of the unnamed namespace.
Q_DECLARE_METATYPE(wb::PeriodKind)
Q_DECLARE_METATYPE(wb::PeriodChoice)

namespace {

// Fills every field of the choice whatever the report kind; each report picks out the ones it
// uses. An empty string is a value to match, not a missing filter.
PeriodChoice choiceFor(const QString& car, const QString& cust, const QString& cargo, int dir) {
    PeriodChoice c;
    c.from = ReportsFolder::at(0, 0, 0, 0);
    // The bound is 23:59:00 sharp. Ticket 3 at 23:59:00 is still inside the period, ticket 4 at
    // 23:59:30 is outside.
    c.to = ReportsFolder::at(0, 23, 59, 0);
    c.car = car;
    c.customer = cust;
    c.cargo = cargo;
    c.direction = dir;
    return c;
}

// What the identity puts on a page, as pdftotext reads it back: the sums
// whole, the key's fingerprint and the version.
QStringList identityOnPage(const ProgramIdentity& id) {
    QStringList words{QStringLiteral("هوية البرنامج"), id.version, id.keyFingerprint};
    // Callers pass each entry to hasWords, which splits it at spaces. The sum holds no space, so
    // it must come back from the page in one unbroken piece, while the name and the sum may stand
    // apart.
    for (const IdentifiedFile& f : id.files) words << f.name() + QStringLiteral(" SHA-256 ") + f.sha256;
    return words;
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data runs before its
// namesake, which is then called once for each row of the table.
class TestPeriodReports : public QObject {
    Q_OBJECT
private slots:
    void rowsOfEachReport_data();
    void rowsOfEachReport();
    void formulasPerSlot_data();
    void formulasPerSlot();
    void definitionsQuoteTextsAndBounds();
    void openingValues();
    void listsOfferActiveValuesOnly();
    void dialogClosedBeforeTheRun();
    void failingCreateLeavesNoReport();
    void identityOnTheLastPageOnly();
};

// Expected ids come from the seven tickets of addDay. Tickets 1, 2 and 3 are active and inside the
// period; 4 and 6 miss it by seconds, 5 and 7 are voided. A new ticket there changes the
// expectations here.
void TestPeriodReports::rowsOfEachReport_data() {
    QTest::addColumn<PeriodKind>("kind");
    QTest::addColumn<QString>("car");
    QTest::addColumn<QString>("cust");
    QTest::addColumn<QString>("cargo");
    QTest::addColumn<int>("dir");
    QTest::addColumn<QVector<int>>("ids");  // the count reports: the count
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("printed");
    const QString all = PeriodReports::allCustomers();
    // Car "123 أ" is on tickets 1, 2, 4, 5 and 6, but only 1 and 2 are active and in the period: 2
    // x 20,000 gives the printed 40,000. Ticket 2 has direction 2 while the choice says 1, so this
    // report must not filter by direction.
    QTest::newRow("car") << PeriodKind::Car << "123 أ" << "" << "" << 1 << QVector<int>{1, 2} << "Car.rpt"
                         << QStringList{"رقم السيارة : 123 أ", "O'Neil", "الجملة العامة", "40,000"};
    QTest::newRow("car with apostrophe") << PeriodKind::Car << "77'ب" << "" << "" << 1 << QVector<int>{3} << "Car.rpt"
                                         << QStringList{"77 ب '"};  // pdftotext gives the pieces in visual order
    // For the two count reports the vector holds a single number, not ids: here 2 visits, from
    // tickets 1 and 2.
    QTest::newRow("car visits") << PeriodKind::CarCount << "123 أ" << "" << "" << 1 << QVector<int>{2}
                                << "carcount.rpt" << QStringList{"123 أ", "2024-05-10"};
    QTest::newRow("customer") << PeriodKind::Clint << "" << "شركة النيل" << "" << 1 << QVector<int>{1} << "CLINT.rpt"
                              << QStringList{"اسم العميل : شركة النيل"};
    QTest::newRow("customer with apostrophe") << PeriodKind::Clint << "" << "O'Neil" << "" << 1 << QVector<int>{2}
                                              << "CLINT.rpt" << QStringList{"اسم العميل : O'Neil"};
    // Choosing the empty customer finds the ticket with no customer name, number 3, and not the
    // tickets of all customers.
    QTest::newRow("empty customer") << PeriodKind::Clint << "" << "" << "" << 1 << QVector<int>{3} << "CLINT.rpt"
                                    << QStringList{};
    // Three active tickets of 20,000 each make the total of 60,000.
    QTest::newRow("customers") << PeriodKind::ClintS << "" << "" << "" << 1 << QVector<int>{1, 2, 3} << "CLINTs.rpt"
                               << QStringList{"جملة شركة النيل", "60,000"};
    // allCustomers() is the value that lifts the customer filter. With cargo "رمل" it yields
    // tickets 1 and 3; the empty customer two rows below narrows the same cargo to ticket 3.
    QTest::newRow("cargo, all customers") << PeriodKind::Cargo << "" << all << "رمل" << 1 << QVector<int>{1, 3}
                                          << "Cargo.rpt" << QStringList{"الشحنة : رمل"};
    QTest::newRow("cargo, one customer") << PeriodKind::Cargo << "" << "شركة النيل" << "رمل" << 1 << QVector<int>{1}
                                         << "Cargo.rpt" << QStringList{};
    QTest::newRow("cargo, empty customer") << PeriodKind::Cargo << "" << "" << "رمل" << 1 << QVector<int>{3}
                                           << "Cargo.rpt" << QStringList{};
    // The only ticket with this cargo is number 5, which is voided. A report without rows must
    // still succeed and print its title.
    QTest::newRow("cargo with apostrophe, none active") << PeriodKind::Cargo << "" << all << "زلط 'مغسول'" << 1
                                                        << QVector<int>{} << "Cargo.rpt"
                                                        << QStringList{"الشحنة : زلط 'مغسول'"};
    QTest::newRow("cargo kinds") << PeriodKind::CargoS << "" << "" << "" << 1 << QVector<int>{1, 2, 3} << "CargoS.rpt"
                                 << QStringList{"جملة رمل", "جملة حديد"};
    QTest::newRow("outgoing") << PeriodKind::InOut << "" << "" << "" << 1 << QVector<int>{1} << "CLINT.rpt"
                              << QStringList{"تقرير عن صادر خلال الفترة من 10-05-2024 الى 10-05-2024"};
    QTest::newRow("incoming") << PeriodKind::InOut << "" << "" << "" << 2 << QVector<int>{2} << "CLINT.rpt"
                              << QStringList{"وارد"};
    QTest::newRow("external") << PeriodKind::InOut << "" << "" << "" << 3 << QVector<int>{3} << "CLINT.rpt"
                              << QStringList{"خارجى"};
    // Direction 0 means no direction filter, so tickets with directions 1, 2 and 3 all appear.
    QTest::newRow("all directions") << PeriodKind::InOut << "" << "" << "" << 0 << QVector<int>{1, 2, 3} << "CLINT.rpt"
                                    << QStringList{"صادر/وارد/خارجى"};
    // The one report that turns the del condition round: it lists tickets 5 and 7 and none of the
    // active ones.
    QTest::newRow("voided") << PeriodKind::DelWeight << "" << "" << "" << 1 << QVector<int>{5, 7} << "CLINT.rpt"
                            << QStringList{"تقرير عن الاوزان الملغاه", "مصنع 'الحديد'", "عميل ملغى"};
    QTest::newRow("ticket count") << PeriodKind::WeightCount << "" << "" << "" << 1 << QVector<int>{3}
                                  << "weightcount.rpt" << QStringList{"عدد الوزنات : 3", "2024-05-10"};
}

void TestPeriodReports::rowsOfEachReport() {
    QFETCH(PeriodKind, kind);
    QFETCH(QString, car);
    QFETCH(QString, cust);
    QFETCH(QString, cargo);
    QFETCH(int, dir);
    QFETCH(QVector<int>, ids);
    QFETCH(QString, file);
    QFETCH(QStringList, printed);
    ReportsFolder f;
    f.addDay();
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    ReportRequest crpt(f.t.db(), f.s, f.prompter);
    service.prepareRequest(crpt);
    service.print(kind, choiceFor(car, cust, cargo, dir), crpt, {});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(crpt.lastResult().ok);
    QCOMPARE(crpt.reportFileName(), file);
    // The count reports' views return one row with a number and no id column, so they are read by
    // column name instead of through ids().
    if (kind == PeriodKind::CarCount) {
        QCOMPARE(f.t->scalar(QStringLiteral("select TotalCount from CarCount")).toInt(), ids.first());
    } else if (kind == PeriodKind::WeightCount) {
        QCOMPARE(f.t->scalar(QStringLiteral("select wcount from vweight")).toInt(), ids.first());
    } else {
        // The view outlives print, so it can be queried here. Comparing the ids as well as the row
        // count catches a wrong ticket that leaves the number unchanged.
        QCOMPARE(f.ids(), ids);
        QCOMPARE(crpt.lastResult().rows, ids.size());
    }
    // If pdftotext fails, pdfText returns a marker text instead, and the word checks below then
    // fail with that marker in their message.
    const QString text = wb::test::pdfText(crpt.lastResult().pdfFile);
    // Pictures of the layouts when asked for (WB_SCREENSHOT_DIR).
    if (const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !dir.isEmpty())
        QFile::copy(crpt.lastResult().pdfFile, QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pdf"));
    for (const QString& s : printed) QVERIFY2(wb::test::hasWords(text, s), qPrintable(s + "\n---\n" + text));
    // Every period report ends with the program's identity.
    const ProgramIdentity id = ProgramIdentity::collect(f.s.AppDir, f.s.ConStr, &f.t.db());
    // identityOnPage does not look at the counters, so their presence is checked here.
    QVERIFY(id.counters.has_value());
    for (const QString& s : identityOnPage(id)) QVERIFY2(wb::test::hasWords(text, s), qPrintable(s + "\n---\n" + text));
    // The company name only where the formula is passed.
    QCOMPARE(text.contains(QStringLiteral("شركة الاختبار")), kind != PeriodKind::DelWeight);
}

// The text after the bar is the whole formula, with apostrophes inside a value doubled: car 77'ب
// becomes '77''ب'.
void TestPeriodReports::formulasPerSlot_data() {
    QTest::addColumn<PeriodKind>("kind");
    QTest::addColumn<PeriodChoice>("choice");
    QTest::addColumn<QStringList>("formulas");  // "slot|text"
    // Ends with the apostrophe that closes the formula text; the opening one stands after TITLE=
    // in each row.
    const QString period = QStringLiteral("الفترة من 10-05-2024 الى 10-05-2024'");
    const QString com = QStringLiteral("50|Com_Name='شركة الاختبار'");
    QTest::newRow("car") << PeriodKind::Car << choiceFor("77'ب", "", "", 1)
                         << QStringList{"0|TITLE='تقرير عن حركة سيارة خلال " + period,
                                        "1|ABOUTTITLE='رقم السيارة : 77''ب'", com};
    // Slot 2 stays empty between the dates and the car number. Since the whole map is compared, a
    // formula in that slot would fail the row.
    QTest::newRow("car visits") << PeriodKind::CarCount << choiceFor("77'ب", "", "", 1)
                                << QStringList{"0|From='2024-05-10'", "1|to='2024-05-10'", "3|car_no='77''ب'", com};
    QTest::newRow("customer") << PeriodKind::Clint << choiceFor("", "O'Neil", "", 1)
                              << QStringList{"0|TITLE='تقرير عن عميل خلال " + period,
                                             "1|ABOUTTITLE='اسم العميل : O''Neil'", com};
    QTest::newRow("customers") << PeriodKind::ClintS << choiceFor("", "", "", 1)
                               << QStringList{"0|TITLE='تقرير عن العملاء خلال " + period, com};
    // The three apostrophes at the end are the doubled one of the cargo name and the closing one.
    // The chosen customer appears in no formula, though it does filter the rows.
    QTest::newRow("cargo") << PeriodKind::Cargo << choiceFor("", "O'Neil", "زلط 'مغسول'", 1)
                           << QStringList{"0|TITLE='تقرير عن شحنة خلال " + period,
                                          "1|ABOUTTITLE='الشحنة : زلط ''مغسول'''", com};
    QTest::newRow("cargo kinds") << PeriodKind::CargoS << choiceFor("", "", "", 1)
                                 << QStringList{"0|TITLE='تقرير عن الشحنات خلال " + period, com};
    // The title has two spaces before the direction. Only this exact comparison sees them, since
    // hasWords drops empty parts.
    QTest::newRow("incoming") << PeriodKind::InOut << choiceFor("", "", "", 2)
                              << QStringList{"0|TITLE='تقرير عن  وارد خلال " + period, com};
    QTest::newRow("all directions") << PeriodKind::InOut << choiceFor("", "", "", 0)
                                    << QStringList{"0|TITLE='تقرير عن  صادر/وارد/خارجى خلال " + period, com};
    QTest::newRow("voided: no company name") << PeriodKind::DelWeight << choiceFor("", "", "", 1)
                                             << QStringList{"0|TITLE='تقرير عن الاوزان الملغاه خلال " + period};
    QTest::newRow("ticket count") << PeriodKind::WeightCount << choiceFor("", "", "", 1)
                                  << QStringList{"0|From='2024-05-10'", "1|to='2024-05-10'", com};
}

void TestPeriodReports::formulasPerSlot() {
    QFETCH(PeriodKind, kind);
    QFETCH(PeriodChoice, choice);
    QFETCH(QStringList, formulas);
    ReportsFolder f;
    f.addDay();
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    ReportRequest crpt(f.t.db(), f.s, f.prompter);
    service.prepareRequest(crpt);
    service.print(kind, choice, crpt, {});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(crpt.lastResult().ok);
    QMap<int, QString> expected;
    // Splits at the first bar only: "50|Com_Name=..." gives key 50 and everything after the bar as
    // text.
    for (const QString& s : formulas) expected.insert(s.section(u'|', 0, 0).toInt(), s.section(u'|', 1));
    // Then the identity's lines, one formula each.
    const QStringList identity = ProgramIdentity::collect(f.s.AppDir, f.s.ConStr, &f.t.db()).reportLines();
    QCOMPARE(identity.size(), 5);
    // Builds Identity1 to Identity5 in consecutive slots from kIdentitySlot. The line's text is
    // inserted by the last arg call, so a percent sign in it is not taken for a placeholder.
    for (int i = 0; i < identity.size(); ++i)
        expected.insert(PeriodReports::kIdentitySlot + i,
                        QStringLiteral("Identity%1='%2'").arg(i + 1).arg(QString(identity[i]).replace(u'\'', QStringLiteral("''"))));
    // Compares the complete maps, so a formula too many fails just like a missing or altered one.
    QCOMPARE(crpt.allFormulas(), expected);
    QCOMPARE(crpt.dataFiles(0), QStringLiteral("weighbridge.db"));
    QVERIFY(crpt.hasPassword());
    // The view has already picked the rows, so the report gets no selection of its own.
    QVERIFY(crpt.selectionFormula().isEmpty());
}

void TestPeriodReports::definitionsQuoteTextsAndBounds() {
    ReportsFolder f;
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    // Every field is set, so each expected text also shows which fields a kind ignores: the car
    // report, for one, uses neither customer, cargo nor direction.
    const PeriodChoice c = choiceFor("77'ب", "O'Neil", "زلط 'مغسول'", 2);
    // The engine's own date-time literal.
    const QString ts = wb::test::TestDb::onServer() ? QStringLiteral("TIMESTAMP ") : QString();
    // One arg call replaces both %1 markers, so the two bounds get the same prefix, or none.
    const QString bounds =
        QStringLiteral(" and WNow between %1'2024-05-10 00:00:00' and %1'2024-05-10 23:59:00'").arg(ts);
    QCOMPARE(service.viewDefinition(PeriodKind::Car, c),
             "create view VWEIGHT as select * from weight where del=0 and Car_no='77''ب'" + bounds);
    QCOMPARE(service.viewDefinition(PeriodKind::CarCount, c),
             "create view CarCount as select count(car_no) as TotalCount from weight where del=0 and car_no='77''ب'" +
                 bounds);
    // The customer condition follows the period bounds. The comparison is on exact text, so the
    // order of conditions counts even where the rows would be the same.
    QCOMPARE(service.viewDefinition(PeriodKind::Cargo, c),
             "create view VWEIGHT as select * from weight where del=0 and Cargo='زلط ''مغسول'''" + bounds +
                 " and Cust_Name='O''Neil'");
    QCOMPARE(service.viewDefinition(PeriodKind::InOut, c),
             "create view VWEIGHT as select * from weight where del=0 and In_Out_ext=2" + bounds);
    QCOMPARE(service.viewDefinition(PeriodKind::DelWeight, c), "create view VWEIGHT as select * from weight where del=1" + bounds);
    QCOMPARE(service.viewDefinition(PeriodKind::WeightCount, c),
             "create view VWEIGHT as select count(id) as wcount from weight where del=0" + bounds);
    // Only the car count has a view of its own name; the other kind checked here drops VWEIGHT.
    // The two spaces after drop are part of the expected text.
    QCOMPARE(PeriodReports::dropStatement(PeriodKind::CarCount), QStringLiteral("drop  view CarCount"));
    QCOMPARE(PeriodReports::dropStatement(PeriodKind::Clint), QStringLiteral("drop  view VWEIGHT"));
}

void TestPeriodReports::openingValues() {
    ReportsFolder f;
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    // The clock stands at 14:00, yet the period opens on the whole day, from midnight to 23:59:00.
    QCOMPARE(service.openingFrom(), ReportsFolder::at(0, 0, 0, 0));
    QCOMPARE(service.openingTo(), ReportsFolder::at(0, 23, 59, 0));
    // Shown left to right in reading order: the legacy mirrored format turned round.
    const QString format = PeriodReports::pickerDisplayFormat(f.s.PeriodPickerFormat);
    QCOMPARE(format, QStringLiteral("yyyy-MM-dd hh:mm:ss AP"));
    // The C locale fixes the AM and PM texts whatever the machine's language. With AP in the
    // format, hh counts twelve hours, so midnight shows as 12:00:00 AM.
    const QLocale c(QLocale::C);
    QCOMPARE(c.toString(service.openingFrom(), format), QStringLiteral("2024-05-10 12:00:00 AM"));
    QCOMPARE(c.toString(service.openingTo(), format), QStringLiteral("2024-05-10 11:59:00 PM"));
}

void TestPeriodReports::listsOfferActiveValuesOnly() {
    ReportsFolder f;
    f.addDay();
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    const QStringList customers = service.choices(PeriodReports::spec(PeriodKind::Clint).listColumn);
    QVERIFY(customers.contains(QStringLiteral("شركة النيل")));
    QVERIFY(customers.contains(QStringLiteral("O'Neil")));
    QVERIFY(!customers.contains(QStringLiteral("عميل ملغى")));
    QVERIFY(!customers.contains(QStringLiteral("مصنع 'الحديد'")));
    QCOMPARE(customers.size(), 3);  // النيل, O'Neil and the empty customer, each once
    const QStringList cargos = service.choices(PeriodReports::kCargoListColumn);
    QVERIFY(!cargos.contains(QStringLiteral("قمح")));
    // "رمل" and "حديد" remain; "قمح" and "زلط 'مغسول'" occur on voided tickets only.
    QCOMPARE(cargos.size(), 2);
    const QStringList cars = service.choices(PeriodReports::spec(PeriodKind::Car).listColumn);
    QVERIFY(!cars.contains(QStringLiteral("900")));
    WB_VERIFY_PROMPTS(f.prompter);
}

void TestPeriodReports::dialogClosedBeforeTheRun() {
    ReportsFolder f;
    f.addDay();
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    ReportRequest crpt(f.t.db(), f.s, f.prompter);
    service.prepareRequest(crpt);
    // Shows that the callback ran at all; without the flag, checks inside a callback that is never
    // called would go unnoticed.
    bool closed = false;
    service.print(PeriodKind::ClintS, choiceFor("", "", "", 1), crpt, [&] {
        // Every member set, nothing produced yet.
        closed = true;
        QCOMPARE(crpt.reportFileName(), QStringLiteral("CLINTs.rpt"));
        QVERIFY(!crpt.formulas(50).isEmpty());
        QCOMPARE(f.pdfCount(), 0);
    });
    QVERIFY(closed);
    // The callback saw no PDF and one exists now, so the output is made after the callback
    // returns.
    QCOMPARE(f.pdfCount(), 1);
    WB_VERIFY_PROMPTS(f.prompter);
}

void TestPeriodReports::failingCreateLeavesNoReport() {
    ReportsFolder f;
    f.addDay();
    // A table of that name makes the create fail; the drop's failure is not the one reported.
    f.t->execute(QStringLiteral("create table CarCount (x integer)"));
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    ReportRequest crpt(f.t.db(), f.s, f.prompter);
    bool closed = false;
    try {
        // The create must throw before the callback, so the dialog stays open and no PDF is
        // written.
        service.print(PeriodKind::CarCount, choiceFor("123 أ", "", "", 1), crpt, [&] { closed = true; });
        QFAIL("no failure");
    } catch (const DbError& e) {
        // Only the start of the message is fixed; what follows it may differ.
        QVERIFY(e.message().startsWith(QStringLiteral("تعذر تجهيز بيانات التقرير")));
    }
    QVERIFY(!closed);
    QCOMPARE(f.pdfCount(), 0);
}

void TestPeriodReports::identityOnTheLastPageOnly() {
    ReportsFolder f;
    // Enough tickets of one car for several pages.
    for (int i = 1; i <= 150; ++i)
        f.t.addWeighing(QStringLiteral("weight"), i,
                        {{"Car_No", QStringLiteral("555")}, {"Cust_Name", QStringLiteral("شركة النيل")},
                         {"In_Out_ext", 1}, {"Car_W1", 10000}, {"Car_W2", 30000}, {"Total", 20000}, {"del", 0},
                         {"WNow", ReportsFolder::at(0, 10, 0, 0)}});
    PeriodReports service(f.t.db(), f.s, f.prompter, f.clock);
    ReportRequest crpt(f.t.db(), f.s, f.prompter);
    service.prepareRequest(crpt);
    service.print(PeriodKind::Car, choiceFor("555", "", "", 1), crpt, {});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(crpt.lastResult().ok);
    const int pages = crpt.lastResult().pages;
    // Three pages give at least a first, a middle and a last one, so the loop also covers a page
    // that is neither.
    QVERIFY(pages >= 3);
    const QStringList words = identityOnPage(ProgramIdentity::collect(f.s.AppDir, f.s.ConStr, &f.t.db()));
    for (int page = 1; page <= pages; ++page) {
        const QString n = QString::number(page);
        // The -f and -l options limit pdftotext to this one page.
        const QString text = wb::test::pdfText(crpt.lastResult().pdfFile, {"-f", n, "-l", n});
        // On the last page every entry must be found; on each earlier page every entry must lack
        // at least one of its words.
        for (const QString& w : words)
            QVERIFY2(wb::test::hasWords(text, w) == (page == pages), qPrintable(n + ": " + w + "\n---\n" + text));
    }
}

// Supplies main, which creates the application object and runs the slots. The moc include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPeriodReports)
#include "test_periodreports.moc"
