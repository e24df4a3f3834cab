// The ticket browser: navigation along the active tickets, search, voiding,
// reuse of a weighing as the next first weighing, print; the service driven
// directly, the screen like an operator.
#include "common/appsession.h"
#include "common/skin.h"
#include "data/database.h"
#include "reports/pdftext.h"
#include "review/frmfind.h"
#include "review/ticketreview.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/typedweightcases.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// The operator texts the tests wait for, in order: ticket number not found; are you sure; this car
// has a first weighing, cancel it; this car has a fixed weight, cancel it; done successfully. They
// are matched against what the prompter is shown, so a changed wording has to be changed here too.
const QString kNotFound = QStringLiteral("رقم تذكرة غير موجود");
const QString kSure = QStringLiteral("هل انت متاكد؟");
const QString kPendingExists = QStringLiteral("يوجد وزن أول لهذه السيارة هل تريد الغائه ?");
const QString kFixedExists = QStringLiteral("يوجد وزن ثابت لهذه السيارة هل تريد الغائه ?");
const QString kDone = QStringLiteral("تمت العملية بنجاح");
const QString kTitle = QStringLiteral("Weighbridge");

// A program folder printing to PDF, with an operator of the given level.
struct Site {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    // Built from the database, session and prompter above, so it must stay declared after them:
    // members are initialised in the order of their declaration.
    ScreenContext ctx{t.db(), s, p};

    // Level 2 is the default because it is the lowest one here that may void; see
    // voidingByLevel_data().
    explicit Site(const QString& level = QStringLiteral("2")) {
        t.installPdfReports();
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        s.ComName = QStringLiteral("شركة الاختبار");
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = level;
    }
    // A completed ticket; its car number is "C<id>" unless given.
    void ticket(int id, bool voided = false, QVariantMap columns = {}) {
        // The map is the function's own copy, so the caller's stays as it was. A "del" passed in
        // it is overwritten by the voided argument.
        columns.insert(QStringLiteral("del"), voided ? 1 : 0);
        if (!columns.contains(QStringLiteral("Car_No"))) columns.insert(QStringLiteral("Car_No"), QStringLiteral("C%1").arg(id));
        t.addWeighing(QStringLiteral("weight"), id, columns);
    }
    // A number in voided has an effect only if it is in ids as well; ids decides which tickets are
    // made.
    void tickets(const QList<int>& ids, const QList<int>& voided = {}) {
        for (int id : ids) ticket(id, voided.contains(id));
    }
    // Reads any single value as a number, not only counts. NULL becomes 0, so max(ID) over no rows
    // reads as 0.
    int count(const QString& sql, const QVariantList& params = {}) { return t->scalar(sql, params).toInt(); }
};

// 0 stands for no current ticket, which lets the tests compare plain numbers.
int shown(const TicketReview& r) { return r.currentId().value_or(0); }

// Runs moves written as words: open first next previous last, "search:TEXT".
QList<int> walk(TicketReview& r, const QStringList& moves) {
    // One number is added per move, so an expected list must be as long as the list of moves. A
    // misspelt word moves nothing and repeats the ticket shown before.
    QList<int> ids;
    for (const QString& m : moves) {
        if (m == u"open") r.open();
        else if (m == u"first") r.moveFirst();
        else if (m == u"next") r.moveNext();
        else if (m == u"previous") r.movePrevious();
        else if (m == u"last") r.moveLast();
        else if (m.startsWith(u"search:")) r.search(m.mid(7));
        ids << shown(r);
    }
    return ids;
}

// A completed ticket with every weighing column set, distinct per column.
QVariantMap fullTicket(const QString& carNo) {
    // The sums agree: 30000 - 12000 = 18000 and 9000 - 4000 = 5000, together 23000. The weights
    // and dates all differ, so a value that lands in the wrong column is noticed. Times are in two
    // notations, "08:10 AM" and "08:20:00", and have to survive as they are.
    return {{"Cust_Name", "شركة النيل"}, {"Driver_Name", "سعيد"},      {"Car_Type", "قلاب"},
            {"Cargo", "رمل"},            {"City", "الجيزة"},           {"Rmk", "ملاحظة"},
            {"Car_No", carNo},           {"Mak_No", "م 77"},           {"In_Out_ext", 2},
            {"Car_W1", 30000},           {"Car_Date1", "2026-12-15"},  {"Car_Time1", "08:10 AM"},
            {"Mak_W1", 9000},            {"Mak_Date1", "2026-12-14"},  {"Mak_Time1", "08:20:00"},
            {"Car_W2", 12000},           {"Car_Date2", "2026-12-16"},  {"Car_Time2", "03:07 PM"},
            {"Mak_W2", 4000},            {"Mak_Date2", "2026-12-17"},  {"Mak_Time2", "15:09:00"},
            {"Car_Net", 18000},          {"Mak_Net", 5000},            {"Total", 23000},
            {"ContainerName", "20 قدم"}, {"ContainerCount", 2},        {"FIRST_USER", 1},
            {"SECOND_USER", 1},          {"WNow", "2026-12-16 15:07:09"}, {"Field1", "1"},
            {"Field2", "1"}};
}

// Hands the widget a move without buttons directly, so the real pointer stays where it is and even
// a hidden widget can receive it. sendEvent() returns after the event is handled, so the effect
// can be checked at once.
void move(QWidget* w) {
    QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

// The first tests call TicketReview directly and those named screen... click through FrmFind,
// which uses the same service. Prompts follow one pattern: the expected text and its answer are
// set before the call, and WB_VERIFY_PROMPTS afterwards compares them with what was shown.
class TestReview : public QObject {
    Q_OBJECT
private slots:
    void navigation_data();
    void navigation();
    void search_data();
    void search();
    void voiding_data();
    void voiding();
    void voidingByLevel_data();
    void voidingByLevel();
    void reuseQuestions_data();
    void reuseQuestions();
    void reuseColumns_data();
    void reuseColumns();
    void reusePressedTwice();
    void reuseFailedInsertChangesNothing_data();
    void reuseFailedInsertChangesNothing();
    void nothingCurrentDoesNothing();
    void screenShowsAndMoves();
    void screenSearchPanel();
    void screenPrintVoidReuse();
    void screenTypedWeightsReachNothing();
    void screenLayoutAndHover();
    void screenshot();
};

void TestReview::navigation_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("voided");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QList<int>>("expected");  // the current ticket after each move; 0: none
    // Steps back at the first ticket and forward at the last, so both ends are tried, and again
    // after the jumps with last and first.
    const QStringList all{"open", "previous", "next", "next", "next", "last", "next", "first", "previous"};
    // With 3, 5 and 9: open shows 3, previous stays on 3, next goes to 5 and 9 and then stays,
    // last and next stay on 9, first returns to 3 and previous stays there.
    QTest::newRow("clamped at both ends") << QList<int>{3, 5, 9} << QList<int>{} << all
                                          << QList<int>{3, 3, 5, 9, 9, 9, 9, 3, 3};
    // Only 2 and 3 are active, so they act as the ends although 1, 4 and 6 are in the table.
    QTest::newRow("voided tickets skipped") << QList<int>{1, 2, 3, 4, 6} << QList<int>{1, 4, 6} << all
                                            << QList<int>{2, 2, 3, 3, 3, 3, 3, 2, 2};
    QTest::newRow("one ticket") << QList<int>{7} << QList<int>{} << all << QList<int>{7, 7, 7, 7, 7, 7, 7, 7, 7};
    // Nine moves without a ticket give nine zeros; none of them may fail on the empty list.
    QTest::newRow("empty list") << QList<int>{} << QList<int>{} << all << QList<int>(9, 0);
    QTest::newRow("every ticket voided") << QList<int>{1, 2} << QList<int>{1, 2} << all << QList<int>(9, 0);
    // The failed search for 7 leaves no current ticket. The next move then shows the last one, 8,
    // and previous goes on from there to 6.
    QTest::newRow("after a failed search next shows the last")
        << QList<int>{4, 6, 8} << QList<int>{} << QStringList{"open", "next", "search:7", "next", "previous"}
        << QList<int>{4, 6, 0, 8, 6};
    QTest::newRow("after a failed search previous shows the last")
        << QList<int>{4, 6, 8} << QList<int>{} << QStringList{"open", "search:7", "previous"} << QList<int>{4, 0, 8};
    QTest::newRow("after a failed search first and last return")
        << QList<int>{4, 6, 8} << QList<int>{} << QStringList{"open", "search:x", "first", "search:x", "last"}
        << QList<int>{4, 0, 4, 0, 8};
}

void TestReview::navigation() {
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, voided);
    QFETCH(QStringList, moves);
    QFETCH(QList<int>, expected);
    Site site;
    site.tickets(ids, voided);
    // A failed search shows its message, which search() checks; here only the moves count.
    site.p.allowAny();
    TicketReview r(site.t.db(), site.s, site.p);
    QCOMPARE(walk(r, moves), expected);
    // Tickets carry the car number C<id>, so this proves that the row belongs to the number shown
    // and was not left from an earlier move. Without a current ticket the row is empty.
    if (r.hasCurrent()) QCOMPARE(r.current().value(QStringLiteral("Car_No")).toString(), QStringLiteral("C%1").arg(shown(r)));
    else QVERIFY(r.current().isEmpty());
}

void TestReview::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("found");  // 0: not found
    QTest::newRow("a ticket") << "12" << 12;
    // The number at the start of the text counts and the letters after it are ignored.
    QTest::newRow("12abc finds 12") << "12abc" << 12;
    QTest::newRow("blanks before the number") << "  12" << 12;
    QTest::newRow("the first ticket") << "5" << 5;
    QTest::newRow("no such ticket") << "13" << 0;
    QTest::newRow("voided ticket") << "40" << 0;
    QTest::newRow("text without a number") << "abc" << 0;
    QTest::newRow("empty text") << "" << 0;
    // A decimal is refused as a whole, unlike "12abc": it must not be cut or rounded to ticket 12,
    // which exists.
    QTest::newRow("not a whole number") << "12.5" << 0;
    // Larger than a 32-bit integer can hold (2147483647), so it must count as not found and not
    // wrap round to some other number.
    QTest::newRow("beyond any ticket number") << "99999999999" << 0;
}

void TestReview::search() {
    QFETCH(QString, text);
    QFETCH(int, found);
    // Each text is tried on a filled and on an empty list; on the empty one even "12" must give
    // the message.
    for (bool empty : {false, true}) {
        Site site;
        if (!empty) site.tickets({5, 12, 40, 41}, {40});
        TicketReview r(site.t.db(), site.s, site.p);
        r.open();
        // Starts from ticket 41, which none of the texts finds. A hit therefore has to move, and a
        // miss has to clear the current ticket.
        r.moveLast();
        const bool hit = found && !empty;
        // Set only for a miss; a message after a hit would fail the check of the prompts below.
        if (!hit) site.p.expect(kNotFound);
        QCOMPARE(r.search(text), hit);
        WB_VERIFY_PROMPTS(site.p);
        QCOMPARE(shown(r), hit ? found : 0);
        if (!hit) {
            QCOMPARE(site.p.shown().first().title, kTitle);
            QCOMPARE(site.p.shown().first().buttons, Prompter::Buttons::Ok);
            QCOMPARE(site.p.shown().first().icon, Prompter::Icon::None);
        }
    }
}

void TestReview::voiding_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("position");  // moves of "next" after opening
    QTest::addColumn<int>("voided");
    QTest::addColumn<int>("after");  // 0: none
    // After voiding, the list is read again and its second ticket shown. Voiding 1 leaves 2, 3, 4
    // and shows 3; voiding 4 leaves 1, 2, 3 and shows 2. A single ticket left is shown itself, and
    // with none left the result is 0.
    QTest::newRow("the first of four") << QList<int>{1, 2, 3, 4} << 0 << 1 << 3;
    QTest::newRow("the second of four") << QList<int>{1, 2, 3, 4} << 1 << 2 << 3;
    QTest::newRow("the last of four") << QList<int>{1, 2, 3, 4} << 3 << 4 << 2;
    QTest::newRow("one of two leaves the other") << QList<int>{5, 8} << 1 << 8 << 5;
    QTest::newRow("the only ticket") << QList<int>{7} << 0 << 7 << 0;
}

void TestReview::voiding() {
    QFETCH(QList<int>, ids);
    QFETCH(int, position);
    QFETCH(int, voided);
    QFETCH(int, after);
    Site site;
    site.tickets(ids);
    TicketReview r(site.t.db(), site.s, site.p);
    r.open();
    // Tells the rows apart by position, since after opening the first ticket is current. The
    // comparison below makes sure the moves ended on the ticket meant.
    for (int i = 0; i < position; ++i) r.moveNext();
    QCOMPARE(shown(r), voided);
    // No leaves everything as it was.
    site.p.expect(kSure, Prompter::Answer::No);
    // Refused, the call returns false, stays on the ticket and marks no row.
    QVERIFY(!r.voidCurrent());
    QCOMPARE(shown(r), voided);
    QCOMPARE(site.count(QStringLiteral("select count(*) from weight where del=1")), 0);
    site.p.expect(kSure, Prompter::Answer::Yes);
    QVERIFY(r.voidCurrent());
    WB_VERIFY_PROMPTS(site.p);
    // The question has Yes and No buttons but neither title nor icon, unlike the questions of
    // reuse, which carry a title.
    QCOMPARE(site.p.shown().last().buttons, Prompter::Buttons::YesNo);
    QCOMPARE(site.p.shown().last().title, QString());
    QCOMPARE(site.p.shown().last().icon, Prompter::Icon::None);
    QCOMPARE(shown(r), after);
    // The row stays in the table with del set to 1, and it is the only one marked.
    QCOMPARE(site.count(QStringLiteral("select del from weight where ID=?"), {voided}), 1);
    QCOMPARE(site.count(QStringLiteral("select count(*) from weight where del=1")), 1);
    // Gone from the list and from the search; its number is not given again.
    site.p.expect(kNotFound);
    QVERIFY(!r.search(QString::number(voided)));
    WB_VERIFY_PROMPTS(site.p);
    // After the failed search currentId() is empty, and an empty optional is unequal to any
    // number.
    QVERIFY(r.currentId() != voided);
}

void TestReview::voidingByLevel_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("may");
    QTest::newRow("user") << "1" << false;
    // The level is kept as text. A blank in front and a decimal must not turn level 1 into one
    // that may void.
    QTest::newRow("user, written 1.0") << " 1.0" << false;
    QTest::newRow("manager") << "2" << true;
    QTest::newRow("maintenance") << "3" << true;
}

void TestReview::voidingByLevel() {
    QFETCH(QString, level);
    QFETCH(bool, may);
    Site site(level);
    site.tickets({1, 2});
    TicketReview r(site.t.db(), site.s, site.p);
    r.open();
    QCOMPARE(r.canVoid(), may);
    if (may) site.p.expect(kSure, Prompter::Answer::Yes);
    // Without the right the call returns false and does not even ask: no prompt is expected for
    // level 1, so a question would fail the check below.
    QCOMPARE(r.voidCurrent(), may);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count(QStringLiteral("select count(*) from weight where del=1")), may ? 1 : 0);
    // The form has to follow the same rule as canVoid(): its void picture is enabled only for a
    // level that may.
    FrmFind w(site.ctx);
    w.load();
    QCOMPARE(w.Image5->isEnabled(), may);
}

void TestReview::reuseQuestions_data() {
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("answer");  // 1 Yes, 0 No; unused when nothing is asked
    QTest::addColumn<QString>("question");
    // The answer column is 1 although nothing is asked; with an empty question the test counts the
    // reuse as going ahead.
    QTest::newRow("neither: no question") << false << false << 1 << QString();
    QTest::newRow("pending, Yes") << true << false << 1 << kPendingExists;
    QTest::newRow("pending, No") << true << false << 0 << kPendingExists;
    QTest::newRow("fixed, Yes") << false << true << 1 << kFixedExists;
    QTest::newRow("fixed, No") << false << true << 0 << kFixedExists;
    // The pending ticket is looked for first. Once it is found, the fixed weight is neither asked
    // about nor deleted.
    QTest::newRow("both, Yes: only the pending goes") << true << true << 1 << kPendingExists;
    QTest::newRow("both, No") << true << true << 0 << kPendingExists;
}

void TestReview::reuseQuestions() {
    QFETCH(bool, pending);
    QFETCH(bool, fixed);
    QFETCH(int, answer);
    QFETCH(QString, question);
    // Both weighings must ask the same questions, each on a Site of its own so that the first
    // reuse leaves no pending ticket for the second.
    for (ReusedWeighing which : {ReusedWeighing::First, ReusedWeighing::Second}) {
        Site site;
        // The leading zeros matter: car numbers are text, and 00123 must not be taken for the 123
        // added below.
        site.ticket(20, false, fullTicket(QStringLiteral("00123")));
        if (pending) site.t.addWeighing(QStringLiteral("Tempweight"), 25, {{"Car_No", "00123"}});
        if (fixed) site.t.addWeighing(QStringLiteral("Fixedweight"), 0, {{"Car_No", "00123"}});
        // Another car's pending ticket, and a car number that only looks the same.
        site.t.addWeighing(QStringLiteral("Tempweight"), 30, {{"Car_No", "123"}});
        TicketReview r(site.t.db(), site.s, site.p);
        r.open();
        // The reuse goes ahead when nothing stands in its way or when the operator agrees. Only
        // then is the closing message expected.
        const bool yes = question.isEmpty() || answer == 1;
        if (!question.isEmpty()) site.p.expect(question, yes ? Prompter::Answer::Yes : Prompter::Answer::No);
        if (yes) site.p.expect(kDone);
        QCOMPARE(r.reuse(which), yes);
        WB_VERIFY_PROMPTS(site.p);
        for (const auto& s : site.p.shown()) {
            QCOMPARE(s.icon, Prompter::Icon::None);
            // Questions carry the program's title, while the closing message has none.
            QCOMPARE(s.title, s.buttons == Prompter::Buttons::YesNo ? kTitle : QString());
        }
        const int pendingOfCar = site.count(QStringLiteral("select count(*) from Tempweight where Car_No='00123'"));
        // After Yes there is exactly one, the new ticket in place of the old; after No there is
        // one only if it was there before.
        QCOMPARE(pendingOfCar, yes ? 1 : int(pending));
        // The other car's ticket 30 is the highest number, so the new one is 31, whether or not 25
        // was deleted. After No the old 25 remains, or 0 when there was none.
        QCOMPARE(site.count(QStringLiteral("select max(ID) from Tempweight where Car_No='00123'")),
                 yes ? 31 : pending ? 25 : 0);
        // The fixed weight disappears only when it was the one asked about and the answer was Yes.
        // With both present and Yes, it stays.
        QCOMPARE(site.count(QStringLiteral("select count(*) from Fixedweight where Car_No='00123'")),
                 int(fixed && (pending || !yes)));
        QCOMPARE(site.count(QStringLiteral("select count(*) from Tempweight where Car_No='123'")), 1);
        // The completed ticket is not changed.
        QCOMPARE(site.count(QStringLiteral("select count(*) from weight where ID=20 and del=0 and Car_W1=30000")), 1);
    }
}

void TestReview::reuseColumns_data() {
    QTest::addColumn<int>("which");  // 1: first weighing (Command4), 2: second (Command3)
    QTest::newRow("second weighing") << 2;
    QTest::newRow("first weighing") << 1;
}

// Compares the whole new pending row, column by column, with what should be copied, moved or left
// at the table's default.
void TestReview::reuseColumns() {
    QFETCH(int, which);
    Site site;
    site.ticket(20, false, fullTicket(QStringLiteral("00123")));
    // Completed ticket 21 and pending ticket 24 both lie above the reused 20, so the new number
    // has to pass the highest of the two tables.
    site.ticket(21);
    site.t.addWeighing(QStringLiteral("Tempweight"), 24, {{"Car_No", "X"}});
    TicketReview r(site.t.db(), site.s, site.p);
    r.open();
    site.p.expect(kDone);
    QVERIFY(r.reuse(which == 2 ? ReusedWeighing::Second : ReusedWeighing::First));
    WB_VERIFY_PROMPTS(site.p);
    QSqlQuery q = site.t->query(QStringLiteral("select * from Tempweight where Car_No='00123'"));
    QVERIFY(q.next());
    const QSqlRecord row = q.record();
    // Exactly one row for the car; the record was taken before this step moves the query on.
    QVERIFY(!q.next());
    const QVariantMap source = fullTicket(QStringLiteral("00123"));
    QVariantMap expected;
    expected["ID"] = 25;  // above the pending ticket 24
    // These describe the load and the vehicle, and are copied under the same name whichever
    // weighing is reused.
    for (const char* same : {"Cust_Name", "Driver_Name", "In_Out_ext", "Car_No", "Car_Type", "Cargo", "City", "Rmk", "Mak_No"})
        expected[same] = source[same];
    const QString n = QString::number(which);
    // The chosen weighing always becomes the first one. With 2, Car_W2 = 12000 lands in Car_W1;
    // with 1, Car_W1 = 30000 stays in its column.
    for (const char* moved : {"Car_W", "Car_Date", "Car_Time", "Mak_W", "Mak_Date", "Mak_Time"})
        expected[QString::fromLatin1(moved) + u'1'] = source[QString::fromLatin1(moved) + n];
    // Everything else takes the table's defaults.
    for (const char* zero : {"Car_W2", "Mak_W2", "Car_Net", "Mak_Net", "Total", "ContainerCount", "FIRST_USER",
                             "SECOND_USER", "del", "Field1", "Field2"})
        expected[zero] = 0;
    for (const char* empty : {"Car_Date2", "Car_Time2", "Mak_Date2", "Mak_Time2", "ContainerName", "WNow"})
        expected[empty] = QVariant();
    // Values are compared as text, since a number from the database and one from the map may
    // differ in type. A column expected to be NULL must be NULL; an empty text does not pass.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant got = row.value(it.key());
        if (it.value().isNull()) QVERIFY2(got.isNull(), qPrintable(it.key()));
        else QCOMPARE(got.toString(), it.value().toString());
    }
}

void TestReview::reusePressedTwice() {
    Site site;
    site.ticket(20, false, fullTicket(QStringLiteral("00123")));
    TicketReview r(site.t.db(), site.s, site.p);
    r.open();
    site.p.expect(kDone);
    QVERIFY(r.reuse(ReusedWeighing::Second));
    site.p.expect(kPendingExists, Prompter::Answer::No);
    QVERIFY(!r.reuse(ReusedWeighing::Second));
    // Reads the number itself: one above the completed ticket 20. After No the first reused ticket
    // is still there.
    QCOMPARE(site.count(QStringLiteral("select ID from Tempweight where Car_No='00123'")), 21);
    site.p.expect(kPendingExists, Prompter::Answer::Yes);
    site.p.expect(kDone);
    QVERIFY(r.reuse(ReusedWeighing::Second));
    WB_VERIFY_PROMPTS(site.p);
    // The first one's number was the highest, so it is given again.
    QCOMPARE(site.count(QStringLiteral("select count(*) from Tempweight")), 1);
    QCOMPARE(site.count(QStringLiteral("select ID from Tempweight where Car_No='00123'")), 21);
}

void TestReview::reuseFailedInsertChangesNothing_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("question");
    // One case for each table a reuse can delete from before it inserts.
    QTest::newRow("pending first weighing") << "Tempweight" << kPendingExists;
    QTest::newRow("fixed weight") << "Fixedweight" << kFixedExists;
}

void TestReview::reuseFailedInsertChangesNothing() {
    QFETCH(QString, table);
    QFETCH(QString, question);
    Site site;
    site.ticket(20, false, fullTicket(QStringLiteral("9")));
    // Must come before the trigger is added, which would also stop this insert for Tempweight. The
    // weight 15000 marks the old row, so that it can be told from a new one.
    site.t.addWeighing(table, table == u"Tempweight" ? 3 : 0, {{"Car_No", "9"}, {"Car_W1", 15000}});
    // The insert fails after the deletion has run.
    site.t.addFailingTrigger(QStringLiteral("full_disk"), QStringLiteral("BEFORE INSERT"), QStringLiteral("Tempweight"),
                             QStringLiteral("disk is full"));
    TicketReview r(site.t.db(), site.s, site.p);
    r.open();
    site.p.expect(question, Prompter::Answer::Yes);
    site.p.expectContaining(QStringLiteral("لم تتم العملية بنجاح:\n"));
    QVERIFY(!r.reuse(ReusedWeighing::First));
    WB_VERIFY_PROMPTS(site.p);
    // The cause itself, not a word that something went wrong.
    QVERIFY2(site.p.shown().last().text.size() > QStringLiteral("لم تتم العملية بنجاح:\n").size() + 3,
             qPrintable(site.p.shown().last().text));
    // The text looked for means "unexpected", a general phrase that must not stand in for the
    // cause.
    QVERIFY(!site.p.shown().last().text.contains(QStringLiteral("غير متوقع")));
    QCOMPARE(site.p.shown().last().icon, Prompter::Icon::Critical);
    QCOMPARE(site.p.shown().last().buttons, Prompter::Buttons::Ok);
    // The old row is back with its own weight, so the deletion was undone together with the failed
    // insert.
    QCOMPARE(site.count(QStringLiteral("select count(*) from %1 where Car_No='9' and Car_W1=15000").arg(table)), 1);
    QCOMPARE(site.count(QStringLiteral("select count(*) from Tempweight")), table == u"Tempweight" ? 1 : 0);
    // A transaction left open would take in the writes that follow.
    QVERIFY(!site.t->inTransaction());
    // The browser goes on: the same ticket is still shown and can be reused later.
    QCOMPARE(shown(r), 20);
}

void TestReview::nothingCurrentDoesNothing() {
    Site site;
    site.tickets({1, 2});
    TicketReview r(site.t.db(), site.s, site.p);
    r.open();
    // The only message of the test belongs to the failed search. The four calls after it return
    // false without a word, so the operator is not asked to confirm anything about a ticket that
    // is not there.
    site.p.expect(kNotFound);
    QVERIFY(!r.search(QStringLiteral("3")));
    QVERIFY(!r.print());
    QVERIFY(!r.voidCurrent());
    QVERIFY(!r.reuse(ReusedWeighing::First));
    QVERIFY(!r.reuse(ReusedWeighing::Second));
    WB_VERIFY_PROMPTS(site.p);
    // The refused print stopped before it made a PDF, and the vweight view does not exist either.
    QVERIFY(r.ticketPrint().Crpt().lastResult().pdfFile.isEmpty());
    QCOMPARE(site.count(QStringLiteral("select count(*) from weight where del=1")), 0);
    QCOMPARE(site.count(QStringLiteral("select count(*) from Tempweight")), 0);
    QVERIFY(!site.t->hasView(QStringLiteral("vweight")));
}

// Ticket 3 has all columns set and fills the boxes; 5 and 6 have the other two directions, and 4
// is voided and must not appear.
void TestReview::screenShowsAndMoves() {
    Site site;
    site.ticket(3, false, fullTicket(QStringLiteral("أ ب 123")));
    site.ticket(4, true);
    site.ticket(5, false, {{"In_Out_ext", 3}, {"Car_W2", 12500.5}});
    site.ticket(6, false, {{"In_Out_ext", 1}});
    FrmFind w(site.ctx);
    w.load();
    w.show();
    WB_VERIFY_PROMPTS(site.p);
    // Dates are stored as 2026-12-15 and shown with slashes, times appear as stored, and whole
    // weights have no decimals.
    const std::pair<QLineEdit*, QString> boxes[] = {
        {w.txtID, "3"},          {w.txtCust_Name, "شركة النيل"}, {w.txtDriver_Name, "سعيد"},
        {w.txtCar_Type, "قلاب"}, {w.txtcargo, "رمل"},            {w.txtCity, "الجيزة"},
        {w.txtCar_No, "أ ب 123"}, {w.txtMak_No, "م 77"},         {w.txtRmk, "ملاحظة"},
        {w.txtIn_Out_ext, "2"},  {w.txtCar_Date1, "2026/12/15"}, {w.txtCar_Time1, "08:10 AM"},
        {w.txtCar_W1, "30000"},  {w.txtMak_W1, "9000"},          {w.txtCar_Date2, "2026/12/16"},
        {w.txtCar_Time2, "03:07 PM"}, {w.txtCar_W2, "12000"},    {w.txtMak_W2, "4000"},
        {w.txtCar_Net, "18000"}, {w.txtMak_Net, "5000"},         {w.txtTotal, "23000"}};
    for (const auto& [box, text] : boxes) {
        QCOMPARE(box->text(), text);
        QVERIFY(box->isReadOnly());
    }
    QVERIFY(w.Optin->isChecked());
    // The box with the direction number is hidden; the operator sees only the options that follow
    // it: 2 checks Optin, 3 OptExt and 1 Optout.
    QVERIFY(w.txtIn_Out_ext->isHidden());
    // Picture and caption move alike; the voided ticket 4 is skipped.
    const std::pair<PictureButton*, QString> clicks[] = {
        {w.Image2, "5"}, {w.Label5, "6"}, {w.Image2, "6"}, {w.Image3, "5"}, {w.Label6, "3"},
        {w.Label6, "3"}, {w.Image4, "6"}, {w.Label4, "3"}, {w.Label7, "6"}, {w.Image1, "3"}};
    // Starts on ticket 3. Next gives 5, then 6, and stays on 6; previous gives 5, then 3, and
    // stays on 3. The last four clicks jump between the ends, each once by picture and once by
    // caption.
    for (const auto& [button, id] : clicks) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w.txtID->text(), id);
        if (id == u"5") {
            QVERIFY(w.OptExt->isChecked());
            QCOMPARE(w.txtCar_W2->text(), QStringLiteral("12500.5"));
        }
        if (id == u"6") QVERIFY(w.Optout->isChecked());
    }
    // Unknown directions leave the options as they are.
    w.txtIn_Out_ext->setText(QStringLiteral("7"));
    // Ticket 3 is shown again at this point, so Optin was checked before the 7 was set.
    QVERIFY(w.Optin->isChecked());
}

void TestReview::screenSearchPanel() {
    Site site;
    site.tickets({4, 6, 8});
    FrmFind w(site.ctx);
    w.resize(1200, 800);
    w.load();
    w.show();
    // Waits until the window is really shown; before that the checks with isVisible() and the key
    // press could fail for reasons of timing.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.Frame6->isHidden());
    QTest::mouseClick(w.Image8, Qt::LeftButton);
    QVERIFY(w.Frame6->isVisible());
    // Not found: the message, the panel stays, no ticket is shown.
    w.Text1->setText(QStringLiteral("7"));
    site.p.expect(kNotFound);
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QVERIFY(w.Frame6->isVisible());
    QCOMPARE(w.Text1->text(), QStringLiteral("7"));
    QVERIFY(w.txtID->text().isEmpty());
    QVERIFY(w.txtCar_No->text().isEmpty());
    // Print and void find no ticket.
    QTest::mouseClick(w.Image7, Qt::LeftButton);
    // With no current ticket the void picture must not ask "are you sure", and print must not
    // complain: no prompt is expected for either.
    QTest::mouseClick(w.Image5, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // As in the service, next after a failed search shows the last ticket, here 8.
    QTest::mouseClick(w.Image2, Qt::LeftButton);
    QCOMPARE(w.txtID->text(), QStringLiteral("8"));
    // Found (Enter in the box): current, panel hidden and emptied.
    w.Text1->setText(QStringLiteral("6abc"));
    // The Return key has to do what Command1 does. "6abc" also shows that the box passes its text
    // on unchanged and leaves the reading of the number to the search.
    QTest::keyClick(w.Text1, Qt::Key_Return);
    QCOMPARE(w.txtID->text(), QStringLiteral("6"));
    QVERIFY(w.Frame6->isHidden());
    QVERIFY(w.Text1->text().isEmpty());
    // Cancel hides and empties it.
    QTest::mouseClick(w.Image8, Qt::LeftButton);
    w.Text1->setText(QStringLiteral("4"));
    // Ticket 4 exists, so if cancel searched for the typed text the form would move there; it has
    // to stay on 6.
    QTest::mouseClick(w.Command2, Qt::LeftButton);
    QVERIFY(w.Frame6->isHidden());
    QVERIFY(w.Text1->text().isEmpty());
    QCOMPARE(w.txtID->text(), QStringLiteral("6"));
    WB_VERIFY_PROMPTS(site.p);
}

void TestReview::screenPrintVoidReuse() {
    Site site;
    site.t->execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values ('سامي', 'x', 1)"));
    // The database gives the number, so it is read back for SECOND_USER. The first operator stays
    // user 1, admin, and two names let the print be checked for both.
    const int sami = site.count(QStringLiteral("select ID from users where User_Name='سامي'"));
    QVariantMap t = fullTicket(QStringLiteral("555"));
    t["SECOND_USER"] = sami;
    site.ticket(10, false, t);
    site.tickets({11, 12});
    FrmFind w(site.ctx);
    w.load();
    // Print: the shown ticket with the kind "مراجعة الوزن" and both operators.
    QTest::mouseClick(w.Image7, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // The form hands out the service it works with, so this is the result of the click just made.
    const auto& result = w.service().ticketPrint().Crpt().lastResult();
    QVERIFY2(result.ok, qPrintable(result.pdfFile));
    // The words are looked for in the text of the finished PDF, so the report itself must have
    // been filled, not only the call made.
    const QString text = wb::test::pdfText(result.pdfFile);
    for (const QString& word : {QStringLiteral("مراجعة الوزن"), QStringLiteral("555"), QStringLiteral("admin"),
                                QStringLiteral("سامي")})
        QVERIFY2(text.contains(word), qPrintable(word + u'\n' + text));
    // Reuse the second weighing through Command3.
    site.p.expect(kDone);
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // Completed ticket 12 is the highest, so the new pending one is 13, with the second weight
    // 12000 as its first.
    QCOMPARE(site.count(QStringLiteral("select Car_W1 from Tempweight where ID=13 and Car_No='555'")), 12000);
    // The click before left a pending ticket for this car, so the other button has to ask. After
    // Yes, number 13 is free again and comes back with the first weight, 30000.
    site.p.expect(kPendingExists, Prompter::Answer::Yes);
    site.p.expect(kDone);
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.count(QStringLiteral("select Car_W1 from Tempweight where ID=13 and Car_No='555'")), 30000);
    // Void: the list is read again and its second ticket shown.
    QTest::mouseClick(w.Image4, Qt::LeftButton);
    site.p.expect(kSure, Prompter::Answer::Yes);
    QTest::mouseClick(w.Image5, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // The last ticket, 12, was voided; 10 and 11 are left and the second of them is shown.
    QCOMPARE(w.txtID->text(), QStringLiteral("11"));
    QCOMPARE(site.count(QStringLiteral("select del from weight where ID=12")), 1);
}

// The browser shows weights and never takes one: nothing typed into its
// weight boxes reaches reuse, which copies the stored numbers, decimals and all.
void TestReview::screenTypedWeightsReachNothing() {
    Site site{QStringLiteral("3")};
    QVariantMap t = fullTicket(QStringLiteral("555"));
    // Decimals that differ in all four columns, so that a rounded weight or one from the wrong
    // column is noticed.
    t["Car_W1"] = 10.1;
    t["Car_W2"] = 25.7;
    t["Mak_W1"] = 12.4;
    t["Mak_W2"] = 10.4;
    site.ticket(10, false, t);
    FrmFind w(site.ctx);
    w.load();
    // Taken after loading, so that a difference can only come from the typing.
    const QString before = site.t.snapshot();
    for (QLineEdit* box : {w.txtCar_W1, w.txtMak_W1, w.txtCar_W2, w.txtMak_W2}) {
        const QString shown = box->text();
        QVERIFY(box->isReadOnly());
        // A thousands separator, a negative number, a hexadecimal notation, and 12500 in
        // Arabic-Indic digits: none of them may change the box, whatever a number parser would
        // make of it.
        for (const QString& typed : {QStringLiteral("12,500"), QStringLiteral("-5000"), QStringLiteral("&H7FFFFFFF"),
                                     QStringLiteral("\u0661\u0662\u0665\u0660\u0660")}) {
            wb::test::typeInto(box, typed);
            QCOMPARE(box->text(), shown);
        }
    }
    QCOMPARE(site.t.snapshot(), before);
    for (const auto& [button, car, trailer] : {std::tuple{w.Command3, 25.7, 10.4}, {w.Command4, 10.1, 12.4}}) {
        // Removes the ticket of the click before; otherwise the second button would ask about it,
        // and only the closing message is expected.
        site.t->execute(QStringLiteral("delete from Tempweight"));
        site.p.expect(kDone);
        QTest::mouseClick(button, Qt::LeftButton);
        WB_VERIFY_PROMPTS(site.p);
        QSqlQuery q = site.t->query(QStringLiteral("select Car_W1, Mak_W1 from Tempweight where Car_No='555'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), car);
        QCOMPARE(q.value(1).toDouble(), trailer);
    }
}

void TestReview::screenLayoutAndHover() {
    // Level 1 is needed at the end, where the right to void appears only after the level in the
    // session has changed.
    Site site(QStringLiteral("1"));
    site.tickets({1});
    FrmFind w(site.ctx);
    w.resize(1300, 900);
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The frame has to be centred again after a resize: at width 1250 its middle lies at 625, at
    // 1600 at 800. Both sides use whole-number division, so an odd width causes no difference of
    // one.
    for (int width : {1250, 1600}) {
        w.resize(width, 900);
        // Lets the resize and the layout take place before the position is read.
        QCoreApplication::processEvents();
        QCOMPARE(w.MainFrame->x(), width / 2 - w.MainFrame->width() / 2);
        QVERIFY(w.MainFrame->geometry().right() < width);
    }
    // Right to left: the ticket's details on the right, the first picture right of the last.
    QVERIFY(w.Frame1->mapTo(&w, QPoint()).x() > w.Frame2->mapTo(&w, QPoint()).x());
    // The widgets may have different parents, so their corners are mapped to the window before
    // they are compared.
    QVERIFY(w.Image1->mapTo(&w, QPoint()).x() > w.Image4->mapTo(&w, QPoint()).x());
    QCOMPARE(w.Image6->parentWidget()->findChild<QLabel*>(QStringLiteral("Image6Caption"))->text(),
             QStringLiteral("رجوع"));
    // The back picture lights up under the mouse; the search panel and the
    // background put it back.
    move(w.Image6);
    QVERIFY(w.Image6->showsHover());
    // The panel is hidden at this moment; the event is sent to it directly, so its handler is
    // tested all the same.
    move(w.Frame6);
    QVERIFY(!w.Image6->showsHover());
    move(w.Image6);
    QVERIFY(w.Image6->showsHover());
    // Level 1 may not void; the background applies the level again.
    QVERIFY(!w.Image5->isEnabled());
    // The level changes while the form is open. The form does not notice by itself; the next move
    // over the background reads it again and enables the void picture.
    site.s.CurUserPerm = QStringLiteral("2");
    move(&w);
    QVERIFY(!w.Image6->showsHover());
    QVERIFY(w.Image5->isEnabled());
    // Back closes the browser.
    QTest::mouseClick(w.Image6, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    WB_VERIFY_PROMPTS(site.p);
}

// The browser on a small demo site, as an operator sees it; written to
// $WB_SCREENSHOT_DIR/ticket-browser.png when that is set.
void TestReview::screenshot() {
    // Has to come before the form is made, so that it is built and measured with the look the
    // program uses.
    applyApplicationLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    Site site;
    QVariantMap t = fullTicket(QStringLiteral("أ ب ج 1234"));
    t["Cust_Name"] = QStringLiteral("شركة النيل للمقاولات");
    t["Driver_Name"] = QStringLiteral("محمود سعيد");
    t["Rmk"] = QStringLiteral("حمولة رمل 24 طن");
    t["Car_Time1"] = QStringLiteral("08:10 ص");
    t["Car_Time2"] = QStringLiteral("03:07 م");
    // The lowest number, so the form opens on it, and one step forward reaches 1206, the ticket
    // with all its boxes filled.
    site.ticket(1, false, {{"Car_W1", 14000}, {"Car_W2", 41000}});
    site.ticket(1206, false, t);
    site.ticket(1207, false, {{"Car_W1", 9000}});
    FrmFind w(site.ctx);
    // The size of a maximised child in the main window on a 1366x768 screen.
    w.setWindowState(Qt::WindowNoState);
    w.resize(1366, 640);
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Moves to the middle one of three tickets.
    QTest::mouseClick(w.Image2, Qt::LeftButton);
    QCOMPARE(w.txtID->text(), QStringLiteral("1206"));
    QCoreApplication::processEvents();
    // The form draws itself into the image, so other windows on the screen do not appear in it.
    const QImage image = w.grab().toImage();
    QVERIFY(!image.isNull());
    // With the variable unset or empty no file is written, but the test goes on to check the
    // layout.
    if (const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(image.save(QDir(dir).filePath(QStringLiteral("ticket-browser.png"))));
    // Nothing clipped: every box and the reuse buttons lie inside the window.
    for (QWidget* c : {static_cast<QWidget*>(w.txtCust_Name), static_cast<QWidget*>(w.txtTotal),
                       static_cast<QWidget*>(w.Command3), static_cast<QWidget*>(w.Command4)}) {
        // The boxes lie in nested frames, so their corners are mapped to the window before they
        // are compared with its area.
        const QRect r(c->mapTo(&w, QPoint()), c->size());
        QVERIFY2(w.rect().contains(r), qPrintable(c->objectName()));
    }
    WB_VERIFY_PROMPTS(site.p);
}

QTEST_MAIN(TestReview)
#include "test_review.moc"
