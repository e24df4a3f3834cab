// What the period layouts need from the engine: groups in Arabic order, a
// group's header again on the pages it continues on, totals inside texts,
// CSV, and a PDF written whole or not at all; the ticket layouts' code.
#include "common/appsession.h"
#include "common/csv.h"
#include "pdftext.h"
#include "reports/csvexport.h"
#include "reports/expressions.h"
#include "reports/output.h"
#include "reports/reportengine.h"
#include "reports/reportrequest.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QDir>
#include <QtTest>

using namespace wb;
using namespace wb::reports;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Each test builds its own Folder, so no rows, files or session settings pass from one test to the
// next. The members are destroyed in reverse order, which keeps the database alive until the
// session and the prompter are gone.
struct Folder {
    TestDb t;
    AppSession s;
    ScriptedPrompter prompter;
    Folder() {
        QDir(t.dir()).mkpath(QStringLiteral("layouts"));
        s.AppDir = t.dir();
    }
    // Numbers the tickets 1, 2, 3 and so on in the order of rows, so a test can tell from an ID
    // which row it sees. Call it once per Folder: the IDs start at 1 again on a second call, and
    // the view it creates would already exist.
    void addTickets(const QVector<std::pair<QString, double>>& rows) {
        int id = 0;
        for (const auto& [cust, total] : rows)
            t.addWeighing(QStringLiteral("weight"), ++id, {{"Cust_Name", cust}, {"Total", total}});
        t->execute(QStringLiteral("create view vweight as select * from weight"));
    }
    // Writes the layout into the folder and loads it by file name, so the engine reads it the way
    // it reads a layout from disk. A second call replaces the first layout.
    RenderedReport prepare(const QString& xml) {
        QFile f(QDir(t.dir()).filePath(QStringLiteral("layouts/r.rpt")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(xml.toUtf8());
        // Closing flushes the buffered text; the engine opens the file by name on the next line
        // and could otherwise read it incomplete.
        f.close();
        return prepareFile(QStringLiteral("r.rpt"));
    }
    // A layout already in the layouts folder; formulas by slot as "Name='value'".
    RenderedReport prepareFile(const QString& file, const QMap<int, QString>& formulas = {}) {
        ReportRequest r(t.db(), s, prompter);
        r.setReportFileName(file);
        for (auto it = formulas.begin(); it != formulas.end(); ++it) r.setFormulas(it.key(), it.value());
        std::optional<RenderedReport> out;
        // The engine reports failure as a text and fills out only on success. QVERIFY can't be
        // used here because it returns without a value, so a failure ends the whole test program
        // before out is dereferenced.
        const QString err = ReportEngine(t.db(), s, prompter).prepare(r, &out);
        if (!err.isEmpty()) qFatal("%s", qPrintable(err));
        return std::move(*out);
    }
    // Returns an empty path when writing fails, for the caller to check. The name is fixed, so a
    // later call in the same Folder writes over the earlier PDF.
    QString pdfFile(const RenderedReport& r) {
        const QString path = QDir(t.dir()).filePath(QStringLiteral("r.pdf"));
        return writePdf(r, path).isEmpty() ? path : QString();
    }
    QString pdf(const RenderedReport& r) { return wb::test::pdfText(pdfFile(r)); }
};

// The column order here fixes the indexes the tests use on CSV rows: 0 is ID, 1 is Cust_Name and 2
// is Total. The source is ordered by ID alone, so sorting by customer has to come from the group.
// The same sum and count appear in the group footer and the report footer, which lets one layout
// show both scopes.
const char* kGrouped = R"(<report page="A5" direction="rtl">
  <source query="vweight" order-by="ID"/>
  <table><column field="ID" title="مسلسل" width="20"/><column field="Cust_Name" title="العميل" width="40"/>
         <column field="Total" title="الاجمالى" width="30" format="#,##0"/></table>
  <group by="Cust_Name"><header><text bold="true">عميل {Cust_Name}</text></header>
    <footer label="جملة {Cust_Name}"><sum field="Total"/><text>وزنات {Cust_Name} {count(ID)} صافى {sum(Total)}</text></footer>
  </group>
  <report-footer label="الجملة العامة"><sum field="Total"/><text>كل الوزنات {count()} كل الصافى {sum(Total)}</text></report-footer>
</report>)";

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once for each
// row.
class TestReportLayouts : public QObject {
    Q_OBJECT
private slots:
    void groupsInArabicOrder();
    void groupHeaderOnContinuedPages();
    void totalsInsideTexts();
    void csvWithByteOrderMark();
    void csvCellsKeptAsText_data();
    void csvCellsKeptAsText();
    void cancelledPdfLeavesNoFile();
    void onlyNamedColumnsRead();
    void ticketsCarryTheirCode_data();
    void ticketsCarryTheirCode();
};

void TestReportLayouts::groupsInArabicOrder() {
    Folder f;
    // By code point أحمد (U+0623) and إسلام (U+0625) come before ابراهيم
    // (U+0627); an Arabic reader takes alef with hamza as alef, so the next
    // letters decide (ب, ح, س). Alef with madda leads.
    f.addTickets({{"بدر", 1}, {"أحمد", 2}, {"ابراهيم", 3}, {"آمنة", 4}, {"أحمد", 5}, {"يوسف", 6}, {"إسلام", 7}});
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    QStringList order;
    // The CSV rows come out in the order of the groups, so the printed order can be checked
    // without reading a PDF.
    for (int i = 0; i < r.csvRowCount(); ++i) order << r.csvRow(i).at(1);
    QCOMPARE(order, (QStringList{"آمنة", "ابراهيم", "أحمد", "أحمد", "إسلام", "بدر", "يوسف"}));
    // Inside a group the source order stays.
    QCOMPARE(r.csvRow(2).at(0), QStringLiteral("2"));
    // The tickets of أحمد have the IDs 2 and 5. They follow آمنة and ابراهيم, so they stand at
    // rows 2 and 3, with the lower ID first.
    QCOMPARE(r.csvRow(3).at(0), QStringLiteral("5"));
}

void TestReportLayouts::groupHeaderOnContinuedPages() {
    Folder f;
    QVector<std::pair<QString, double>> rows;
    // Sixty tickets of one customer make a group that must run over several pages. The single
    // ticket of الأمل is added last, with ID 61, yet its group is sorted to the front.
    for (int i = 0; i < 60; ++i) rows.push_back({QStringLiteral("النيل"), 10});
    rows.push_back({QStringLiteral("الأمل"), 5});
    f.addTickets(rows);
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    // Without enough pages the counts below would hold even if no header were ever repeated.
    QVERIFY(r.pageCount() >= 3);
    const QString text = f.pdf(r);
    // الأمل's group comes first and fits; النيل's header opens every later page.
    QCOMPARE(text.count(QStringLiteral("عميل النيل")), r.pageCount());
    // The group footers begin with other words, so this phrase counts headers only. A group that
    // ends on its first page must not have its header repeated on later ones.
    QCOMPARE(text.count(QStringLiteral("عميل الأمل")), 1);
    // Column titles on every page as before.
    QCOMPARE(text.count(QStringLiteral("مسلسل")), r.pageCount());
}

void TestReportLayouts::totalsInsideTexts() {
    Folder f;
    // The customers alternate, so a group's total has to gather rows that are apart in the source:
    // 40 + 60 + 7 = 107 over three tickets, 100 + 250 = 350 over two, and 457 over all five.
    f.addTickets({{"النيل", 100}, {"الأمل", 40}, {"النيل", 250}, {"الأمل", 60}, {"الأمل", 7}});
    const QString text = f.pdf(f.prepare(QString::fromUtf8(kGrouped)));
    for (const char* s : {"وزنات الأمل 3 صافى 107", "وزنات النيل 2 صافى 350", "كل الوزنات 5 كل الصافى 457"})
        QVERIFY2(wb::test::hasWords(text, QString::fromUtf8(s)), qPrintable(QString::fromUtf8(s) + "\n" + text));
    // Values are filled in: no placeholder text is left.
    QVERIFY(!text.contains(u'{') && !text.contains(QStringLiteral("sum(")));
}

void TestReportLayouts::csvWithByteOrderMark() {
    Folder f;
    // Each name tests one rule: quotes and a comma, plain text, and a leading equals sign. The
    // groups reverse the order of entry, so the file lists the IDs 3, 2, 1.
    f.addTickets({{"شركة \"النيل\", فرع 2", 12500}, {"الأمل", 40}, {"=1+2", -500}});
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    const QString path = QDir(f.t.dir()).filePath(QStringLiteral("r.csv"));
    // An empty string means success; anything else is the error text, which QCOMPARE then shows.
    QCOMPARE(writeCsv(r, path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the mark are dropped before splitting, or they would stick to the first
    // column title. The last line ends in a line break too, and SkipEmptyParts removes the empty
    // piece after it.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A name a spreadsheet would run as a formula stays text; numbers stay numbers.
    QCOMPARE(lines, (QStringList{"مسلسل,العميل,الاجمالى", "3,'=1+2,-500", "2,الأمل,40",
                                 "1,\"شركة \"\"النيل\"\", فرع 2\",\"12,500\""}));
}

// Each row gives a cell and the exact text expected for it. An apostrophe in front marks a cell
// that is kept as text; the other rows show what must pass unchanged.
void TestReportLayouts::csvCellsKeptAsText_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("formula") << "=1+2" << "'=1+2";
    QTest::newRow("plus") << "+ali" << "'+ali";
    QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
    // A leading sign alone doesn't decide: -500 and +12.5 read as numbers and stay bare, while
    // +ali does not and gets the apostrophe.
    QTest::newRow("negative number") << "-500" << "-500";
    QTest::newRow("signed decimal") << "+12.5" << "+12.5";
    QTest::newRow("leading blank") << " =1+2" << "' =1+2";
    QTest::newRow("leading tab") << "\t=1+2" << "'\t=1+2";
    // Both rules apply to this cell: the apostrophe goes in front of the content, and the carriage
    // return then makes the whole cell need quotes, so the apostrophe ends up inside them.
    QTest::newRow("leading carriage return") << "\r=1+2" << "\"'\r=1+2\"";
    QTest::newRow("pipe") << "|cmd" << "'|cmd";
    // These characters are invisible, so a cell that starts with one still looks as if it began
    // with the equals sign. The mark itself is kept, after the apostrophe.
    for (const char16_t mark : {0x200e, 0x200f, 0x061c, 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068,
                                0x2069}) {
        const QString cell = QChar(mark) + QStringLiteral("=1+2");
        // addRow formats the name like printf, so each mark gets a row name of its own and a
        // failure tells which one it was.
        QTest::addRow("direction mark U+%04X", unsigned(mark)) << cell << QStringLiteral("'") + cell;
    }
    QTest::newRow("plain Arabic") << "الأمل" << "الأمل";
    QTest::newRow("blank inside") << "a b" << "a b";
    QTest::newRow("pipe inside") << "a|b" << "a|b";
    QTest::newRow("mark inside") << QStringLiteral("a\u200Fb") << QStringLiteral("a\u200Fb");
    QTest::newRow("empty") << "" << "";
}

void TestReportLayouts::csvCellsKeptAsText() {
    QFETCH(QString, cell);
    QFETCH(QString, written);
    // The second cell shows that the separator stays outside any quotes and that the line ends
    // with a carriage return and a line feed.
    QCOMPARE(QString::fromUtf8(csvLine({cell, QStringLiteral("x")})), written + QStringLiteral(",x\r\n"));
}

void TestReportLayouts::cancelledPdfLeavesNoFile() {
    Folder f;
    QVector<std::pair<QString, double>> rows;
    // Enough tickets for more than three pages, so that stopping at 2 falls in the middle of the
    // work and not at its end.
    for (int i = 0; i < 200; ++i) rows.push_back({QStringLiteral("النيل"), i});
    f.addTickets(rows);
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    QVERIFY(r.pageCount() > 3);
    const QString dir = QDir(f.t.dir()).filePath(QStringLiteral("out"));
    const QString path = QDir(dir).filePath(QStringLiteral("r.pdf"));
    QVector<int> seen;
    bool cancelled = false;
    // The callback first hears 0 and then the number of pages done; returning false stops the
    // writing. Here 0 and 1 let it go on and 2 stops it, so exactly 0, 1, 2 are seen. Cancelling
    // is not an error: the returned text stays empty and only the flag tells.
    const QString err = writePdf(r, path, [&](int done, int total) {
        seen << done;
        Q_ASSERT(total == r.pageCount());
        return done < 2;
    }, &cancelled);
    QCOMPARE(err, QString());
    QVERIFY(cancelled);
    QCOMPARE(seen, (QVector<int>{0, 1, 2}));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());  // not even a temporary file
    // Uncancelled: the whole file, progress to the end.
    seen.clear();
    QCOMPARE(writePdf(r, path, [&](int done, int) { seen << done; return true; }, &cancelled), QString());
    QVERIFY(!cancelled);
    QCOMPARE(seen.last(), r.pageCount());
    // The test never creates the out folder itself, so writePdf has to. The flag passed in is
    // still true from the first run, and the second run must set it back to false.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"r.pdf"});
}

void TestReportLayouts::onlyNamedColumnsRead() {
    Folder f;
    // The table already holds one account, so the new one is the second row in ID order. Its
    // password gives the table a column that the layout never names.
    f.t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('سامي', 'pw-1', 2)"));
    const RenderedReport r = f.prepare(QStringLiteral(R"(<report><source table="users" order-by="ID"/>
        <report-header><text>{User_Name} {User_Perm}</text></report-header></report>)"));
    // A report without a table exports the columns it read.
    QCOMPARE(r.csvHeader(), (QStringList{"User_Name", "User_Perm"}));
    QCOMPARE(r.csvRowCount(), 2);
    QCOMPARE(r.csvRow(1), (QStringList{"سامي", "2"}));
}

// An empty seq and an empty code together stand for a ticket without an entry; the test takes its
// expectations from whether they are empty.
void TestReportLayouts::ticketsCarryTheirCode_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("seq");   // the formula WeighSeq
    QTest::addColumn<QString>("code");  // the formula WeighCode
    QTest::addColumn<double>("minSide");  // mm, the printed square
    QTest::addColumn<double>("maxSide");
    // Some 400 bytes, as a weighing record entry's code with its signature.
    QByteArray sig;
    // The bytes are computed, not random, so each run prints the same code. The cast keeps the low
    // eight bits: i = 5 gives 272, which becomes 16. In Base64 the 64 bytes take 88 characters, so
    // three copies add 264.
    for (int i = 0; i < 64; ++i) sig += char(i * 53 + 7);
    const QString code = QStringLiteral("WB1|محطة الميزان الرئيسية 1|1042|77|2026-12-17T08:01:02.345|12500|1|0|0|7300|"
                                        "ن ق ل 1234|شركة النيل للمقاولات|5200|0|") +
                         QString::fromLatin1(sig.toBase64() + sig.toBase64() + sig.toBase64());
    QTest::newRow("laser") << "Lzrfirst.rpt" << "1042" << code << 28.0 << 32.0;
    QTest::newRow("dot matrix") << "Mtxfirst.rpt" << "1042" << code << 22.0 << 112.0;
    // The limits are not used in these two rows, because they are compared only when a code is
    // found on the page.
    QTest::newRow("laser, ticket without an entry") << "Lzrfirst.rpt" << "" << "" << 0.0 << 0.0;
    QTest::newRow("dot matrix, ticket without an entry") << "Mtxfirst.rpt" << "" << "" << 0.0 << 0.0;
}

// Every optional part of the ticket shown (fixed weight's date, trailer,
// hand-typed marks, both operators): the code decodes to the formula's text,
// the entry's number is printed, and neither covers anything else.
void TestReportLayouts::ticketsCarryTheirCode() {
    QFETCH(QString, layout);
    QFETCH(QString, seq);
    QFETCH(QString, code);
    Folder f;
    // The layout is copied from the source tree, so the test covers the file itself and not a copy
    // of its text. QFile::copy returns false if the file is missing, which stops the test here.
    QVERIFY(QFile::copy(QStringLiteral(WB_SOURCE_DIR "/layouts/") + layout,
                        QDir(f.t.dir()).filePath(QStringLiteral("layouts/") + layout)));
    // The weights agree with each other: 37850 - 12500 = 25350 for the car, 9000 - 4000 = 5000 for
    // the trailer, and 30350 for both.
    f.t.addWeighing(QStringLiteral("weight"), 1042,
                    {{"Cust_Name", "شركة النيل للمقاولات العامة"}, {"Driver_Name", "سعيد"}, {"Car_No", "1234 ن ق ل"},
                     {"Mak_No", "5678"}, {"Cargo", "رمل"}, {"City", "الجيزة"}, {"In_Out_ext", 2}, {"Car_Type", "نقل ثقيل"},
                     {"Rmk", "ملاحظة"}, {"Car_W1", 12500}, {"Car_Date1", "2026-12-17"}, {"Car_Time1", "08:01 AM"},
                     {"Car_W2", 37850}, {"Car_Date2", "2026-12-17"}, {"Car_Time2", "10:40 AM"}, {"Mak_W1", 4000},
                     {"Mak_Date1", "2026-12-17"}, {"Mak_Time1", "08:05:00"}, {"Mak_W2", 9000}, {"Mak_Date2", "2026-12-17"},
                     {"Mak_Time2", "10:45:00"}, {"Car_Net", 25350}, {"Mak_Net", 5000}, {"Total", 30350},
                     {"Field1", "1"}, {"Field2", "1"}});
    // This test makes its own vweight, with both operators' names as constants, so addTickets must
    // not be called on the same Folder.
    f.t->execute(QStringLiteral("create view vweight as select w.*, 'أحمد عبد الرحمن' as FName, 'محمود السيد' as Sname "
                                "from weight w"));
    const RenderedReport r = f.prepareFile(layout, {{50, formulaText("Com_Name", "شركة الاختبار")},
                                                    {51, formulaText("Com_Name2", "قسم الموازين")},
                                                    {52, formulaText("Wtype", "مراجعة الوزن")},
                                                    {53, formulaText("Cominfo", "تنفيذ برامج النخبة 0123456")},
                                                    {54, formulaText("FixedDate", "2026/12/01")},
                                                    {55, formulaText("WeighSeq", seq)},
                                                    {56, formulaText("WeighCode", code)}});
    // With a single page, the items of page 0 examined below are the whole ticket.
    QCOMPARE(r.pageCount(), 1);
    const QString pdf = f.pdfFile(r);
    QVERIFY(!pdf.isEmpty());
    if (const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !dir.isEmpty())
        QFile::copy(pdf, QDir(dir).filePath(QString(layout).replace(".rpt", seq.isEmpty() ? "-plain.pdf" : "-code.pdf")));
    // Comparing whole lists also catches a second code on the page, or any code at all on a ticket
    // without an entry.
    QCOMPARE(wb::test::qrCodesIn(pdf), code.isEmpty() ? QStringList{} : QStringList{code});
    const QString text = wb::test::pdfText(pdf);
    QCOMPARE(wb::test::hasWords(text, QStringLiteral("رقم القيد في سجل الوزن")), !seq.isEmpty());
    QCOMPARE(wb::test::wholeNumberIn(text, QStringLiteral("1042")), true);  // the ticket number in any case
    QVERIFY(wb::test::hasWords(text, QStringLiteral("محمود السيد")));

    // What the code and the entry's line take on the page overlaps nothing else.
    const QVector<PaintItem> items = r.items(0);
    // Collects the rectangles of the code and of the entry's line, each of which is then compared
    // with every other item on the page.
    QVector<QRectF> added;
    for (const PaintItem& it : items) {
        if (it.kind == PaintItem::Kind::Qr) {
            // The code is square, so the shorter side of its rectangle limits the size it can
            // have.
            const double side = std::min(it.rect.width(), it.rect.height());
            QFETCH(double, minSide);
            QFETCH(double, maxSide);
            QVERIFY2(side >= minSide && side <= maxSide, qPrintable(QString::number(side)));
            added << it.rect;
        } else if (it.kind == PaintItem::Kind::Text && it.text.contains(QStringLiteral("رقم القيد"))) {
            added << it.rect;
        }
    }
    QCOMPARE(added.size(), code.isEmpty() ? 0 : 2);
    const auto overlap = [](const QRectF& a, const QRectF& b) {
        // The tolerance lets neighbours share an edge: when one item ends at 10 and the next
        // begins at 10, 10 < 9.99 is false and they don't overlap.
        constexpr double e = 0.01;
        return a.left() < b.right() - e && b.left() < a.right() - e && a.top() < b.bottom() - e && b.top() < a.bottom() - e;
    };
    for (const QRectF& a : added)
        for (const PaintItem& it : items) {
            // An item is recognised as one of the collected ones by its rectangle, since it would
            // always overlap itself. An empty text shows nothing, so it can't be covered.
            if (added.contains(it.rect) || (it.kind == PaintItem::Kind::Text && it.text.isEmpty())) continue;
            QVERIFY2(!overlap(a, it.rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(it.text).arg(it.rect.x())
                                                          .arg(it.rect.y()).arg(it.rect.width()).arg(it.rect.height())));
        }
    const QSizeF paper = r.layout().paperSizeMm();
    // Item positions are compared with the height between the margins, not with that of the paper,
    // so a code reaching into the bottom margin fails.
    const double contentH = paper.height() - r.layout().marginsMm.top() - r.layout().marginsMm.bottom();
    for (const QRectF& a : added) QVERIFY(a.bottom() <= contentH);
    WB_VERIFY_PROMPTS(f.prompter);
}

// Supplies main and the application object. The moc include below is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestReportLayouts)
#include "test_reportlayouts.moc"
