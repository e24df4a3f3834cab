// What the period layouts need from the engine: groups in Arabic order, a
// group's header again on the pages it continues on, totals inside texts,
// CSV, and a PDF written whole or not at all.
#include "common/appsession.h"
#include "common/csv.h"
#include "pdftext.h"
#include "reports/csvexport.h"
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

struct Folder {
    TestDb t;
    AppSession s;
    ScriptedPrompter prompter;
    Folder() {
        QDir(t.dir()).mkpath(QStringLiteral("layouts"));
        s.AppDir = t.dir();
    }
    void addTickets(const QVector<std::pair<QString, double>>& rows) {
        int id = 0;
        for (const auto& [cust, total] : rows)
            t.addWeighing(QStringLiteral("weight"), ++id, {{"Cust_Name", cust}, {"Total", total}});
        t->execute(QStringLiteral("create view vweight as select * from weight"));
    }
    RenderedReport prepare(const QString& xml) {
        QFile f(QDir(t.dir()).filePath(QStringLiteral("layouts/r.rpt")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(xml.toUtf8());
        f.close();
        ReportRequest r(t.db(), s, prompter);
        r.setReportFileName(QStringLiteral("r.rpt"));
        std::optional<RenderedReport> out;
        const QString err = ReportEngine(t.db(), s, prompter).prepare(r, &out);
        if (!err.isEmpty()) qFatal("%s", qPrintable(err));
        return std::move(*out);
    }
    QString pdf(const RenderedReport& r) {
        const QString path = QDir(t.dir()).filePath(QStringLiteral("r.pdf"));
        if (!writePdf(r, path).isEmpty()) return {};
        return wb::test::pdfText(path);
    }
};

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
};

void TestReportLayouts::groupsInArabicOrder() {
    Folder f;
    // By code point أحمد (U+0623) and إسلام (U+0625) come before ابراهيم
    // (U+0627); an Arabic reader takes alef with hamza as alef, so the next
    // letters decide (ب, ح, س). Alef with madda leads.
    f.addTickets({{"بدر", 1}, {"أحمد", 2}, {"ابراهيم", 3}, {"آمنة", 4}, {"أحمد", 5}, {"يوسف", 6}, {"إسلام", 7}});
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    QStringList order;
    for (int i = 0; i < r.csvRowCount(); ++i) order << r.csvRow(i).at(1);
    QCOMPARE(order, (QStringList{"آمنة", "ابراهيم", "أحمد", "أحمد", "إسلام", "بدر", "يوسف"}));
    // Inside a group the source order stays.
    QCOMPARE(r.csvRow(2).at(0), QStringLiteral("2"));
    QCOMPARE(r.csvRow(3).at(0), QStringLiteral("5"));
}

void TestReportLayouts::groupHeaderOnContinuedPages() {
    Folder f;
    QVector<std::pair<QString, double>> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({QStringLiteral("النيل"), 10});
    rows.push_back({QStringLiteral("الأمل"), 5});
    f.addTickets(rows);
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    QVERIFY(r.pageCount() >= 3);
    const QString text = f.pdf(r);
    // الأمل's group comes first and fits; النيل's header opens every later page.
    QCOMPARE(text.count(QStringLiteral("عميل النيل")), r.pageCount());
    QCOMPARE(text.count(QStringLiteral("عميل الأمل")), 1);
    // Column titles on every page as before.
    QCOMPARE(text.count(QStringLiteral("مسلسل")), r.pageCount());
}

void TestReportLayouts::totalsInsideTexts() {
    Folder f;
    f.addTickets({{"النيل", 100}, {"الأمل", 40}, {"النيل", 250}, {"الأمل", 60}, {"الأمل", 7}});
    const QString text = f.pdf(f.prepare(QString::fromUtf8(kGrouped)));
    for (const char* s : {"وزنات الأمل 3 صافى 107", "وزنات النيل 2 صافى 350", "كل الوزنات 5 كل الصافى 457"})
        QVERIFY2(wb::test::hasWords(text, QString::fromUtf8(s)), qPrintable(QString::fromUtf8(s) + "\n" + text));
    // Values are filled in: no placeholder text is left.
    QVERIFY(!text.contains(u'{') && !text.contains(QStringLiteral("sum(")));
}

void TestReportLayouts::csvWithByteOrderMark() {
    Folder f;
    f.addTickets({{"شركة \"النيل\", فرع 2", 12500}, {"الأمل", 40}, {"=1+2", -500}});
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    const QString path = QDir(f.t.dir()).filePath(QStringLiteral("r.csv"));
    QCOMPARE(writeCsv(r, path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A name a spreadsheet would run as a formula stays text; numbers stay numbers.
    QCOMPARE(lines, (QStringList{"مسلسل,العميل,الاجمالى", "3,'=1+2,-500", "2,الأمل,40",
                                 "1,\"شركة \"\"النيل\"\", فرع 2\",\"12,500\""}));
}

void TestReportLayouts::csvCellsKeptAsText_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("formula") << "=1+2" << "'=1+2";
    QTest::newRow("plus") << "+ali" << "'+ali";
    QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
    QTest::newRow("negative number") << "-500" << "-500";
    QTest::newRow("signed decimal") << "+12.5" << "+12.5";
    QTest::newRow("leading blank") << " =1+2" << "' =1+2";
    QTest::newRow("leading tab") << "\t=1+2" << "'\t=1+2";
    QTest::newRow("leading carriage return") << "\r=1+2" << "\"'\r=1+2\"";
    QTest::newRow("pipe") << "|cmd" << "'|cmd";
    for (const char16_t mark : {0x200e, 0x200f, 0x061c, 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068,
                                0x2069}) {
        const QString cell = QChar(mark) + QStringLiteral("=1+2");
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
    QCOMPARE(QString::fromUtf8(csvLine({cell, QStringLiteral("x")})), written + QStringLiteral(",x\r\n"));
}

void TestReportLayouts::cancelledPdfLeavesNoFile() {
    Folder f;
    QVector<std::pair<QString, double>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({QStringLiteral("النيل"), i});
    f.addTickets(rows);
    const RenderedReport r = f.prepare(QString::fromUtf8(kGrouped));
    QVERIFY(r.pageCount() > 3);
    const QString dir = QDir(f.t.dir()).filePath(QStringLiteral("out"));
    const QString path = QDir(dir).filePath(QStringLiteral("r.pdf"));
    QVector<int> seen;
    bool cancelled = false;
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
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"r.pdf"});
}

void TestReportLayouts::onlyNamedColumnsRead() {
    Folder f;
    f.t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('سامي', 'pw-1', 2)"));
    const RenderedReport r = f.prepare(QStringLiteral(R"(<report><source table="users" order-by="ID"/>
        <report-header><text>{User_Name} {User_Perm}</text></report-header></report>)"));
    // A report without a table exports the columns it read.
    QCOMPARE(r.csvHeader(), (QStringList{"User_Name", "User_Perm"}));
    QCOMPARE(r.csvRowCount(), 2);
    QCOMPARE(r.csvRow(1), (QStringList{"سامي", "2"}));
}

QTEST_MAIN(TestReportLayouts)
#include "test_reportlayouts.moc"
