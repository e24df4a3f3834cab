/*
 * Checks the report engine from its small parsers up to finished pages. The parser tests feed text
 * straight to parseFormula, Condition::parse, Layout::parse and Renderer::formatValue. The
 * end-to-end tests build a Folder, fill its database, write a layout, then call run, which drives
 * a ReportRequest to a PDF that is read back as text, word positions or decoded QR codes. The
 * preview and QR geometry tests stop earlier, at ReportEngine::prepare, and inspect the rendered
 * pages themselves. A Folder is made afresh inside each test function that needs one, so data rows
 * share no database, settings or output. Settings, expected prompts, views and layouts have to be
 * in place before the run that uses them.
 */
#include "common/appsession.h"
#include "data/database.h"
#include "pdftext.h"
#include "reports/expressions.h"
#include "reports/layout.h"
#include "reports/output.h"
#include "reports/preview.h"
#include "reports/renderer.h"
#include "reports/reportrequest.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPainter>
#include <QPrinterInfo>
#include <QtTest>

using namespace wb;
using namespace wb::reports;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// A program folder with settings.ini (PDF into out/) and a layouts folder.
struct Folder {
    // Declared first because the constructor body and the other members' users rely on it; members
    // are destroyed in reverse order, so the database outlives the session and the prompter.
    TestDb t;
    AppSession s;
    // Stands in for message boxes: a test registers the text it expects before the run and looks
    // at what was shown after it.
    ScriptedPrompter prompter;

    // Leaves the out folder uncreated on purpose of the checks below: tests of refused runs look
    // at whether it exists afterwards. A test that needs another destination writes settings.ini
    // again before calling run.
    Folder() {
        t.writeSettingsIni(QStringLiteral("[report]\ndestination=pdf\npdfdir=out\n"));
        QDir(t.dir()).mkpath(QStringLiteral("layouts"));
        // Points the session at the test folder, so that the relative pdfdir and the layouts
        // folder are found under it; pdfFilesPerRun checks the resulting path.
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        // A distinctive value, since failuresGiveMessages searches the shown message for it.
        s.DbPassword = QStringLiteral("S3cret-pw");
    }
    // The file is closed, and so flushed, when f goes out of scope, before a run reads it. A
    // failing QVERIFY normally leaves just this helper: the failure is recorded but the calling
    // test goes on.
    void writeLayout(const QString& name, const QString& xml) {
        QFile f(QDir(t.dir()).filePath(QStringLiteral("layouts/") + name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
    }
    // Uses a new ReportRequest for each call, so formulas or a selection from an earlier run
    // cannot carry over to the next. The returned result is a copy that stays valid after the
    // request is gone.
    ReportResult run(const QString& file, const QMap<int, QString>& formulas = {}, const QString& selection = {}) {
        ReportRequest r(t.db(), s, prompter);
        r.setDataFiles(0, s.DbFile);
        // The password is handed over with a line feed in front of it; requestMembers passes it in
        // the same form.
        r.setPassword(QChar(u'\n') + s.DbPassword);
        r.setReportFileName(file);
        // The map key is the formula's slot number, not a position: {50, "Com_Name='x'"} fills
        // slot 50 and leaves the others unset.
        for (auto it = formulas.begin(); it != formulas.end(); ++it) r.setFormulas(it.key(), it.value());
        r.setSelectionFormula(selection);
        // Has to come last: action 1 produces the report from the members set so far, and anything
        // set after it would miss this run.
        r.setAction(1);
        return r.lastResult();
    }
};

// Shared by the tests that need some working report rather than a special one. The header's
// {Com_Name} may stay without a formula: pdfFilesPerRun sets none and still expects success. The
// map turns the stored levels 1, 2 and 3 into words.
const char* kUsersLayout = R"(<report page="A4" direction="rtl" size="11">
  <source table="users" order-by="User_Name"/>
  <page-header><text align="center" size="14">{Com_Name}</text></page-header>
  <table><column field="ID" title="الكود" width="10" align="start"/>
         <column field="User_Name" title="اسم المستخدم" width="40"/>
         <column field="User_Perm" title="الصلاحية" width="20" map="1=مستخدم;2=مدير;3=صيانة"/></table>
</report>)";

// Numbers in left-to-right order as pdftotext -bbox gives words with their x.
QVector<std::pair<QString, double>> pdfWords(const QString& pdf) {
    // With -bbox pdftotext writes one word element per word, with its coordinates as attributes,
    // in place of plain text.
    const QString xml = wb::test::pdfText(pdf, {QStringLiteral("-bbox")});
    // Group 1 is the left edge and group 2 the word. Entities in the word are not decoded, so a
    // word holding an ampersand would come back in its escaped form; the tests look up plain
    // numbers.
    static const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QVector<std::pair<QString, double>> out;
    // Keeps the order in which pdftotext lists the words. groupsAndTotals relies on that order,
    // tableMirroredAndPaged on the x values.
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(2), m.captured(1).toDouble()});
    }
    return out;
}
// A code's text as a weighing record entry writes it: Arabic, ASCII, an
// apostrophe and a base64 signature, some 300 bytes.
QString samplePayload() {
    // Fixed bytes rather than random ones, so a failing code can be reproduced. 64 bytes give 88
    // base64 characters including the padding, and the text is appended twice, which makes 176.
    QByteArray sig;
    // The cast keeps the low eight bits: i = 0 gives 11, and i = 7 gives 270, stored as 14. As 37
    // is odd, the 64 values are all different.
    for (int i = 0; i < 64; ++i) sig += char(i * 37 + 11);
    // The Arabic letters take two bytes each in UTF-8, so the byte length exceeds the character
    // count. The apostrophe in the name makes the value pass through the quoting of formulaText.
    return QStringLiteral("WB1|محطة 1|1042|77|2026-12-17T08:01:02.345|12500|1|0|0|7300|ن ق ل 1234|O'Neil|") +
           QString::fromLatin1(sig.toBase64() + sig.toBase64());
}

// A form of one item (and a page header line) over a one-ticket view.
QString pictureLayout(const QString& direction, const QString& formItem, const QString& headerLine = {}) {
    // The three-argument form of arg fills all places in one pass, so a percent sign inside an
    // inserted item is not taken for another place. The fixed header word gives the page some text
    // even when the picture draws nothing; qrCodeFromValue looks for it.
    return QStringLiteral(R"(<report page="A5" direction="%1"><source query="vweight"/>
  <formula name="WeighCode" default=""/>
  <page-header><text align="center">تذكرة</text>%3</page-header>
  <form>%2</form>
</report>)").arg(direction, formItem, headerLine);
}

// Returns the first match, so the word asked for should be unique in the report. The -1 for a
// missing word cannot be mistaken for a position, because pdfWords matches unsigned numbers;
// callers test for a value above zero.
double xOf(const QVector<std::pair<QString, double>>& words, const QString& w) {
    for (const auto& p : words)
        if (p.first == w) return p.second;
    return -1;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot named like a test with _data appended fills that test's table, and the test then runs once
// per row.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void formulas_data();
    void formulas();
    void conditions_data();
    void conditions();
    void layoutErrors_data();
    void layoutErrors();
    void values_data();
    void values();
    void ticketsPrintWeightsAsStored_data();
    void ticketsPrintWeightsAsStored();
    void unknownDestinationRefused_data();
    void unknownDestinationRefused();
    void requestMembers();
    void recordSelection_data();
    void recordSelection();
    void failuresGiveMessages_data();
    void failuresGiveMessages();
    void numbersKeepTheirOrder_data();
    void numbersKeepTheirOrder();
    void tableMirroredAndPaged();
    void groupsAndTotals();
    void totalsKeepTheirLabel_data();
    void totalsKeepTheirLabel();
    void countReports_data();
    void countReports();
    void pdfFilesPerRun();
    void previewShowsEveryPage();
    void printerWithoutDefaultPrinter();
    void qrCodeFromValue_data();
    void qrCodeFromValue();
    void qrCodeSquareCentredNotMirrored_data();
    void qrCodeSquareCentredNotMirrored();
};

// Rows with ok false leave name and value blank, because formulas returns before it fetches them.
void TestReportEngine::formulas_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "Com_Name='شركة النيل'" << true << "Com_Name" << "شركة النيل";
    // Doubled apostrophes stand for one. In the final run of three, the first two are the
    // apostrophe after X and the third closes the text.
    QTest::newRow("doubled apostrophes") << "Com_Name='O''Brien ''X'''" << true << "Com_Name" << "O'Brien 'X'";
    QTest::newRow("empty value") << "TITLE=''" << true << "TITLE" << "";
    QTest::newRow("blanks around") << "  Wtype = 'وزن اول'  " << true << "Wtype" << "وزن اول";
    // Here the text already ends after the O, which leaves Brien' behind it; leftover text makes
    // the formula invalid instead of being cut off.
    QTest::newRow("lone apostrophe") << "Com_Name='O'Brien'" << false << "" << "";
    QTest::newRow("no quotes") << "Com_Name=abc" << false << "" << "";
    QTest::newRow("no name") << "='x'" << false << "" << "";
    QTest::newRow("unclosed") << "Com_Name='abc" << false << "" << "";
    QTest::newRow("trailing text") << "Com_Name='a' + 'b'" << false << "" << "";
}

void TestReportEngine::formulas() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QString err;
    const auto f = parseFormula(text, &err);
    QCOMPARE(f.has_value(), ok);
    // The optional is empty on these rows, so the test has to return before f is dereferenced. A
    // refusal without a reason would leave the operator with a blank message, hence the check on
    // err.
    if (!ok) {
        QVERIFY(!err.isEmpty());
        return;
    }
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(f->name, name);
    QCOMPARE(f->value, value);
    // What the callers build reads back unchanged.
    QCOMPARE(parseFormula(formulaText(name, value), &err)->value, value);
}

// A condition is a single comparison of a field in braces with a literal. Value is what the field
// holds in one record and matches the expected verdict; both are ignored on rows where parsing is
// to fail.
void TestReportEngine::conditions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("matches");
    QTest::newRow("operator list, level 1") << " {Users.User_Perm}<> 3" << true << QVariant(1) << true;
    QTest::newRow("operator list, level 3") << " {Users.User_Perm}<> 3" << true << QVariant(3) << false;
    // A numeric literal has to match a number held as text, so the text "2" equals 2.
    QTest::newRow("number stored as text") << "{User_Perm} = 2" << true << QVariant("2") << true;
    QTest::newRow("text equal") << "{Field1} = '1'" << true << QVariant("1") << true;
    QTest::newRow("text with apostrophe") << "{Cust_Name} = 'O''Brien'" << true << QVariant("O'Brien") << true;
    QTest::newRow("greater") << "{Mak_W1} > 0" << true << QVariant(1500.0) << true;
    QTest::newRow("not greater") << "{Mak_W1} > 0" << true << QVariant(0.0) << false;
    QTest::newRow("less or equal") << "{ID}<=10" << true << QVariant(10) << true;
    // A null is not treated as empty text or as something different from it: even an unequal
    // comparison leaves the record out.
    QTest::newRow("null matches nothing") << "{FName} <> ''" << true << QVariant() << false;
    // A blank selection parses successfully into a condition that accepts whatever it is given,
    // which is how a run without a selection lists all records.
    QTest::newRow("empty selects all") << "  " << true << QVariant(5) << true;
    // Joined conditions are refused as a whole; accepting just the first half would silently list
    // too many records.
    QTest::newRow("two conditions") << "{A} = 1 and {B} = 2" << false << QVariant() << false;
    QTest::newRow("no braces") << "User_Perm <> 3" << false << QVariant() << false;
    QTest::newRow("bad operator") << "{User_Perm} != 3" << false << QVariant() << false;
    QTest::newRow("no literal") << "{User_Perm} <>" << false << QVariant() << false;
    QTest::newRow("field literal") << "{User_Perm} <> {ID}" << false << QVariant() << false;
    // Text after the literal is an error, so nothing beyond one comparison gets through the
    // parser.
    QTest::newRow("statement injected") << "{ID} = 1; drop table users" << false << QVariant() << false;
    QTest::newRow("unclosed text") << "{Cust_Name} = 'abc" << false << QVariant() << false;
}

void TestReportEngine::conditions() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QString err;
    const auto c = Condition::parse(text, &err);
    QCOMPARE(c.has_value(), ok);
    if (!ok) {
        // The message has to quote the condition, without its outer blanks, so that the operator
        // can see which text was refused.
        QVERIFY(err.contains(text.trimmed()));
        return;
    }
    QFETCH(QVariant, value);
    // QTEST compares with the column of that name in the current row, so it needs no QFETCH.
    QTEST(c->matches(value), "matches");
}

void TestReportEngine::layoutErrors_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    // Malformed XML is recognised by the word for line, as the parser's own wording is not fixed
    // here.
    QTest::newRow("not xml") << "<report" << "السطر";
    QTest::newRow("wrong root") << "<page/>" << "<report>";
    QTest::newRow("no source") << "<report><page-header/></report>" << "<source>";
    QTest::newRow("unknown element") << "<report><source query='v'/><chart/></report>" << "<chart>";
    QTest::newRow("unknown attribute") << "<report algin='x'><source query='v'/></report>" << "algin";
    QTest::newRow("bad align") << "<report><source query='v'/><page-header><text align='right'>x</text></page-header></report>"
                               << "right";
    // The source name has to be refused while the layout is read, before it can become part of a
    // statement.
    QTest::newRow("statement as source") << "<report><source query='v; drop table users'/></report>" << "مصدر";
    QTest::newRow("bad page") << "<report page='B9'><source query='v'/></report>" << "B9";
    // A word where a number belongs is an error rather than a zero margin.
    QTest::newRow("bad number") << "<report margins-mm='ten'><source query='v'/></report>" << "الهوامش";
    // Conditions inside a layout are parsed with the layout, so a field without braces is found at
    // load time and not when the box is drawn.
    QTest::newRow("bad when") << "<report><source query='v'/><form><box x='0' y='0' w='1' h='1' when='Field1=1'/></form></report>"
                              << "Field1=1";
    QTest::newRow("field without place") << "<report><source query='v'/><form><field x='0' value='{ID}'/></form></report>"
                                         << "\"y\"";
    QTest::newRow("groups need a table") << "<report><source query='v'/><group by='Cargo'/></report>" << "<table>";
    // Numbers that read but lay out nothing.
    QTest::newRow("nan page width") << "<report page='custom' width-mm='nan' height-mm='100'><source query='v'/></report>"
                                    << "الخاصية \"width-mm\"";
    // One bad number among the four margins is enough to refuse the layout.
    QTest::newRow("inf margins") << "<report margins-mm='5 inf 5 5'><source query='v'/></report>" << "الخاصية \"margins-mm\"";
    QTest::newRow("nan font size") << "<report size='NaN'><source query='v'/></report>" << "الخاصية \"size\"";
    QTest::newRow("inf field width") << "<report><source query='v'/><form><field x='0' y='0' w='inf' h='5' value='{ID}'/></form></report>"
                                     << "الخاصية \"w\"";
    QTest::newRow("nan label width") << "<report><source query='v'/><form><field x='0' y='0' w='50' h='5' label='a' label-w='nan' value='{ID}'/></form></report>"
                                     << "الخاصية \"label-w\"";
    QTest::newRow("nan column width") << "<report><source query='v'/><table><column field='ID' width='nan'/></table></report>"
                                      << "الخاصية \"width\"";
    QTest::newRow("inf space") << "<report><source query='v'/><page-header><space height='+inf'/></page-header></report>"
                               << "الخاصية \"height\"";
    // Pictures from a value.
    QTest::newRow("unknown picture kind") << "<report><source query='v'/>\n<form>\n<image x='0' y='0' w='30' h='30' kind='barcode' value='{ID}'/></form></report>"
                                          << "نوع الصورة \"barcode\" غير معروف؛ المسموح: qr و photo (السطر 3)";
    QTest::newRow("picture without kind") << "<report><source query='v'/><form><image x='0' y='0' w='30' h='30' value='{ID}'/></form></report>"
                                          << "الخاصية \"kind\" مطلوبة";
    QTest::newRow("picture without value") << "<report><source query='v'/><form><image x='0' y='0' w='30' h='30' kind='qr'/></form></report>"
                                           << "الخاصية \"value\" مطلوبة";
    QTest::newRow("picture without place") << "<report><source query='v'/><form><image x='0' w='30' h='30' kind='qr' value='{ID}'/></form></report>"
                                           << "\"y\"";
    QTest::newRow("picture line without size") << "<report><source query='v'/><page-header><image w='30' kind='qr' value='{ID}'/></page-header></report>"
                                               << "w و h";
    QTest::newRow("picture with a format") << "<report><source query='v'/><form><image x='0' y='0' w='30' h='30' kind='qr' value='{ID}' format='0'/></form></report>"
                                           << "format";
}

void TestReportEngine::layoutErrors() {
    QFETCH(QString, xml);
    QString err;
    // The name passed in is a label here; the XML comes from the byte array and no file of that
    // name is written.
    QVERIFY(!Layout::parse(xml.toUtf8(), QStringLiteral("x.rpt"), &err));
    QFETCH(QString, message);
    // Prints the real message on failure, since a bare false would not tell which other error was
    // raised.
    QVERIFY2(err.contains(message), qPrintable(err));
}

// The number, date and map columns are the format settings as a layout would give them, with blank
// meaning not set. Text is the exact string to be printed.
void TestReportEngine::values_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("map");
    QTest::addColumn<bool>("hideZero");
    QTest::addColumn<QString>("text");
    QTest::newRow("weight as stored") << QVariant(12500.0) << "" << "" << "" << false << "12500";
    QTest::newRow("grouped") << QVariant(1234567.0) << "#,##0" << "" << "" << false << "1,234,567";
    QTest::newRow("decimals") << QVariant(2.5) << "0.00" << "" << "" << false << "2.50";
    QTest::newRow("negative grouped") << QVariant(-25350.0) << "#,##0" << "" << "" << false << "-25,350";
    // Hiding applies to the value zero and yields empty text; the next row shows that without the
    // flag the same zero prints as 0.
    QTest::newRow("zero hidden") << QVariant(0.0) << "#,##0" << "" << "" << true << "";
    QTest::newRow("zero shown") << QVariant(0.0) << "#,##0" << "" << "" << false << "0";
    QTest::newRow("date text") << QVariant("2024-05-01") << "" << "yyyy/MM/dd" << "" << false << "2024/05/01";
    QTest::newRow("date-time text") << QVariant("2024-05-01 10:40:00") << "" << "dd-MM-yyyy hh:mm" << "" << false
                                    << "01-05-2024 10:40";
    QTest::newRow("direction word") << QVariant(2) << "" << "" << "1=صادر;2=وارد;3=خارجى" << false << "وارد";
    // A code missing from the map prints as itself, so an unexpected value in the data stays
    // visible on paper.
    QTest::newRow("unmapped code") << QVariant(0) << "" << "" << "1=صادر" << false << "0";
    QTest::newRow("null") << QVariant() << "#,##0" << "" << "" << false << "";
    // Text without a format must not pass through a number, which would turn 00123 into 123.
    QTest::newRow("car number kept as typed") << QVariant("00123") << "" << "" << "" << false << "00123";
    // The general form of the weight display, with or without thousands separators.
    QTest::newRow("general, tonnes") << QVariant(12.35) << "general" << "" << "" << false << "12.35";
    QTest::newRow("general, kilograms") << QVariant(12500.0) << "general" << "" << "" << false << "12500";
    // Neither weight has an exact binary form, so their difference can carry a tiny error far
    // behind the decimal point. The general form has to print 28.43 without such digits.
    QTest::newRow("grouped general, net of two decimals") << QVariant(40.78 - 12.35) << "#,general" << "" << "" << false
                                                          << "28.43";
    QTest::newRow("grouped general, whole") << QVariant(12500.0) << "#,general" << "" << "" << false << "12,500";
    QTest::newRow("grouped general, negative") << QVariant(-1234567.5) << "#,general" << "" << "" << false
                                               << "-1,234,567.5";
    QTest::newRow("grouped general, zero hidden") << QVariant(0.0) << "#,general" << "" << "" << true << "";
}

void TestReportEngine::values() {
    QFETCH(QVariant, value);
    ValueFormat f;
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(QString, map);
    QFETCH(bool, hideZero);
    f.number = number;
    f.date = date;
    // Splits "1=a;2=b" into pairs, then cuts each at its first equals sign, so a label may itself
    // contain one. Skipping empty parts keeps a blank map empty instead of giving it an entry with
    // an empty key.
    for (const QString& pair : map.split(u';', Qt::SkipEmptyParts)) f.map.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    f.hideZero = hideZero;
    QTEST(Renderer::formatValue(value, f), "text");
}

// These rows name layouts from the source tree, so the test covers their number formats and not a
// sample written here.
void TestReportEngine::ticketsPrintWeightsAsStored_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("laser") << "Lzrfirst.rpt";
    QTest::newRow("dot matrix") << "Mtxfirst.rpt";
}

void TestReportEngine::ticketsPrintWeightsAsStored() {
    QFETCH(QString, layout);
    Folder f;
    // The layout is copied into the test folder because the engine looks for report files in the
    // folder of the session. QFile::copy does not overwrite, which is fine as the Folder is new
    // for each row.
    QVERIFY(QFile::copy(QStringLiteral(WB_SOURCE_DIR "/layouts/") + layout,
                        QDir(f.t.dir()).filePath(QStringLiteral("layouts/") + layout)));
    // A site weighing in tonnes; the nets as the program computes them.
    const double carNet = 40.78 - 12.35, makNet = 8.25 - 3.5;
    // The nets are stored with whatever rounding error the subtraction leaves: 40.78 - 12.35 has
    // to print as 28.43, 8.25 - 3.5 as 4.75 and their sum as 33.18.
    f.t.addWeighing(QStringLiteral("weight"), 7,
                    {{"Car_No", "555"}, {"Car_W1", 12.35}, {"Car_W2", 40.78}, {"Mak_W1", 3.5}, {"Mak_W2", 8.25},
                     {"Car_Net", carNet}, {"Mak_Net", makNet}, {"Total", carNet + makNet}});
    // The second ticket has large weights to check separators together with a decimal part:
    // 1234567.5 prints as 1,234,567.5.
    f.t.addWeighing(QStringLiteral("weight"), 8, {{"Car_No", "556"}, {"Car_W1", 1234567.5}, {"Car_W2", 12500}});
    for (int id : {7, 8}) {
        // The view is replaced on each pass so that the layout sees a single ticket. On the first
        // pass there is none yet, hence the "if exists".
        f.t->execute(QStringLiteral("drop view if exists vweight"));
        f.t->execute(QStringLiteral("create view vweight as select * from weight where id=%1").arg(id));
        const ReportResult r = f.run(layout, {{52, QStringLiteral("Wtype='مراجعة الوزن'")}});
        WB_VERIFY_PROMPTS(f.prompter);
        QVERIFY(r.ok);
        const QString text = wb::test::pdfText(r.pdfFile);
        // The strings for ticket 7 are its four weights, the two nets and the total; for ticket 8
        // the two weights that were entered.
        const QStringList printed = id == 7 ? QStringList{"12.35", "40.78", "28.43", "3.5", "8.25", "4.75", "33.18"}
                                            : QStringList{"1,234,567.5", "12,500"};
        for (const QString& s : printed) QVERIFY2(text.contains(s), qPrintable(s + "\n---\n" + text));
    }
}

void TestReportEngine::unknownDestinationRefused_data() {
    QTest::addColumn<QString>("destination");
    // The text after the semicolon counts as part of the value, so the whole of it is refused and
    // quoted in the message.
    QTest::newRow("comment after the value") << "pdf   ; preview, printer or pdf";
    QTest::newRow("misspelt") << "pfd";
    QTest::newRow("screen") << "screen";
}

void TestReportEngine::unknownDestinationRefused() {
    QFETCH(QString, destination);
    Folder f;
    // Replaces the settings the Folder constructor wrote; it has to happen before the run.
    f.t.writeSettingsIni(QStringLiteral("[report]\ndestination=%1\npdfdir=out\n").arg(destination));
    f.writeLayout(QStringLiteral("users.rpt"), QString::fromUtf8(kUsersLayout));
    // The message quotes the value exactly as it stands in settings.ini, which tells the operator
    // what to correct.
    f.prompter.expectContaining(QStringLiteral("قيمة destination في القسم [report] من ملف settings.ini غير معروفة: \"%1\"")
                                    .arg(destination));
    // A fall-back to the modal preview would wait for an operator: close it so the test fails instead.
    QTimer closer;
    closer.setSingleShot(true);
    // A modal dialog runs its own event loop, so the timer can fire while run has not yet
    // returned. If no dialog is open, nothing happens.
    connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // Three seconds give a normal refusal ample time to return; the timer is then destroyed with
    // the test and does not fire.
    closer.start(3000);
    const ReportResult r = f.run(QStringLiteral("users.rpt"));
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(!r.ok);
    QCOMPARE(f.prompter.shown().first().icon, Prompter::Icon::Critical);
    QVERIFY(r.pdfFile.isEmpty());
    // A refusal must come before any output is prepared, so not even the folder for the PDF files
    // may appear.
    QVERIFY(!QDir(QDir(f.t.dir()).filePath("out")).exists());
}

// Exercises the request as a plain holder of members: replacing, an action without effect, and
// reset.
void TestReportEngine::requestMembers() {
    Folder f;
    ReportRequest r(f.t.db(), f.s, f.prompter);
    r.setFormulas(50, QStringLiteral("Com_Name='a'"));
    // Setting a slot again replaces its text, so allFormulas counts one entry and not two.
    r.setFormulas(50, QStringLiteral("Com_Name='b'"));
    QCOMPARE(r.formulas(50), QStringLiteral("Com_Name='b'"));
    QCOMPARE(r.allFormulas().size(), 1);
    // The result stays not ok and no prompt appears, although no report file was named; action 1
    // in that state would show an error.
    r.setAction(0);  // only 1 produces a report
    QVERIFY(!r.lastResult().ok);
    QVERIFY(f.prompter.shown().isEmpty());
    r.setDataFiles(0, QStringLiteral("weighbridge.db"));
    r.setPassword(QStringLiteral("\nx"));
    r.setReportFileName(QStringLiteral("users.rpt"));
    r.setSelectionFormula(QStringLiteral(" {Users.User_Perm}<> 3"));
    // A request reused for another report must not keep the selection, password or formulas of the
    // previous one, so reset has to clear each member set above.
    r.reset();
    QVERIFY(r.allFormulas().isEmpty() && !r.hasPassword() && r.reportFileName().isEmpty());
    QVERIFY(r.dataFiles(0).isEmpty() && r.selectionFormula().isEmpty());
}

// Listed names have to appear in the PDF and absent ones must not; the number of listed names is
// also the expected row count.
void TestReportEngine::recordSelection_data() {
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("absent");
    // The condition writes Users while the layout's table is users, so the table name is compared
    // without regard to case. The admin record has level 3 and drops out.
    QTest::newRow("level 2 run") << " {Users.User_Perm}<> 3" << QStringList{"سامي", "منى"} << QStringList{"admin"};
    QTest::newRow("level 3 run") << "" << QStringList{"سامي", "منى", "admin"} << QStringList{};
}

void TestReportEngine::recordSelection() {
    Folder f;
    f.writeLayout(QStringLiteral("users.rpt"), QString::fromUtf8(kUsersLayout));
    // Adds two users to the admin record that the test database already holds, making three in
    // all.
    f.t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('سامي','x',1), ('منى','x',2)"));
    QFETCH(QString, selection);
    const ReportResult r = f.run(QStringLiteral("users.rpt"), {{50, QStringLiteral("Com_Name='شركة الاختبار'")}}, selection);
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    const QString text = wb::test::pdfText(r.pdfFile);
    QVERIFY2(text.contains(QStringLiteral("شركة الاختبار")), qPrintable(text));
    QFETCH(QStringList, listed);
    QFETCH(QStringList, absent);
    for (const QString& n : listed) QVERIFY2(text.contains(n), qPrintable(n));
    for (const QString& n : absent) QVERIFY2(!text.contains(n), qPrintable(n));
    // Catches records that neither list names: the unfiltered run has to read three rows, the
    // filtered one two.
    QCOMPARE(r.rows, listed.size());
}

// Each row provokes one failure and gives the fragment its message has to contain. A blank layout
// means that no file is written, a blank formula or selection that none is set.
void TestReportEngine::failuresGiveMessages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("message");
    const QString users = QString::fromUtf8(kUsersLayout);
    QTest::newRow("no report file") << "" << "" << "" << "" << "لم يحدد ملف التقرير";
    QTest::newRow("missing layout") << "Car.rpt" << "" << "" << "" << "ملف التقرير \"Car.rpt\" غير موجود في المجلد";
    // The layout exists under its plain name, so the refusal is due to the path in the name and
    // not to a missing file.
    QTest::newRow("folder in name") << "../users.rpt" << users << "" << "" << "اسم ملف فقط";
    QTest::newRow("unreadable layout") << "users.rpt" << "<report><source" << "" << "" << "تعذر قراءة ملف التقرير \"users.rpt\"";
    // No view named CarCount is created in this test, so the layout is valid and the failure
    // arises when the data is read.
    QTest::newRow("failing query") << "users.rpt" << "<report><source query='CarCount'/></report>" << "" << ""
                                   << "تعذر قراءة بيانات التقرير \"users.rpt\" من \"CarCount\"";
    QTest::newRow("bad formula") << "users.rpt" << users << "Com_Name=x" << "" << "صيغة غير صالحة في الخانة 50";
    // The first half would be a valid condition; the added "or" has to make the whole selection
    // fail rather than widen it.
    QTest::newRow("bad selection") << "users.rpt" << users << "" << "{Users.User_Perm} <> 3 or 1=1"
                                   << "شرط اختيار السجلات غير صالح";
    // The field may exist in the other table, but the report does not read that table, so the
    // message names it instead of ignoring the condition.
    QTest::newRow("selection on another table") << "users.rpt" << users << "" << "{weight.del} = 0"
                                                << "يشير إلى الجدول \"weight\"";
    QTest::newRow("selection on unknown field") << "users.rpt" << users << "" << "{Users.Level} = 0"
                                                << "الحقل \"Level\"";
    // More than the largest QR code holds (2331 bytes at level M).
    QTest::newRow("value too long for its QR code")
        << "users.rpt" << "<report><source table='users'/>\n<page-header><image w='30' h='30' kind='qr' value='{Com_Name}'/></page-header></report>"
        << formulaText(QStringLiteral("Com_Name"), QString(3000, u'x')) << ""
        << "تعذر رسم التقرير \"users.rpt\":\nقيمة رمز QR طويلة جدًا (3000 بايت) ولا يتسع لها أكبر رمز (السطر 2)";
}

void TestReportEngine::failuresGiveMessages() {
    Folder f;
    QFETCH(QString, file);
    QFETCH(QString, layout);
    QFETCH(QString, formula);
    QFETCH(QString, message);
    // The layout is stored as users.rpt whatever name the row asks for; that is what the row with
    // a folder in the name depends on.
    if (!layout.isEmpty()) f.writeLayout(QStringLiteral("users.rpt"), layout);
    f.prompter.expectContaining(message);
    QMap<int, QString> formulas;
    // Slot 50 is the number the message for a bad formula has to mention.
    if (!formula.isEmpty()) formulas.insert(50, formula);
    QFETCH(QString, selection);
    const ReportResult r = f.run(file, formulas, selection);
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(!r.ok);
    QVERIFY(r.pdfFile.isEmpty());
    QCOMPARE(f.prompter.shown().first().icon, Prompter::Icon::Critical);
    // Messages may quote database errors and file names, but the password given to the request
    // must not show up in them.
    QVERIFY(!f.prompter.shown().first().text.contains(f.s.DbPassword));
    // Accepts an existing out folder as long as it holds no file: a failure while drawing may come
    // after the folder was made, but it must not leave a partial PDF behind.
    QVERIFY(!QDir(QDir(f.t.dir()).filePath("out")).exists() ||
            QDir(QDir(f.t.dir()).filePath("out")).entryList(QDir::Files).isEmpty());
}

// After Arabic letters the Unicode bidirectional rules treat hyphens between digits as
// right-to-left text. Left alone, 01-05-2024 would show as 2024-05-01, a different but believable
// date, so the rows put such numbers behind Arabic words.
void TestReportEngine::numbersKeepTheirOrder_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("printed");
    QTest::newRow("dates in a title") << "TITLE='تقرير عن شحنة خلال الفترة من 01-05-2024 الى 31-05-2024'"
                                      << "سامي" << "01-05-2024";
    QTest::newRow("second date in a title") << "TITLE='تقرير عن شحنة خلال الفترة من 01-05-2024 الى 31-05-2024'"
                                            << "سامي" << "31-05-2024";
    QTest::newRow("telephones in a formula") << "TITLE='تنفيذ برامج النخبة 0100-123-4567'" << "سامي"
                                             << "0100-123-4567";
    // The same danger exists for text that comes from a record, not just from a formula; the title
    // is kept empty so that the number can come from the column alone.
    QTest::newRow("number inside a column's text") << "TITLE=''" << "فرع 12-34" << "12-34";
}

void TestReportEngine::numbersKeepTheirOrder() {
    QFETCH(QString, formula);
    QFETCH(QString, userName);
    QFETCH(QString, printed);
    Folder f;
    // The name is bound as a parameter, so its text needs no quoting in the statement.
    f.t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES (?, 'x', 1)"), {userName});
    // Title and table column are both present in each row, as the number under test comes from one
    // or the other.
    f.writeLayout(QStringLiteral("users.rpt"), QStringLiteral(R"(<report page="A4" direction="rtl">
      <source table="users" order-by="ID"/>
      <page-header><text align="center">{TITLE}</text></page-header>
      <table><column field="User_Name" title="اسم المستخدم"/></table></report>)"));
    const ReportResult r = f.run(QStringLiteral("users.rpt"), {{0, formula}});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    // pdftotext gives a run of digits in the order it is seen on paper.
    const QString text = wb::test::pdfText(r.pdfFile);
    QVERIFY2(text.contains(printed), qPrintable(text));
}

void TestReportEngine::tableMirroredAndPaged() {
    Folder f;
    // The numbers start at 101 and the nets at 5001, so the values looked up later cannot be
    // confused with page numbers. 80 rows are enough for at least three A5 pages.
    for (int i = 1; i <= 80; ++i)
        f.t.addWeighing(QStringLiteral("weight"), 100 + i, {{"Car_Net", 5000 + i}, {"Cust_Name", "عميل"}});
    f.t->execute(QStringLiteral("create view vweight as select * from weight"));
    f.writeLayout(QStringLiteral("Car.rpt"), QStringLiteral(R"(<report page="A5" direction="rtl">
      <source query="vweight" order-by="ID"/>
      <page-header><text align="center">{TITLE}</text></page-header>
      <table><column field="ID" title="مسلسل" width="20" align="start"/>
             <column field="Car_Net" title="الصافى" width="30" align="end"/></table>
      <page-footer><text align="end">{PAGE} / {PAGES}</text></page-footer>
    </report>)"));
    const ReportResult r = f.run(QStringLiteral("Car.rpt"), {{0, QStringLiteral("TITLE='تقرير عن حركة سيارة'")}});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    QVERIFY(r.pages >= 3);
    // The counts below equal the page count only if title and column heading appear exactly once
    // per page; the rows themselves print numbers alone, so they add no further matches.
    const QString text = wb::test::pdfText(r.pdfFile);
    // Column titles and the title on every page.
    QCOMPARE(text.count(QStringLiteral("مسلسل")), r.pages);
    QCOMPARE(text.count(QStringLiteral("حركة سيارة")), r.pages);
    QString compact = text;
    // The blanks around the slash may differ in the extracted text, so they are removed before the
    // page numbers are looked for.
    compact.remove(u' ');
    // "{PAGE} / {PAGES}" reads right to left; pdftotext gives such a line left to right.
    QVERIFY2(compact.contains(QStringLiteral("%1/1").arg(r.pages)), qPrintable(text.right(300)));
    // On the last page both numbers are equal, so this match does not depend on the reading
    // direction.
    QVERIFY(compact.contains(QStringLiteral("%1/%1").arg(r.pages)));
    // First column at the right in a right-to-left report.
    const auto words = pdfWords(r.pdfFile);
    // 101 and 5001 belong to the first ticket, so they stand in the same printed row and their x
    // values can be compared directly.
    const double id = xOf(words, QStringLiteral("101"));
    const double net = xOf(words, QStringLiteral("5001"));
    // Needed before the comparison, because a missing word gives -1 and would make the order
    // meaningless.
    QVERIFY(id > 0 && net > 0);
    QVERIFY2(id > net, qPrintable(QStringLiteral("ID at %1, net at %2").arg(id).arg(net)));
}

// Five tickets of two customers: النيل 100 + 250, الأمل 40 + 60 + 7; vweight shows them all.
static void addCustomerTickets(Folder& f) {
    // The customers alternate in ID order, so a layout ordered by ID does not deliver a customer's
    // tickets together; the grouping has to bring them together itself.
    const struct {
        int id;
        const char* cust;
        double total;
    } rows[] = {{1, "النيل", 100}, {2, "الأمل", 40}, {3, "النيل", 250}, {4, "الأمل", 60}, {5, "الأمل", 7}};
    for (const auto& r : rows)
        f.t.addWeighing(QStringLiteral("weight"), r.id, {{"Cust_Name", QString::fromUtf8(r.cust)}, {"Total", r.total}});
    f.t->execute(QStringLiteral("create view vweight as select * from weight"));
}

void TestReportEngine::groupsAndTotals() {
    Folder f;
    addCustomerTickets(f);
    // The layout still asks for order by ID, which then applies within a group. The same two
    // columns are summed and counted in the group footer and again in the report footer.
    f.writeLayout(QStringLiteral("CLINTs.rpt"), QStringLiteral(R"(<report page="A4" direction="rtl">
      <source query="vweight" order-by="ID"/>
      <table><column field="ID" title="مسلسل" width="20"/>
             <column field="Cust_Name" title="العميل" width="40"/>
             <column field="Total" title="الاجمالى" width="30" format="#,##0"/></table>
      <group by="Cust_Name"><header><text bold="true">عميل: {Cust_Name}</text></header>
        <footer label="جملة {Cust_Name}"><sum field="Total"/><count field="ID"/></footer></group>
      <report-footer label="الجملة العامة"><sum field="Total"/><count field="ID"/></report-footer>
    </report>)"));
    const ReportResult r = f.run(QStringLiteral("CLINTs.rpt"));
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    QStringList words;
    // Works on separate words instead of running text, so that a search for 2 finds the ticket
    // number and not a digit inside 250.
    for (const auto& w : pdfWords(r.pdfFile)) words << w.first;
    const QString all = words.join(u' ');
    // Subtotals 107 (3 tickets) and 350 (2 tickets), grand total 457 (5).
    QVERIFY2(all.contains(QStringLiteral("107")) && all.contains(QStringLiteral("350")) &&
                 all.contains(QStringLiteral("457")),
             qPrintable(all));
    // Groups in key order: every ticket of one customer before the next group.
    const auto idx = [&](const char* w) { return words.indexOf(QString::fromLatin1(w)); };
    // الأمل sorts before النيل, since أ comes before ن, so its tickets 2, 4 and 5 and the subtotal
    // 107 are expected first, then 350, then 457.
    QVERIFY(idx("2") < idx("107") && idx("4") < idx("107") && idx("5") < idx("107"));
    QVERIFY(idx("107") < idx("350") && idx("350") < idx("457"));
}

// Totals and label share the footer line, and a total may fall on the column where the label
// starts. The rows vary which columns carry totals; the label text must come out whole each time.
void TestReportEngine::totalsKeepTheirLabel_data() {
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<QStringList>("printed");
    const QString idFirst = QStringLiteral(R"(<column field="ID" title="مسلسل"/><column field="Cust_Name" title="العميل"/>
        <column field="Total" title="الاجمالى"/>)");
    QTest::newRow("totals after the label") << idFirst << R"(<sum field="Total"/>)"
                                            << QStringList{"جملة النيل", "350", "الجملة العامة", "457"};
    // The count for ID belongs under the first column, where the label would also begin.
    QTest::newRow("count in the first column") << idFirst << R"(<count field="ID"/><sum field="Total"/>)"
                                               << QStringList{"جملة النيل", "350", "الجملة العامة", "457"};
    QTest::newRow("a total in every column") << R"(<column field="ID" title="مسلسل"/><column field="Total" title="الاجمالى"/>)"
                                             << R"(<count field="ID"/><sum field="Total"/>)"
                                             << QStringList{"جملة النيل", "350", "الجملة العامة", "457"};
    // A count without a field has no column to stand under, so it follows the label: النيل has 2
    // tickets and the whole report 5.
    QTest::newRow("count without a column") << idFirst << R"(<sum field="ID"/><count/>)"
                                            << QStringList{"جملة النيل 2", "الجملة العامة 5"};
}

void TestReportEngine::totalsKeepTheirLabel() {
    QFETCH(QString, columns);
    QFETCH(QString, totals);
    QFETCH(QStringList, printed);
    Folder f;
    addCustomerTickets(f);
    // Place %2 occurs twice, so the same totals go into the group footer and the report footer,
    // and one run checks both.
    f.writeLayout(QStringLiteral("CLINTs.rpt"), QStringLiteral(R"(<report page="A4" direction="rtl">
      <source query="vweight" order-by="ID"/><table>%1</table>
      <group by="Cust_Name"><footer label="جملة {Cust_Name}">%2</footer></group>
      <report-footer label="الجملة العامة">%2</report-footer></report>)")
                                                    .arg(columns, totals));
    const ReportResult r = f.run(QStringLiteral("CLINTs.rpt"));
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    const QString text = wb::test::pdfText(r.pdfFile);
    for (const QString& s : printed) QVERIFY2(text.contains(s), qPrintable(s + "\n---\n" + text));
}

// The views hold a single aggregate row, so these reports print a count instead of a list. Lines
// are compared without blanks, because spacing in extracted text is not dependable.
void TestReportEngine::countReports_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("lines");  // blanks removed
    // Of the four tickets added by the test, one is marked deleted, which leaves 3.
    QTest::newRow("tickets in a period") << "weightcount.rpt"
        << "create view vweight as select count(id) as wcount from weight where del=0"
        << R"(<report page="A5"><source query="vweight"/>
             <page-header><text align="center">{Com_Name}</text></page-header>
             <report-header><text>عدد الوزنات من {From} الى {to}</text><text>{wcount}</text></report-header></report>)"
        << QStringList{"شركةالاختبار", "عددالوزناتمن2024-05-01الى2024-05-31", "3"};
    // Three tickets belong to car 777 and one of them is deleted, which leaves 2.
    QTest::newRow("visits of one car") << "carcount.rpt"
        << "create view CarCount as select count(car_no) as TotalCount from weight where del=0 and car_no='777'"
        << R"(<report page="A5"><source query="CarCount"/>
             <report-header><text>السيارة رقم {car_no}</text><text>{TotalCount}</text></report-header></report>)"
        << QStringList{"السيارةرقم777", "2"};
}

void TestReportEngine::countReports() {
    QFETCH(QString, file);
    QFETCH(QString, view);
    QFETCH(QString, layout);
    QFETCH(QStringList, lines);
    Folder f;
    f.t.addWeighing(QStringLiteral("weight"), 1, {{"Car_No", "777"}});
    f.t.addWeighing(QStringLiteral("weight"), 2, {{"Car_No", "777"}});
    f.t.addWeighing(QStringLiteral("weight"), 3, {{"Car_No", "12"}});
    // Marked deleted: counting it would give 4 and 3 instead of 3 and 2.
    f.t.addWeighing(QStringLiteral("weight"), 4, {{"Car_No", "777"}, {"del", 1}});
    f.t->execute(view);
    f.writeLayout(file, layout);
    // Both layouts get the same formulas, so a formula that a layout does not mention must be
    // accepted without a prompt.
    const ReportResult r = f.run(file, {{0, QStringLiteral("From='2024-05-01'")},
                                        {1, QStringLiteral("to='2024-05-31'")},
                                        {3, QStringLiteral("car_no='777'")},
                                        {50, QStringLiteral("Com_Name='شركة الاختبار'")}});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    // The row count is that of the view, which is one, and not the number of tickets counted in
    // it.
    QCOMPARE(r.rows, 1);
    QStringList printed = wb::test::pdfText(r.pdfFile).split(u'\n');
    for (QString& l : printed) l.remove(QRegularExpression(QStringLiteral("\\s")));
    // The list is searched for a whole line, not for part of one, so the count has to stand alone
    // on its line and 13 would not pass for 3.
    for (const QString& l : lines) QVERIFY2(printed.contains(l), qPrintable(l + "\n---\n" + printed.join(u'\n')));
}

// Two runs in quick succession must not overwrite each other, so the name needs more than the
// report's base name to tell them apart.
void TestReportEngine::pdfFilesPerRun() {
    Folder f;
    f.writeLayout(QStringLiteral("users.rpt"), QString::fromUtf8(kUsersLayout));
    const ReportResult a = f.run(QStringLiteral("users.rpt"));
    const ReportResult b = f.run(QStringLiteral("users.rpt"));
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(a.ok && b.ok);
    QVERIFY(a.pdfFile != b.pdfFile);
    for (const QString& p : {a.pdfFile, b.pdfFile}) {
        // The relative pdfdir is resolved against the program folder and not the current
        // directory, which may be anywhere when the test runs.
        QCOMPARE(QFileInfo(p).absolutePath(), QDir(f.t.dir()).filePath(QStringLiteral("out")));
        QVERIFY(QFileInfo(p).fileName().startsWith(QStringLiteral("users_")));
        QVERIFY(QFileInfo(p).size() > 0);
    }
}

void TestReportEngine::previewShowsEveryPage() {
    Folder f;
    // Enough rows for a second A5 page; with one page the step to the last page would change
    // nothing.
    for (int i = 1; i <= 70; ++i) f.t.addWeighing(QStringLiteral("weight"), i, {{"Car_Net", 100 * i}});
    f.t->execute(QStringLiteral("create view vweight as select * from weight"));
    f.writeLayout(QStringLiteral("Car.rpt"), QStringLiteral(R"(<report page="A5"><source query="vweight"/>
      <table><column field="ID" title="مسلسل"/><column field="Car_Net" title="الصافى"/></table></report>)"));
    ReportRequest r(f.t.db(), f.s, f.prompter);
    r.setReportFileName(QStringLiteral("Car.rpt"));
    std::optional<RenderedReport> report;
    // Prepare returns the error text, empty on success, and fills report without sending it
    // anywhere, so the pdf destination in the settings plays no part here.
    QCOMPARE(ReportEngine(f.t.db(), f.s, f.prompter).prepare(r, &report), QString());
    QVERIFY(report->pageCount() >= 2);
    // Built but not shown: a modal dialog would wait for an operator.
    auto dlg = makePreview(*report, f.prompter, nullptr);
    QCOMPARE(dlg->layoutDirection(), Qt::RightToLeft);
    // The actions are looked up by object name, so those names are part of what the dialog has to
    // keep; the next step triggers one of them.
    for (const char* a : {"savePdf", "saveCsv", "print", "nextPage", "lastPage"})
        QVERIFY2(dlg->findChild<QAction*>(QString::fromLatin1(a)), a);
    // Only the page shown is painted; turning pages paints one more each.
    QCOMPARE(dlg->pagesPainted(), 1);
    dlg->findChild<QAction*>(QStringLiteral("lastPage"))->trigger();
    // Pages are counted from zero, so the last one is pageCount() - 1.
    QCOMPARE(dlg->currentPage(), report->pageCount() - 1);
    // Jumping from the first page to the last adds one painting, not one for each page in between.
    QCOMPARE(dlg->pagesPainted(), 2);
    // A5 at 96 dpi.
    QCOMPARE(dlg->pageImage().size(), QSize(559, 794));
    // Showing the dialog is optional and happens after the checks, so it cannot alter the painting
    // counts tested above. Without the variable no window opens.
    if (const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !dir.isEmpty()) {
        dlg->resize(700, 600);
        dlg->show();
        dlg->grab().save(QDir(dir).filePath(QStringLiteral("report-preview.png")));
    }
    WB_VERIFY_PROMPTS(f.prompter);
}

void TestReportEngine::printerWithoutDefaultPrinter() {
    // The message under test appears when no default printer exists; with one installed the run
    // would go to the printer instead, so the test is skipped.
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("a default printer is installed here");
    Folder f;
    f.t.writeSettingsIni(QStringLiteral("[report]\ndestination=printer\n"));
    f.writeLayout(QStringLiteral("users.rpt"), QString::fromUtf8(kUsersLayout));
    f.prompter.expect(QStringLiteral("لا توجد طابعة افتراضية معرفة على هذا الجهاز"));
    QVERIFY(!f.run(QStringLiteral("users.rpt")).ok);
    WB_VERIFY_PROMPTS(f.prompter);
}

// Decoded lists the texts of the QR codes expected in the PDF, with an empty list meaning that
// none may be drawn.
void TestReportEngine::qrCodeFromValue_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("code");  // the formula WeighCode
    QTest::addColumn<QStringList>("decoded");
    const QString payload = samplePayload();
    // The payload never enters this XML: it arrives through the formula, so its apostrophe cannot
    // end the single-quoted attributes. The second place takes an extra attribute, or nothing.
    const QString image = QStringLiteral("<image x='10' y='20' w='40' h='30' kind='qr' value='%1'%2/>");
    QTest::newRow("form, right to left") << pictureLayout("rtl", image.arg("{WeighCode}", "")) << payload << QStringList{payload};
    QTest::newRow("form, left to right") << pictureLayout("ltr", image.arg("{WeighCode}", "")) << payload << QStringList{payload};
    // The form stays empty here, so the single code in the PDF has to come from the page header
    // line.
    QTest::newRow("page header line") << pictureLayout("rtl", {}, "<image w='30' h='30' align='end' kind='qr' value='{WeighCode}'/>")
                                      << payload << QStringList{payload};
    // Values go in as they are: no direction marks around the column's number.
    QTest::newRow("a column and a formula") << pictureLayout("rtl", image.arg("T{ID}|{WeighCode}", "")) << payload
                                            << QStringList{"T1042|" + payload};
    // An empty value is not an error: the report succeeds and the picture is left out.
    QTest::newRow("empty value draws nothing") << pictureLayout("rtl", image.arg("{WeighCode}", "")) << "" << QStringList{};
    // The ticket's ID is 1042, so the condition fails and the code is left out although its value
    // is present.
    QTest::newRow("condition not met") << pictureLayout("rtl", image.arg("{WeighCode}", " when='{ID} = 0'")) << payload
                                       << QStringList{};
}

void TestReportEngine::qrCodeFromValue() {
    QFETCH(QString, layout);
    QFETCH(QString, code);
    Folder f;
    // The number is chosen to match the row that builds its code from the ID column, which expects
    // T1042 in front of the payload.
    f.t.addWeighing(QStringLiteral("weight"), 1042, {{"Car_No", "555"}});
    f.t->execute(QStringLiteral("create view vweight as select * from weight"));
    f.writeLayout(QStringLiteral("t.rpt"), layout);
    // formulaText doubles the apostrophe in the payload; written by hand between quotes, the value
    // would end at that point.
    const ReportResult r = f.run(QStringLiteral("t.rpt"), {{55, formulaText(QStringLiteral("WeighCode"), code)}});
    WB_VERIFY_PROMPTS(f.prompter);
    QVERIFY(r.ok);
    // Compares the complete list, so a second code on the page would fail the test just as a
    // missing or altered one would.
    QTEST(wb::test::qrCodesIn(r.pdfFile), "decoded");
    // The header text has to print in each case, which shows that an undrawn picture does not take
    // the rest of the page with it.
    QVERIFY(wb::test::pdfText(r.pdfFile).contains(QStringLiteral("تذكرة")));
}

// Boxes that are not square show that the shorter side sets the size of the code, and the offset
// of 10 mm lets a mirrored placement be told from an unmirrored one.
void TestReportEngine::qrCodeSquareCentredNotMirrored_data() {
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QRectF>("box");  // mm, x from the start edge
    QTest::newRow("right to left, wide box") << "rtl" << QRectF(10, 5, 50, 30);
    QTest::newRow("right to left, tall box") << "rtl" << QRectF(10, 5, 30, 50);
    QTest::newRow("left to right, wide box") << "ltr" << QRectF(10, 5, 50, 30);
}

// The painted page, module by module: the code is the symbol as encoded,
// columns left to right in either direction, square, centred in its box,
// with its quiet zone white.
void TestReportEngine::qrCodeSquareCentredNotMirrored() {
    QFETCH(QString, direction);
    QFETCH(QRectF, box);
    Folder f;
    f.t.addWeighing(QStringLiteral("weight"), 1, {});
    f.t->execute(QStringLiteral("create view vweight as select * from weight"));
    // Each arg call replaces the lowest numbered place left, so the calls must follow the order
    // direction, x, y, width, height.
    f.writeLayout(QStringLiteral("t.rpt"), QStringLiteral(R"(<report page="A5" margins-mm="10" direction="%1"><source query="vweight"/>
      <form><image x="%2" y="%3" w="%4" h="%5" kind="qr" value="{WeighCode}"/></form></report>)")
                                              .arg(direction).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()));
    // Uses prepare instead of run, because the test needs the paint items and the page itself
    // rather than a PDF.
    ReportRequest r(f.t.db(), f.s, f.prompter);
    r.setReportFileName(QStringLiteral("t.rpt"));
    r.setFormulas(55, formulaText(QStringLiteral("WeighCode"), samplePayload()));
    std::optional<RenderedReport> report;
    QCOMPARE(ReportEngine(f.t.db(), f.s, f.prompter).prepare(r, &report), QString());
    // Has to stay alive for the rest of the test: qr is an iterator into this vector, and sym is
    // reached through it.
    const QVector<PaintItem> items = report->items(0);
    const auto qr = std::find_if(items.begin(), items.end(), [](const PaintItem& i) { return i.kind == PaintItem::Kind::Qr; });
    // The order matters: the iterator may be dereferenced only once it is known not to be the end.
    QVERIFY(qr != items.end() && qr->qr);
    QCOMPARE(qr->text, samplePayload());
    const QrSymbol& sym = *qr->qr;

    // Ten pixels per millimetre make the A5 page 1480 by 2100 pixels and give room to sample a
    // point inside each module.
    constexpr double pxPerMm = 10;
    QImage page(QSize(148 * pxPerMm, 210 * pxPerMm), QImage::Format_RGB32);
    // QImage takes its resolution in dots per metre: 10 per millimetre is 10000. The painter takes
    // its scale from this, so without it millimetres would not land on the pixels computed below.
    page.setDotsPerMeterX(qRound(pxPerMm * 1000));
    page.setDotsPerMeterY(qRound(pxPerMm * 1000));
    // A new QImage has undefined content; white is needed both for the quiet zone and for the
    // surroundings of the code.
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&page);
        report->paintPage(p, 0);
    }
    // The box on paper: content 128 mm wide from the 10 mm margin, x from the right when right to left.
    const double left = 10 + (direction == u"rtl" ? 128 - box.x() - box.width() : box.x());
    // Continuing the wide box right to left, the centre lies at 78 + 25 = 103 mm across and 10 + 5
    // + 15 = 30 mm down.
    const QPointF centre(left + box.width() / 2, 10 + box.y() + box.height() / 2);
    // A box of 50 by 30 mm or of 30 by 50 mm both give a code of 30 mm.
    const double side = std::min(box.width(), box.height());
    // The quiet zone counts as part of the square, so the modules are a little smaller than side
    // divided by the symbol's own size.
    const int n = sym.size + 2 * kQrQuietZone;
    const double module = side / n;
    int wrong = 0;
    for (int my = 0; my < n; ++my)
        for (int mx = 0; mx < n; ++mx) {
            // Shifts from the square's grid to the symbol's own: inside the quiet zone the result
            // is negative or reaches sym.size.
            const int sx = mx - kQrQuietZone, sy = my - kQrQuietZone;
            // The range checks come first so that sym.at is not called for the quiet zone, which
            // is expected to be light.
            const bool dark = sx >= 0 && sy >= 0 && sx < sym.size && sy < sym.size && sym.at(sx, sy);
            // Samples the middle of the module, half a module in from its edge, where smoothing
            // along the borders has the least effect.
            const QPointF at = centre + QPointF((mx + 0.5) * module - side / 2, (my + 0.5) * module - side / 2);
            const bool painted = qGray(page.pixel(qRound(at.x() * pxPerMm), qRound(at.y() * pxPerMm))) < 128;
            // Counts mismatches instead of stopping at the first, so the reported number tells a
            // stray module from a mirrored or shifted code.
            if (painted != dark) ++wrong;
        }
    QCOMPARE(wrong, 0);
    // Nothing dark just outside the square on any side: the code fills the square and no more.
    for (const QPointF& d : {QPointF(side / 2 + 0.3, 0), QPointF(-side / 2 - 0.3, 0), QPointF(0, side / 2 + 0.3),
                             QPointF(0, -side / 2 - 0.3)}) {
        // The points lie 0.3 mm, or three pixels, beyond the middle of each side; the limit of 200
        // asks for nearly white, stricter than the 128 used for modules.
        const QPointF at = centre + d;
        QVERIFY(qGray(page.pixel(qRound(at.x() * pxPerMm), qRound(at.y() * pxPerMm))) > 200);
    }
    WB_VERIFY_PROMPTS(f.prompter);
}

// Supplies main with the application object that the dialogs and painting need. The moc output is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestReportEngine)
#include "test_reportengine.moc"
