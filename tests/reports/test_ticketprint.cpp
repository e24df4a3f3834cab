/*
 * Prints weighbridge tickets to PDF through TicketPrint against a throwaway database and checks
 * the outcome at three levels: the database view named vweight, the report members and formulas
 * set before rendering, and the words or drawing items on the finished page. A print call
 * re-creates vweight for one ticket, fills the numbered formulas, picks a layout by printer kind
 * and runs the report engine. Tests therefore set the session and the rows first, print, and only
 * then read the view, Crpt() or the PDF. The trade profile's labels are checked both on paper and
 * straight from the formula builder.
 */
#include "common/appsession.h"
#include "common/bidi.h"
#include "common/numeric.h"
#include "common/weighinglimits.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/schema.h"
#include "reports/reportengine.h"
#include "pdftext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "reports/ticketprint.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// A program folder: the test database, settings.ini sending reports to PDF,
// and the delivered layouts.
struct Bench {
    // Tests change fields of s, such as PrinterKind or ScaleLimits, after the bench is built and
    // before they create a TicketPrint from it. Messages the code shows go to prompter, where a
    // test announces the expected ones in advance and then checks them with WB_VERIFY_PROMPTS.
    TestDb t;
    AppSession s;
    ScriptedPrompter prompter;

    Bench() {
        t.installPdfReports();
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        // A recognisable password, so that missingLayoutGivesMessage can prove it does not turn up
        // in the text shown to the user.
        s.DbPassword = QStringLiteral("S3cret-pw");
        s.ComName = QStringLiteral("شركة الاختبار");
        s.ComName2 = QStringLiteral("قسم الموازين");
        s.CreditLine = QStringLiteral("برامج النخبة 0123456");
        s.PrinterKind = QStringLiteral("Lzr");
        t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('أحمد', 'x', 1)"));
        t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('محمود', 'x', 2)"));
    }
    // The database hands out the IDs of the two users inserted by the constructor, so tickets look
    // them up by name instead of assuming 1 and 2.
    int userId(const QString& name) {
        return t->scalar(QStringLiteral("select ID from users where User_Name=?"), {name}).toInt();
    }
    // A completed ticket in weight and a pending one in Tempweight.
    void addTickets() {
        // The figures agree with each other: 37850 - 12500 = 25350 for the car, 9000 - 4000 = 5000
        // for Mak, 30350 in total. Tests that update single weights later have to update the nets
        // and the total along with them. Field2 "1" makes the second weight a typed one, Field1
        // "0" the first a captured one.
        t.addWeighing(QStringLiteral("weight"), 41,
                      {{"Cust_Name", "شركة النيل"}, {"Driver_Name", "سعيد"}, {"Car_No", "1234 ن ق ل"},
                       {"Mak_No", "5678"}, {"Cargo", "رمل"}, {"City", "الجيزة"}, {"In_Out_ext", 2},
                       {"Car_W1", 12500}, {"Car_Date1", "2024-05-01"}, {"Car_Time1", "09:15 AM"},
                       {"Car_W2", 37850}, {"Car_Date2", "2024-05-01"}, {"Car_Time2", "10:40 AM"},
                       {"Mak_W1", 4000}, {"Mak_Date1", "2024-05-01"}, {"Mak_Time1", "09:20:00"},
                       {"Mak_W2", 9000}, {"Mak_Date2", "2024-05-01"}, {"Mak_Time2", "10:45:00"},
                       {"Car_Net", 25350}, {"Mak_Net", 5000}, {"Total", 30350}, {"FIRST_USER", userId("أحمد")},
                       {"SECOND_USER", userId("محمود")}, {"Field1", "0"}, {"Field2", "1"},
                       {"WNow", "2024-05-01 10:40:00"}});
        // The pending ticket has no second weight, no nets and no SECOND_USER. The missing user
        // matters: the view has to keep the row although nobody matches on that side of the join.
        t.addWeighing(QStringLiteral("Tempweight"), 42,
                      {{"Cust_Name", "مصنع الحديد"}, {"Car_No", "777 أ ب"}, {"In_Out_ext", 1}, {"Car_W1", 15120},
                       {"Car_Date1", "2024-05-02"}, {"Car_Time1", "11:05 AM"}, {"FIRST_USER", userId("أحمد")},
                       {"Field1", "1"}});
    }
    // Completed from a stored fixed weight (its tare, taken on 2024/04/20),
    // and the car's fixed weight itself.
    void addFixedTare() {
        t.addWeighing(QStringLiteral("weight"), 43,
                      {{"Cust_Name", "شركة النيل"}, {"Car_No", "ثابت 9"}, {"In_Out_ext", 1}, {"Car_W1", 4000},
                       {"Car_Date1", "2024-04-20"}, {"Car_Time1", "07:40 AM"}, {"Car_W2", 18000},
                       {"Car_Date2", "2024-05-03"}, {"Car_Time2", "08:38 AM"}, {"Car_Net", 14000}, {"Total", 14000},
                       {"FIRST_USER", userId("أحمد")}, {"SECOND_USER", userId("محمود")}, {"Field1", "0"},
                       {"Field2", "0"}, {"WNow", "2024-05-03 08:38:00"}});
        // The ticket's row has no field saying that its first weight came from a stored one; this
        // audit entry records it. The entry is written inside a transaction, after the ticket it
        // refers to exists.
        t->transaction([&] { writeAudit(t.db(), s, {audit::FixedUsed, 43, QStringLiteral("ثابت 9"), {}, {}}); });
        t.addWeighing(QStringLiteral("Fixedweight"), 0,
                      {{"Car_No", "ثابت 9"}, {"Cust_Name", "شركة النيل"}, {"In_Out_ext", 1}, {"Car_W1", 4000},
                       {"Car_Date1", "2024-04-20"}, {"Car_Time1", "07:40 AM"}, {"FIRST_USER", userId("أحمد")}});
    }
    // Returns every id in the view, so comparing with a one-element list proves both that the
    // ticket is there and that nothing else is.
    QVector<int> viewIds() {
        QVector<int> ids;
        QSqlQuery q = t->query(QStringLiteral("select id from vweight"));
        while (q.next()) ids << q.value(0).toInt();
        return ids;
    }
    // Names come from the query's record, so no row has to be fetched. They are lowered because
    // the view spells its extra columns FName and Sname, while the tests look for fname and sname.
    QStringList viewColumns() {
        QSqlQuery q = t->query(QStringLiteral("select * from vweight"));
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i) cols << q.record().fieldName(i).toLower();
        return cols;
    }
};

int weighingColumnsCount() { return int(wb::weighingColumns().size()); }

// The tickets printed the same with the trade profile on and off.
enum class Sample { First, Completed, FixedTare, FixedWeight };

// Each sample goes through a different print call, and ticket 43 and the fixed weight exist only
// after addFixedTare(). Data rows carry the sample as an int and the tests cast it back; a value
// outside the enum falls through to false and fails the caller's check.
bool printSample(TicketPrint& tp, Sample s) {
    switch (s) {
    case Sample::First: return tp.printFirstWeighing(42);
    case Sample::Completed: return tp.printReviewed(QStringLiteral("41"));
    case Sample::FixedTare: return tp.printSecondWeighing(QStringLiteral("weight"), 43);
    case Sample::FixedWeight: return tp.printFixedWeight(QStringLiteral("ثابت 9"));
    }
    return false;
}

// A page as its drawing instructions, one a line: kind, place (mm), font,
// alignment and text, direction marks spelt out. The moment of printing and
// the signed code differ from run to run and are left out.
QString pageDump(const reports::RenderedReport& r) {
    QStringList out;
    for (const reports::PaintItem& it : r.items(0)) {
        QString text;
        if (it.kind == reports::PaintItem::Kind::Qr) {
            text = QStringLiteral("<code>");
        } else if (it.text.contains(QStringLiteral("طبعت في"))) {
            text = QStringLiteral("<printed at>");
        } else {
            for (QChar c : it.text)
                text += isDirectionMark(c) ? QStringLiteral("<%1>").arg(c.unicode(), 4, 16, QChar(u'0')) : QString(c);
        }
        // The text is the last argument put in, so a percent sign followed by a digit inside a
        // ticket's text is not taken for a placeholder.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6%7 %8 %9")
                   .arg(int(it.kind))
                   .arg(it.rect.x(), 0, 'f', 2)
                   .arg(it.rect.y(), 0, 'f', 2)
                   .arg(it.rect.width(), 0, 'f', 2)
                   .arg(it.rect.height(), 0, 'f', 2)
                   .arg(it.font.size)
                   .arg(it.font.bold ? QStringLiteral("b") : QString())
                   .arg(int(it.align))
                   .arg(text);
    }
    return out.join(u'\n') + u'\n';
}

// The words of the first page and where each stands (points from the top
// left), as pdftotext -bbox finds them.
QList<std::pair<QString, QRectF>> pageWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                          QStringLiteral("-")});
    p.waitForFinished(30000);
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<std::pair<QString, QRectF>> words;
    for (auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// The text printed inside a region of the first page (points).
QString textIn(const QString& pdf, const QRectF& r) {
    return wb::test::pdfText(pdf, {QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-x"),
                                   QString::number(qRound(r.x())), QStringLiteral("-y"), QString::number(qRound(r.y())),
                                   QStringLiteral("-W"), QString::number(qRound(r.width())), QStringLiteral("-H"),
                                   QString::number(qRound(r.height()))});
}

// Latin labels a ticket prints under the trade profile only.
const QRegularExpression kTradeLabel(QStringLiteral("(?<![A-Za-z])(G|T|N|PT)(?![A-Za-z])"));

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. Tests that need a database build their own Bench, so they leave nothing
// behind for each other and can run singly or in any order.
class TestTicketPrint : public QObject {
    Q_OBJECT
private slots:
    void viewHoldsThePrintedTicket_data();
    void viewHoldsThePrintedTicket();
    void freshDatabaseWithoutView();
    void lastCallerWins();
    void membersInOrder();
    void formulasKeepApostrophes();
    void printerKindChoosesLayout_data();
    void printerKindChoosesLayout();
    void missingLayoutGivesMessage();
    void manualWeightMarked_data();
    void manualWeightMarked();
    void browserWithEmptyNumberDoesNothing();
    void unknownSourceTableRefused();
    void failingCreateGivesMessage();
    void profileOffPrintsAsBefore_data();
    void profileOffPrintsAsBefore();
    void tradeTicketsLabelled_data();
    void tradeTicketsLabelled();
    void tradeLabelsFollowTheWeights_data();
    void tradeLabelsFollowTheWeights();
};

// The names column tells whether the view joins the users: the first weighing and the ticket
// browser do, the second weighing selects the bare table. The table column is read for the second
// weighing only; the other callers fix their table themselves, so "weight" in the first row has no
// effect although ticket 42 is pending.
void TestTicketPrint::viewHoldsThePrintedTicket_data() {
    QTest::addColumn<int>("caller");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("names");  // FName and Sname offered
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("first weighing") << int(TicketCaller::FirstWeighing) << 42 << "weight" << true
                                    << QStringList{"42", "777", "15,120", "وزن اول", "أحمد", "مصنع الحديد", "صادر"};
    QTest::newRow("second weighing") << int(TicketCaller::SecondWeighing) << 41 << "weight" << false
                                     << QStringList{"41", "1234", "12,500", "37,850", "25,350", "وزن ثان", "وارد"};
    // A ticket still in the pending table can be printed by the second weighing's caller. The
    // heading is then that of a second weighing, which shows that it follows the caller and not
    // the table.
    QTest::newRow("second weighing, pending table") << int(TicketCaller::SecondWeighing) << 42 << "tempweight" << false
                                                    << QStringList{"42", "15,120", "وزن ثان"};
    QTest::newRow("ticket browser") << int(TicketCaller::TicketBrowser) << 41 << "weight" << true
                                    << QStringList{"41", "1234", "37,850", "9,000", "30,350", "مراجعة الوزن", "أحمد", "محمود", "شركة النيل"};
}

void TestTicketPrint::viewHoldsThePrintedTicket() {
    QFETCH(int, caller);
    QFETCH(int, id);
    QFETCH(QString, table);
    QFETCH(bool, names);
    QFETCH(QStringList, printed);
    Bench b;
    b.addTickets();
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    bool ok = false;
    switch (TicketCaller(caller)) {
    case TicketCaller::FirstWeighing: ok = tp.printFirstWeighing(id); break;
    case TicketCaller::SecondWeighing: ok = tp.printSecondWeighing(table, id); break;
    case TicketCaller::TicketBrowser: ok = tp.printReviewed(QString::number(id)); break;
    }
    WB_VERIFY_PROMPTS(b.prompter);
    QVERIFY(ok);
    QCOMPARE(b.viewIds(), QVector<int>{id});
    const QStringList cols = b.viewColumns();
    QCOMPARE(cols.contains("fname"), names);
    QCOMPARE(cols.contains("sname"), names);
    // The view has to offer exactly the stored weighing columns, plus the two user names where
    // they are joined. A column lost or doubled by the view's select shows up here even if the
    // page looks right.
    QCOMPARE(cols.size(), weighingColumnsCount() + (names ? 2 : 0));

    const QString text = wb::test::pdfText(tp.Crpt().lastResult().pdfFile);
    for (const QString& s : printed) QVERIFY2(text.contains(s), qPrintable(s + "\n---\n" + text));
    QVERIFY(text.contains(QStringLiteral("شركة الاختبار")));
    QVERIFY(text.contains(QStringLiteral("قسم الموازين")));
    QVERIFY(text.contains(QStringLiteral("تنفيذ برامج النخبة 0123456")));
    QCOMPARE(tp.Crpt().lastResult().pages, 1);
}

// Printing drops the old view before it creates the new one. In a new database there is nothing to
// drop, and that must neither stop the print nor show the user a message.
void TestTicketPrint::freshDatabaseWithoutView() {
    Bench b;
    b.addTickets();
    QVERIFY(!b.t->hasView("vweight"));
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printFirstWeighing(42));
    WB_VERIFY_PROMPTS(b.prompter);
    QCOMPARE(b.viewIds(), QVector<int>{42});
}

// All callers share the one view name, so each print has to replace what another left behind.
// Three separate objects print in turn to show that no object relies on a view it made earlier;
// the final repeat shows that an unchanged request is not a special case.
void TestTicketPrint::lastCallerWins() {
    Bench b;
    b.addTickets();
    b.t.addWeighing(QStringLiteral("weight"), 43, {{"Car_No", "999"}, {"Car_W1", 1000}, {"Car_W2", 3000}});
    TicketPrint browser(b.t.db(), b.s, b.prompter);
    TicketPrint second(b.t.db(), b.s, b.prompter);
    TicketPrint first(b.t.db(), b.s, b.prompter);
    QVERIFY(browser.printReviewed("41"));
    QCOMPARE(b.viewIds(), QVector<int>{41});
    QVERIFY(second.printSecondWeighing("weight", 43));
    QCOMPARE(b.viewIds(), QVector<int>{43});
    QVERIFY(first.printFirstWeighing(42));
    QCOMPARE(b.viewIds(), QVector<int>{42});
    // The same ticket twice gives the same view.
    QVERIFY(first.printFirstWeighing(42));
    QCOMPARE(b.viewIds(), QVector<int>{42});
    WB_VERIFY_PROMPTS(b.prompter);
}

// Pins the names, slot numbers and texts handed to the report, since a layout finds its values by
// these formula names. Changing a slot, a name or the SQL wording fails here before it shows on
// paper.
void TestTicketPrint::membersInOrder() {
    Bench b;
    b.addTickets();
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printFirstWeighing(42));
    const auto& r = tp.Crpt();
    QCOMPARE(r.dataFiles(0), QStringLiteral("weighbridge.db"));
    QVERIFY(r.hasPassword());
    QCOMPARE(r.reportFileName(), QStringLiteral("Lzrfirst.rpt"));
    // Slots 50 to 56 are the ticket's general fields and the 18 trade fields follow directly: the
    // first is 57 (TradeCarW1) and the last 57 + 17 = 74 (MarkTotal). The list comparison also
    // fails on an extra formula or a different order.
    QList<int> expected{50, 51, 52, 53, 54, 55, 56};
    for (int i = 0; i < 18; ++i) expected << TicketPrint::kTradeFirstSlot + i;
    QCOMPARE(r.allFormulas().keys(), expected);
    QCOMPARE(r.formulas(50), QStringLiteral("Com_Name='شركة الاختبار'"));
    QCOMPARE(r.formulas(51), QStringLiteral("Com_Name2='قسم الموازين'"));
    QCOMPARE(r.formulas(52), QStringLiteral("Wtype='وزن اول'"));
    QCOMPARE(r.formulas(53), QStringLiteral("Cominfo='تنفيذ برامج النخبة 0123456'"));
    QCOMPARE(r.formulas(54), QStringLiteral("FixedDate=''"));  // not from a fixed weight
    // The ticket's newest entry of the weighing record: its number and its code.
    QVERIFY(QRegularExpression(QStringLiteral("^WeighSeq='[1-9][0-9]*'$")).match(r.formulas(55)).hasMatch());
    QVERIFY2(r.formulas(56).startsWith(QStringLiteral("WeighCode='WBLOG1")), qPrintable(r.formulas(56)));
    // The trade profile's fields, empty with it off.
    QCOMPARE(r.formulas(57), QStringLiteral("TradeCarW1=''"));
    QCOMPARE(r.formulas(74), QStringLiteral("MarkTotal=''"));
    QVERIFY(r.selectionFormula().isEmpty());
    // The view texts are compared character by character, including the blank at the end and the
    // two blanks in the drop statement below. The left joins are essential: a pending ticket has
    // no second user, and an inner join would drop its row and leave the view empty.
    QCOMPARE(TicketPrint::viewDefinition(TicketCaller::FirstWeighing, 42),
             QStringLiteral("create view vweight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname FROM "
                            "(Tempweight AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN Users AS U2 "
                            "ON T1.SECOND_USER = U2.ID where t1.id=42 "));
    QCOMPARE(TicketPrint::viewDefinition(TicketCaller::SecondWeighing, 7, "weight"),
             QStringLiteral("create view vweight as select * from weight where id=7 "));
    QCOMPARE(TicketPrint::viewDefinition(TicketCaller::TicketBrowser, 9),
             QStringLiteral("create view VWeight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname FROM "
                            "(weight AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN Users AS U2 ON "
                            "T1.SECOND_USER = U2.ID where t1.id=9 "));
    QCOMPARE(QString::fromLatin1(TicketPrint::kDropView), QStringLiteral("drop  view vweight"));
}

// A formula's value stands between apostrophes, so one inside the value is doubled: O'Neil is
// stored as O''Neil. The test looks at both ends, doubled in the formula and single again on the
// page; an unescaped one would end the value early.
void TestTicketPrint::formulasKeepApostrophes() {
    Bench b;
    b.addTickets();
    b.s.ComName = QStringLiteral("مؤسسة 'النور' للنقل");
    b.s.ComName2 = QStringLiteral("فرع 'الجيزة'");
    b.s.CreditLine = QStringLiteral("O'Neil 0100");
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printReviewed("41"));
    WB_VERIFY_PROMPTS(b.prompter);
    QCOMPARE(tp.Crpt().formulas(50), QStringLiteral("Com_Name='مؤسسة ''النور'' للنقل'"));
    QCOMPARE(tp.Crpt().formulas(53), QStringLiteral("Cominfo='تنفيذ O''Neil 0100'"));
    const QString text = wb::test::pdfText(tp.Crpt().lastResult().pdfFile);
    QVERIFY2(text.contains(QStringLiteral("مؤسسة 'النور' للنقل")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("فرع 'الجيزة'")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("O'Neil")), qPrintable(text));
}

void TestTicketPrint::printerKindChoosesLayout_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("laser") << "Lzr" << "Lzrfirst.rpt";
    QTest::newRow("dot matrix") << "Mtx" << "Mtxfirst.rpt";
}

// The layout's file name is the printer kind followed by "first.rpt", even when a completed ticket
// is reviewed. The PDF takes the same base name and an underscore, as in "Mtxfirst_", and the
// weights must appear whichever layout is used.
void TestTicketPrint::printerKindChoosesLayout() {
    QFETCH(QString, kind);
    QFETCH(QString, file);
    Bench b;
    b.addTickets();
    b.s.PrinterKind = kind;
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printReviewed("41"));
    WB_VERIFY_PROMPTS(b.prompter);
    QCOMPARE(tp.Crpt().reportFileName(), file);
    const QString pdf = tp.Crpt().lastResult().pdfFile;
    QVERIFY(QFileInfo(pdf).fileName().startsWith(QFileInfo(file).completeBaseName() + u'_'));
    const QString text = wb::test::pdfText(pdf);
    for (const char* s : {"41", "1234", "12,500", "37,850", "25,350"}) QVERIFY2(text.contains(QLatin1String(s)), s);
}

void TestTicketPrint::missingLayoutGivesMessage() {
    Bench b;
    b.addTickets();
    // The layout is taken out of the bench's own folder and only for the kind printed here. The
    // expected message has to be announced before the print call that shows it.
    QVERIFY(QFile::remove(QDir(b.t.dir()).filePath("layouts/Mtxfirst.rpt")));
    b.s.PrinterKind = QStringLiteral("Mtx");
    b.prompter.expectContaining(QStringLiteral("ملف التقرير \"Mtxfirst.rpt\" غير موجود في المجلد"));
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(!tp.printFirstWeighing(42));
    WB_VERIFY_PROMPTS(b.prompter);
    QVERIFY(!b.prompter.shown().first().text.contains(b.s.DbPassword));
    QCOMPARE(b.viewIds(), QVector<int>{42});  // the view was re-created before the engine ran
}

// Field1 belongs to the first weight and Field2 to the second; "1" means typed by hand. The number
// of marks is the number of fields holding "1", so the mixed rows catch a layout that marks both
// weights or the wrong count.
void TestTicketPrint::manualWeightMarked_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field2");
    QTest::addColumn<int>("marks");
    for (const char* kind : {"Lzr", "Mtx"}) {
        QTest::addRow("%s, both captured", kind) << kind << "0" << "0" << 0;
        QTest::addRow("%s, first typed", kind) << kind << "1" << "0" << 1;
        QTest::addRow("%s, second typed", kind) << kind << "0" << "1" << 1;
        QTest::addRow("%s, both typed", kind) << kind << "1" << "1" << 2;
    }
}

// The mark's text is counted over the whole page, so a layout that used the same words in a
// heading would raise the count and fail the rows expecting 0.
void TestTicketPrint::manualWeightMarked() {
    QFETCH(QString, kind);
    QFETCH(QString, field1);
    QFETCH(QString, field2);
    Bench b;
    b.s.PrinterKind = kind;
    b.t.addWeighing(QStringLiteral("weight"), 5,
                    {{"Car_No", "55"}, {"Car_W1", 1000}, {"Car_W2", 3000}, {"Field1", field1}, {"Field2", field2}});
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printReviewed("5"));
    WB_VERIFY_PROMPTS(b.prompter);
    const QString text = wb::test::pdfText(tp.Crpt().lastResult().pdfFile);
    QTEST(int(text.count(QStringLiteral("وزن يدوي"))), "marks");
}

// A number of nothing but blanks counts as empty. The earlier print provides something to disturb:
// the view must still hold ticket 42 and the output folder must still have its single PDF, so the
// call has to return before it touches the view or the engine.
void TestTicketPrint::browserWithEmptyNumberDoesNothing() {
    Bench b;
    b.addTickets();
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printFirstWeighing(42));
    QVERIFY(!tp.printReviewed(QStringLiteral("  ")));
    WB_VERIFY_PROMPTS(b.prompter);
    QCOMPARE(b.viewIds(), QVector<int>{42});
    QCOMPARE(QDir(QDir(b.t.dir()).filePath("out")).entryList(QDir::Files).size(), 1);
}

// The table name becomes part of the view's SQL text, where it cannot be bound as a parameter, so
// a name that is not one of the known tables has to be refused. No view exists afterwards, which
// shows that the refusal comes before the create statement.
void TestTicketPrint::unknownSourceTableRefused() {
    Bench b;
    b.addTickets();
    b.prompter.expectContaining(QStringLiteral("جدول الطباعة"));
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(!tp.printSecondWeighing(QStringLiteral("weight; drop table users"), 41));
    WB_VERIFY_PROMPTS(b.prompter);
    QVERIFY(b.t->hasTable("users"));
    QVERIFY(!b.t->hasView("vweight"));
}

// The first print works, so the failure that follows comes from the name clash alone. The user has
// to be told the number of the ticket being printed, 42, and the call has to return false.
void TestTicketPrint::failingCreateGivesMessage() {
    Bench b;
    b.addTickets();
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(tp.printReviewed("41"));
    // A table named vweight makes the create fail.
    b.t->execute(QStringLiteral("drop view vweight"));
    b.t->execute(QStringLiteral("create table vweight (ID integer)"));
    b.prompter.expectContaining(QStringLiteral("تعذر تجهيز بيانات التذكرة رقم 42"));
    QVERIFY(!tp.printFirstWeighing(42));
    WB_VERIFY_PROMPTS(b.prompter);
}

// The row names double as file names: "Lzr-first" is compared with Lzr-first.txt. Renaming a row
// means renaming its page file too, and the names avoid blanks and commas for that reason.
void TestTicketPrint::profileOffPrintsAsBefore_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("sample");
    for (const char* kind : {"Lzr", "Mtx"}) {
        QTest::addRow("%s-first", kind) << kind << int(Sample::First);
        QTest::addRow("%s-completed", kind) << kind << int(Sample::Completed);
        QTest::addRow("%s-fixed-tare", kind) << kind << int(Sample::FixedTare);
        QTest::addRow("%s-fixed-weight", kind) << kind << int(Sample::FixedWeight);
    }
}

// With the trade profile off (the default) a ticket is drawn item for item as
// the pages kept in tests/reports/ticket-pages were, taken before the profile's
// fields existed; WB_WRITE_TICKET_PAGES=1 writes them again.
void TestTicketPrint::profileOffPrintsAsBefore() {
    QFETCH(QString, kind);
    QFETCH(int, sample);
    Bench b;
    b.addTickets();
    b.addFixedTare();
    b.s.PrinterKind = kind;
    QVERIFY(!b.s.ScaleLimits.on);
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(printSample(tp, Sample(sample)));
    WB_VERIFY_PROMPTS(b.prompter);
    const QString text = wb::test::pdfText(tp.Crpt().lastResult().pdfFile);
    QVERIFY2(!kTradeLabel.match(text).hasMatch(), qPrintable(text));
    QVERIFY(!text.contains(kBelowMinimumText));

    // The same request drawn again: the view still holds the ticket.
    std::optional<reports::RenderedReport> r;
    // prepare() renders the request left in tp.Crpt() without printing it again, and an empty
    // string means no error. It reads vweight, so nothing may print another ticket between
    // printSample() and this line.
    QCOMPARE(reports::ReportEngine(b.t.db(), b.s, b.prompter).prepare(tp.Crpt(), &r), QString());
    const QString dump = pageDump(*r);
    QFile file(QStringLiteral(WB_SOURCE_DIR "/tests/reports/ticket-pages/%1.txt").arg(QTest::currentDataTag()));
    // In writing mode the page is saved and the test ends without comparing, so a run with this
    // variable set says nothing about whether the drawing changed.
    if (qEnvironmentVariableIntValue("WB_WRITE_TICKET_PAGES")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dump.toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList want = QString::fromUtf8(file.readAll()).split(u'\n');
    const QStringList got = dump.split(u'\n');
    // The common lines are compared first so that a failure names the first line that differs; the
    // counts come last and catch items added or missing at the end. Both texts end with a line
    // break, so the empty last element is on both sides.
    for (int i = 0; i < std::min(want.size(), got.size()); ++i)
        QVERIFY2(want[i] == got[i], qPrintable(QStringLiteral("line %1\nwant: %2\ngot:  %3").arg(i + 1).arg(want[i], got[i])));
    QCOMPARE(got.size(), want.size());
}

void TestTicketPrint::tradeTicketsLabelled_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("sample");
    QTest::addColumn<QStringList>("limits");  // d, Max, Min
    QTest::addColumn<QString>("change");      // applied to ticket 41 first
    QTest::addColumn<QStringList>("rows");    // "weight label [more words of the same line]"
    QTest::addColumn<QStringList>("flagged"); // weights with the minimum flag on the line under them
    QTest::addColumn<QStringList>("absent");
    const QStringList kg{"20", "60000", "400"};
    for (const char* kind : {"Lzr", "Mtx"}) {
        QTest::addRow("%s, pending ticket", kind)
            << kind << int(Sample::First) << kg << QString() << QStringList{"15,120 G"} << QStringList{}
            << QStringList{"N"};
        // The trailer's first weight 300 is under the minimum of 400.
        QTest::addRow("%s, completed ticket", kind)
            << kind << int(Sample::Completed) << kg
            << QStringLiteral("update weight set Mak_W1=300, Mak_Net=8700, Total=34050 where ID=41")
            << QStringList{"12,500 T", "37,850 G", "300 T", "9,000 G", "25,350 N", "8,700 N", "34,050 N"}
            << QStringList{"300"} << QStringList{"PT"};
        QTest::addRow("%s, tare from a fixed weight", kind)
            << kind << int(Sample::FixedTare) << kg << QString()
            << QStringList{"4,000 PT 2024/04/20", "18,000 G", "14,000 N"} << QStringList{} << QStringList{};
        // Printed by itself, the stored weight is a plain tare, T. It becomes PT with its date
        // only on a ticket that was completed from it, as in the row before.
        QTest::addRow("%s, the fixed weight itself", kind)
            << kind << int(Sample::FixedWeight) << kg << QString() << QStringList{"4,000 T"} << QStringList{}
            << QStringList{"G", "N", "PT"};
        // Tonnes, d = 0.02: every weight to two places, 12.3 as 12.30.
        QTest::addRow("%s, places of the interval", kind)
            << kind << int(Sample::Completed) << QStringList{"0.02", "60", "0.4"}
            << QStringLiteral("update weight set Car_W1=12.3, Car_W2=37.86, Car_Net=25.56, Mak_W1=0, Mak_W2=0, "
                              "Mak_Net=0, Total=25.56 where ID=41")
            << QStringList{"12.30 T", "37.86 G", "25.56 N"} << QStringList{} << QStringList{"12.3 ", "9,000"};
        // Weights stored finer than d = 0.1 (taken before the profile): N is
        // the printed 37.9 less the printed 12.3, not the stored 25.52 rounded.
        QTest::addRow("%s, net from the printed weights", kind)
            << kind << int(Sample::Completed) << QStringList{"0.1", "60", "1"}
            << QStringLiteral("update weight set Car_W1=12.34, Car_W2=37.86, Car_Net=25.52, Mak_W1=0, Mak_W2=0, "
                              "Mak_Net=0, Total=25.52 where ID=41")
            << QStringList{"12.3 T", "37.9 G", "25.6 N"} << QStringList{} << QStringList{"25.5", "25.52"};
    }
}

// Under the trade profile each weight is printed to the interval with its
// label on its line (PT with the fixed weight's date), a weight under the
// minimum has the flag under it, and each net is labelled N.
void TestTicketPrint::tradeTicketsLabelled() {
    QFETCH(QString, kind);
    QFETCH(int, sample);
    QFETCH(QStringList, limits);
    QFETCH(QString, change);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, flagged);
    QFETCH(QStringList, absent);
    Bench b;
    b.addTickets();
    b.addFixedTare();
    // The change runs after the tickets are stored and before printing, because the view reads the
    // rows as they are at that moment.
    if (!change.isEmpty()) b.t->execute(change);
    b.s.PrinterKind = kind;
    QString why;
    QVERIFY2(WeighingLimits::fromTexts(true, limits[0], limits[1], limits[2], &b.s.ScaleLimits, &why), qPrintable(why));
    TicketPrint tp(b.t.db(), b.s, b.prompter);
    QVERIFY(printSample(tp, Sample(sample)));
    WB_VERIFY_PROMPTS(b.prompter);
    const QString pdf = tp.Crpt().lastResult().pdfFile;
    // With the variable set, the PDF is kept for viewing under the row's name, "Lzr, pending
    // ticket" becoming Lzr-pending-ticket.pdf. QFile::copy does not overwrite, so a file from an
    // earlier run has to be removed first.
    if (const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !dir.isEmpty())
        QFile::copy(pdf, QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()).replace(", ", "-").replace(' ', '-') +
                                                 QStringLiteral(".pdf")));
    const QString all = wb::test::pdfText(pdf);
    const auto words = pageWords(pdf);
    // The same number can stand in several places on a ticket, so all its boxes are returned and a
    // row passes if one of them has the label beside it.
    const auto boxesOf = [&](const QString& word) {
        QList<QRectF> boxes;
        for (const auto& [w, box] : words)
            if (w == word) boxes << box;
        return boxes;
    };
    for (const QString& row : rows) {
        const QStringList parts = row.split(u' ');
        const QList<QRectF> at = boxesOf(parts[0]);
        QVERIFY2(!at.isEmpty(), qPrintable(row + "\n---\n" + all));
        // The label beside the weight: within its height, a few millimetres
        // to either side; further words (the fixed weight's date) on the same
        // line of the ticket.
        bool found = false;
        for (const QRectF& w : at) {
            // The band reaches 45 points to either side and one point above and below the weight.
            // The label's centre has to lie in it, not its whole box, so a label in another font
            // size still counts while one on the next line does not.
            const QRectF band = w.adjusted(-45, -1, 45, 1);
            bool ok = false;
            for (const QRectF& l : boxesOf(parts[1])) ok = ok || band.contains(l.center());
            if (ok && parts.size() > 2) {
                const QString line = textIn(pdf, QRectF(0, w.top() - 1, 1000, w.height() + 2));
                for (const QString& more : parts.mid(2)) ok = ok && line.contains(more);
            }
            found = found || ok;
        }
        QVERIFY2(found, qPrintable(row + "\n---\n" + textIn(pdf, at.first().adjusted(-45, -1, 45, 1))));
    }
    // The total comes first: it rules out flags under weights that are not listed. The loop then
    // checks the place of each one.
    QCOMPARE(int(all.count(kBelowMinimumText)), int(flagged.size()));
    for (const QString& weight : flagged) {
        const QList<QRectF> at = boxesOf(weight);
        // The weight must occur once, otherwise the region below would be ambiguous. That region
        // starts a point above the weight's lower edge, is 14 points high and 45 points wider on
        // each side.
        QCOMPARE(at.size(), 1);
        const QRectF under(at[0].left() - 45, at[0].bottom() - 1, at[0].width() + 90, 14);
        QVERIFY2(textIn(pdf, under).contains(kBelowMinimumText), qPrintable(textIn(pdf, under)));
    }
    for (const QString& a : absent) {
        // A label is searched as a separate Latin word, so looking for "N" is not misled by a
        // longer word. An entry ending in a blank is searched literally because the blank is what
        // tells it apart; other figures go through the whole-number search, so that "9,000" is not
        // found inside "19,000".
        const bool label = a == u"G" || a == u"T" || a == u"N" || a == u"PT";
        const bool found = label ? QRegularExpression(QStringLiteral("(?<![A-Za-z])%1(?![A-Za-z])").arg(a)).match(all).hasMatch()
                                 : (a.endsWith(u' ') ? all.contains(a) : wb::test::wholeNumberIn(all, a));
        QVERIFY2(!found, qPrintable(a + "\n---\n" + all));
    }
}

void TestTicketPrint::tradeLabelsFollowTheWeights_data() {
    QTest::addColumn<QList<double>>("weights");  // truck first, second; trailer first, second
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("fixedTare");
    QTest::addColumn<QStringList>("marks");  // the four weights', then the three nets'
    QTest::addColumn<QStringList>("nets");
    const int pending = int(TicketStage::Pending), done = int(TicketStage::Completed);
    QTest::newRow("loaded in") << QList<double>{30000, 10000, 0, 0} << done << false
                               << QStringList{"G", "T", "", "", "N", "", "N"} << QStringList{"20,000", "0", "20,000"};
    // With equal weights there is no heavier one to be gross, so the order decides. A net of 0 is
    // still printed as "0" on a completed ticket but gets no label, for the total as well.
    QTest::newRow("equal weights: the first is the tare") << QList<double>{9000, 9000, 0, 0} << done << false
                                                          << QStringList{"T", "G", "", "", "", "", ""}
                                                          << QStringList{"0", "0", "0"};
    // The heavier weight is gross even when it is the stored one: 9000 becomes G and 5000 T, not
    // PT, and the net is the difference without a sign, 4,000.
    QTest::newRow("fixed weight heavier than the second") << QList<double>{9000, 5000, 0, 0} << done << true
                                                          << QStringList{"G", "T", "", "", "N", "", "N"}
                                                          << QStringList{"4,000", "0", "4,000"};
    // A trailer with one weight counts in full: 2,000 is labelled G and is its own net, giving
    // 20,000 + 2,000 = 22,000 in total.
    QTest::newRow("trailer weighed once") << QList<double>{10000, 30000, 2000, 0} << done << false
                                          << QStringList{"T", "G", "G", "", "N", "N", "N"}
                                          << QStringList{"20,000", "2,000", "22,000"};
    // A pending ticket has no nets at all, so these fields are empty and not "0". The first
    // weights are already marked PT because they come from a stored weight.
    QTest::newRow("pending from a fixed weight") << QList<double>{10000, 0, 2000, 0} << pending << true
                                                 << QStringList{"PT", "", "PT", "", "", "", ""}
                                                 << QStringList{"", "", ""};
}

void TestTicketPrint::tradeLabelsFollowTheWeights() {
    QFETCH(QList<double>, weights);
    QFETCH(int, stage);
    QFETCH(bool, fixedTare);
    QFETCH(QStringList, marks);
    QFETCH(QStringList, nets);
    WeighingLimits limits;
    QString why;
    QVERIFY2(WeighingLimits::fromTexts(true, "20", "60000", "", &limits, &why), qPrintable(why));
    const TicketWeights w{weights[0], weights[1], weights[2], weights[3]};
    const QStringList f = TicketPrint::tradeFormulas(limits, w, TicketStage(stage), fixedTare);
    // Takes the value out of a formula such as TradeCarW1='30,000': the +2 skips the equals sign
    // and the opening apostrophe, and chopped(1) removes the closing one.
    const auto value = [&](int i) { return f[i].mid(f[i].indexOf(u'=') + 2).chopped(1); };
    QCOMPARE(f.size(), 18);
    QStringList gotMarks, gotNets;
    // The 18 formulas are four groups of three, one per weight, with the label second (indexes 1,
    // 4, 7, 10), followed by three pairs of net and label: nets at 12, 14, 16 and labels at 13,
    // 15, 17. Inserting a field would shift these indexes and the report slots alike.
    for (int i = 0; i < 4; ++i) gotMarks << value(3 * i + 1);
    for (int i = 0; i < 3; ++i) gotMarks << value(13 + 2 * i);
    for (int i = 0; i < 3; ++i) gotNets << value(12 + 2 * i);
    QCOMPARE(gotMarks, marks);
    QCOMPARE(gotNets, nets);
    // Off: every field empty, whatever the weights.
    for (const QString& off : TicketPrint::tradeFormulas(WeighingLimits{}, w, TicketStage(stage), fixedTare))
        QVERIFY2(off.endsWith(QStringLiteral("=''")), qPrintable(off));
}

// The test class is declared in this source file and not in a header, so its generated moc code
// has to be included below; without it the program does not link.
QTEST_MAIN(TestTicketPrint)
#include "test_ticketprint.moc"
