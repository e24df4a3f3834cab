// The supervisor's screens: the rules dialog, the queue of open flags and
// the browser's marks, driven through their controls over a real database.
#include "app/screens.h"
#include "common/appsession.h"
#include "common/clock.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "devices/photostore.h"
#include "review/frmfind.h"
#include "shell/frmmain.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "supervision/flags.h"
#include "supervision/frmreview.h"
#include "supervision/frmreviewrules.h"
#include "supervision/rules.h"
#include "weighing/shared/weighingdata.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QAbstractSpinBox>
#include <QSqlQuery>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace wb;
using namespace wb::supervision;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Builds a fresh database, session, scripted prompter and fixed clock for a test, then drives the
// rules dialog, the flag queue, the ticket browser and the main menu through their own buttons and
// boxes. Tests put flags in with flag(), open a screen on ctx(), click, and compare both what the
// widgets show and what the database holds. Where another station matters, a second connection
// reads or decides. Expected prompts are scripted before the click that raises them and checked
// afterwards with WB_VERIFY_PROMPTS. The session starts at level 3, since the supervision screens
// refuse to load below it.
struct Site {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    // Noon is later than the flags made by flag(), which start just after 08:00 on the same day.
    // Screens receive a pointer to this clock, so a test can move time forward while a screen is
    // open.
    FixedClock clock{QDateTime(QDate(2026, 12, 17), QTime(12, 0))};
    Site() {
        s.AppDir = t.dir();
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = QStringLiteral("3");
        s.StationName = QStringLiteral("محطة 1");
    }
    ScreenContext ctx() { return ScreenContext{t.db(), s, p}; }
    // A flag of the rule on the ticket (0: none), raised a minute after the one before.
    qint64 flag(Rule r, qint64 ticket, const QString& carNo, const QString& photo = QString()) {
        Flag f;
        f.rule = r;
        // With ticket 0 the field is left unset rather than stored as 0, so the queue shows an
        // empty ticket cell for a flag that belongs to no ticket.
        if (ticket > 0) f.ticket = ticket;
        f.carNo = carNo;
        f.detail = QStringLiteral("تفاصيل %1").arg(carNo);
        f.weight = 12000.0;
        // The counter goes up before it is used: the first flag is at 08:01 and the seventh at
        // 08:07. Distinct, rising times keep the newest-first order of the queue the reverse of
        // the order of the calls.
        f.raisedAt = QDateTime(QDate(2026, 12, 17), QTime(8, 0)).addSecs(60 * ++raised_);
        f.photo = photo;
        return FlagStore::raise(t.db(), s, f);
    }
    // Counts the flags raised through this Site. Each test makes its own Site, so the times start
    // again at 08:01.
    int raised_ = 0;
};

// Reads only the page now held by the screen, in its shown order, so comparing the result checks
// paging and sorting at once.
QList<qint64> idsOf(const FrmReview& w) {
    QList<qint64> out;
    for (const Flag& f : w.page()) out << f.id;
    return out;
}

// Counts down with both ends included, to match a newest-first page: range(7, 5) gives 7, 6, 5.
// When from is below downTo the list is empty.
QList<qint64> range(qint64 from, qint64 downTo) {
    QList<qint64> out;
    for (qint64 i = from; i >= downTo; --i) out << i;
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. There is no shared setup or cleanup: each test builds its own Site, so no
// rows, prompts or clock settings carry over.
class TestReviewScreens : public QObject {
    Q_OBJECT
private slots:
    void rulesDialogSaves();
    void rulesDialogRefuses_data();
    void rulesDialogRefuses();
    void queuePages();
    void queueDecides_data();
    void queueDecides();
    void queueDecidedMeanwhile();
    void queueShowsPhoto();
    void queueSweepsLongPending();
    void browserMarksFlagged();
    void browserWithoutFlagsTable();
    void levelsBelowThree_data();
    void levelsBelowThree();
};

// Follows the settings through a whole round: typed into one dialog, saved, read through a second
// connection, then shown by a new dialog. The last part changes a box and cancels, and compares
// database snapshots to see that nothing was written.
void TestReviewScreens::rulesDialogSaves() {
    Site site;
    FrmReviewRules d(site.ctx());
    QVERIFY(d.load());
    // Every rule has its group; only the blocking ones have "يمنع الحفظ".
    QCOMPARE(d.rules.size(), allRules().size());
    for (Rule r : allRules()) {
        QVERIFY(d.findChild<QGroupBox*>(QStringLiteral("GrpRule_") + ruleName(r)));
        // The block box exists exactly where canBlock() says so, and the pointer is null for the
        // other rules. Code that uses block must therefore check it first.
        QCOMPARE(d.rules[r].block != nullptr, canBlock(r));
        // The expected keys are sorted before comparing, so the order in which RuleSet::keys()
        // lists them does not matter here, only that each figure has a box and no box is extra.
        QCOMPARE(d.rules[r].figures.keys(), [&] { auto k = RuleSet::keys(r); k.sort(); return k; }());
    }
    auto* kg = d.findChild<QLineEdit*>(QStringLiteral("Txt_tare_kg"));
    QVERIFY(kg);
    // The default appears as a placeholder while the text stays empty. That keeps "not set" apart
    // from a typed 300, and an empty box falls back to the default when read, as min_samples does
    // below.
    QCOMPARE(kg->placeholderText(), QStringLiteral("300"));
    QCOMPARE(kg->text(), QString());
    d.findChild<QCheckBox*>(QStringLiteral("ChkEnabled_tare"))->setChecked(true);
    d.findChild<QCheckBox*>(QStringLiteral("ChkBlock_tare"))->setChecked(true);
    QTest::keyClicks(kg, QStringLiteral("250"));
    d.findChild<QCheckBox*>(QStringLiteral("ChkEnabled_long_pending"))->setChecked(true);
    QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("Txt_long_pending_hours")), QStringLiteral("12.5"));
    // Set directly because keyClicks sends Latin-1 only. The Arabic digit must be understood as a
    // number, so it reads back as 7.0 below.
    d.findChild<QLineEdit*>(QStringLiteral("Txt_tare_samples"))->setText(QStringLiteral("٧"));  // Arabic-Indic 7
    QTest::mouseClick(d.CmdSave, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    WB_VERIFY_PROMPTS(site.p);

    // Read back as another station would.
    auto other = site.t.openAnother();
    // Loading over the second connection shows what reached the database, not values still held by
    // the dialog or by the first connection.
    const RuleSet stored = RuleStore::load(*other);
    QVERIFY(stored.on(Rule::Tare));
    QVERIFY(stored.of(Rule::Tare).block);
    QCOMPARE(stored.number(Rule::Tare, QStringLiteral("kg")), 250.0);
    QCOMPARE(stored.number(Rule::Tare, QStringLiteral("samples")), 7.0);
    QCOMPARE(stored.number(Rule::Tare, QStringLiteral("min_samples")), 3.0);  // left empty: the default
    QVERIFY(stored.on(Rule::LongPending));
    QCOMPARE(stored.number(Rule::LongPending, QStringLiteral("hours")), 12.5);
    QVERIFY(!stored.on(Rule::DeckPass));
    // One save writes one audit entry, even though two rules were changed in it.
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from auditlog where Action=?"), {audit::ReviewRulesChanged})
                 .toInt(),
             1);

    // Opened again, the dialog shows what was stored.
    FrmReviewRules again(site.ctx());
    QVERIFY(again.load());
    QVERIFY(again.rules[Rule::Tare].enabled->isChecked());
    QVERIFY(again.rules[Rule::Tare].block->isChecked());
    QCOMPARE(again.rules[Rule::Tare].figures[QStringLiteral("kg")]->text(), QStringLiteral("250"));
    QVERIFY(!again.rules[Rule::DeckStep].enabled->isChecked());
    // Cancel closes without writing.
    const QString before = site.t.snapshot();
    again.rules[Rule::DeckPass].enabled->setChecked(true);
    QTest::mouseClick(again.CmdCancel, Qt::LeftButton);
    QCOMPARE(again.result(), int(QDialog::Rejected));
    QCOMPARE(site.t.snapshot(), before);
}

// Each row gives the box to type in, the text typed and a part of the expected message. The first
// three are wrong on their own; the last is wrong only against another figure: its upper box is
// left untouched, so 500 is compared with the upper limit already in force.
void TestReviewScreens::rulesDialogRefuses_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a number") << "Txt_tare_kg" << "abc" << "القيمة \"abc\"";
    QTest::newRow("below its range") << "Txt_voids_shift_shift_hours" << "0" << "القيمة \"0\"";
    QTest::newRow("above its range") << "Txt_tare_share" << "150" << "القيمة \"150\"";
    QTest::newRow("band upside down") << "Txt_deck_step_low" << "500" << "أقل تغير مشتبه يجب ألا يزيد على أكبر تغير مشتبه";
}

// A refused save has to leave three things alone: the dialog is not accepted, the typed text stays
// for correction, and the database snapshot is unchanged.
void TestReviewScreens::rulesDialogRefuses() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    Site site;
    FrmReviewRules d(site.ctx());
    QVERIFY(d.load());
    const QString before = site.t.snapshot();
    // This gives the dialog a real change to save, so an unchanged snapshot means something. The
    // deck_step row also shows that figures are checked for a rule that is left off.
    d.rules[Rule::Tare].enabled->setChecked(true);
    QTest::keyClicks(d.findChild<QLineEdit*>(box), typed);
    site.p.expectContaining(said);
    QTest::mouseClick(d.CmdSave, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QVERIFY(d.result() != int(QDialog::Accepted));
    QCOMPARE(d.findChild<QLineEdit*>(box)->text(), typed);  // kept as typed
    QCOMPARE(site.t.snapshot(), before);
}

// Seven flags at three to a page give the pages 7-5, 4-2 and 1. The test walks to the end and
// back, checking that the buttons are disabled at the edges, then repeats with a page that fits
// exactly.
void TestReviewScreens::queuePages() {
    Site site;
    const Rule kinds[] = {Rule::Tare, Rule::PendingTwice, Rule::DeckStep, Rule::DeckPass, Rule::VoidsPerShift};
    // The rules rotate through i % 5, so flag 7 gets kinds[2], the deck step. Flag 4 has no
    // ticket, and it lands on the first row of the second page, where the empty cell is checked.
    for (int i = 1; i <= 7; ++i) site.flag(kinds[i % 5], i == 4 ? 0 : i, QStringLiteral("س %1").arg(i));
    FrmReview w(site.ctx(), nullptr, &site.clock);
    w.pageSize = 3;
    QVERIFY(w.load());
    QVERIFY(w.LblCount->text().contains(QStringLiteral("7")));
    QCOMPARE(idsOf(w), range(7, 5));
    QCOMPARE(w.GrdFlags->rowCount(), 3);
    // Newest first, each column filled from its flag.
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColRule)->text(), ruleTitle(kinds[7 % 5]));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColTicket)->text(), QStringLiteral("7"));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColCar)->text(), QStringLiteral("س 7"));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColWeight)->text(), QStringLiteral("12000"));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColStation)->text(), QStringLiteral("محطة 1"));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColTime)->text(), QStringLiteral("2026/12/17 08:07"));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColDetail)->text(), QStringLiteral("تفاصيل س 7"));
    QVERIFY(!w.CmdPrevious->isEnabled());
    QVERIFY(w.CmdNext->isEnabled());

    QTest::mouseClick(w.CmdNext, Qt::LeftButton);
    QCOMPARE(idsOf(w), range(4, 2));
    QCOMPARE(w.GrdFlags->item(0, FrmReview::ColTicket)->text(), QString());  // a pass that left no ticket
    QTest::mouseClick(w.CmdNext, Qt::LeftButton);
    QCOMPARE(idsOf(w), range(1, 1));
    QVERIFY(!w.CmdNext->isEnabled());
    QTest::mouseClick(w.CmdPrevious, Qt::LeftButton);
    QCOMPARE(idsOf(w), range(4, 2));
    QTest::mouseClick(w.CmdPrevious, Qt::LeftButton);
    QCOMPARE(idsOf(w), range(7, 5));
    QVERIFY(!w.CmdPrevious->isEnabled());
    // Exactly a page: no next page.
    w.pageSize = 7;
    // The new page size is applied by reading the page again. Seven flags now fill a page of
    // seven, which tells "a full page" apart from "more to come".
    QTest::mouseClick(w.CmdRefresh, Qt::LeftButton);
    QCOMPARE(idsOf(w), range(7, 1));
    QVERIFY(!w.CmdNext->isEnabled());
    // A flag raised meanwhile comes with the refresh.
    site.flag(Rule::Tare, 8, QStringLiteral("س 8"));
    QTest::mouseClick(w.CmdRefresh, Qt::LeftButton);
    QCOMPARE(w.page().first().id, 8);
    // Eight flags with seven to a page leave flag 1 for a second page, so the next button comes
    // back.
    QVERIFY(w.CmdNext->isEnabled());
    WB_VERIFY_PROMPTS(site.p);
}

void TestReviewScreens::queueDecides_data() {
    QTest::addColumn<bool>("approve");
    QTest::newRow("approve") << true;
    QTest::newRow("reject") << false;
}

// Decides the middle flag of three, once approving and once rejecting, and checks the screen, the
// flag row and the audit entry.
void TestReviewScreens::queueDecides() {
    QFETCH(bool, approve);
    Site site;
    const qint64 oldest = site.flag(Rule::Tare, 11, QStringLiteral("أ 1"));
    const qint64 middle = site.flag(Rule::DeckStep, 12, QStringLiteral("أ 2"));
    const qint64 newest = site.flag(Rule::PendingTwice, 13, QStringLiteral("أ 3"));
    FrmReview w(site.ctx(), nullptr, &site.clock);
    QVERIFY(w.load());
    QCOMPARE(w.GrdFlags->currentRow(), 0);
    QVERIFY(w.CmdApprove->isEnabled());
    // Row 1 is chosen because row 0 is selected after loading; a decision that ignored the
    // selection would hit the wrong flag and fail below.
    w.GrdFlags->setCurrentCell(1, 0);
    w.TxtNote->insert(QStringLiteral("راجعت الكاميرا"));  // as typed (keyClicks sends Latin-1 only)
    QTest::mouseClick(approve ? w.CmdApprove : w.CmdReject, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // The page is read again without it; the flag after it is selected next.
    QCOMPARE(idsOf(w), (QList<qint64>{newest, oldest}));
    QVERIFY(w.LblCount->text().contains(QStringLiteral("2")));
    QCOMPARE(w.TxtNote->text(), QString());
    // The rows were newest, middle, oldest. With the middle one gone the oldest moves up to row 1,
    // so keeping the row number selects the next flag to decide.
    QCOMPARE(w.GrdFlags->currentRow(), 1);

    auto other = site.t.openAnother();
    QSqlQuery q = other->query(QStringLiteral("select status, note, decided_by from flags where id=?"), {middle});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), approve ? int(Flag::Approved) : int(Flag::Rejected));
    QCOMPARE(q.value(1).toString(), QStringLiteral("راجعت الكاميرا"));
    // The decider is the session's CurUserID, "1", stored as a number.
    QCOMPARE(q.value(2).toLongLong(), 1);
    q.finish();
    QSqlQuery a = other->query(
        QStringLiteral("select Ticket_No, Car_No, After_Value, User_Name from auditlog where Action=?"), {audit::FlagDecided});
    QVERIFY(a.next());
    QCOMPARE(a.value(0).toLongLong(), 12);
    QCOMPARE(a.value(1).toString(), QStringLiteral("أ 2"));
    // The audit value joins the decision and the note, such as "approved: " followed by the note
    // typed above.
    QCOMPARE(a.value(2).toString(),
             (approve ? QStringLiteral("approved") : QStringLiteral("rejected")) + QStringLiteral(": راجعت الكاميرا"));
    QVERIFY(!a.next());
}

// The screen still lists a flag that another station has already decided. The first decision must
// stand: approving here brings a message with the other's verdict, refreshes the list, and changes
// neither the status nor the audit count.
void TestReviewScreens::queueDecidedMeanwhile() {
    Site site;
    const qint64 older = site.flag(Rule::Tare, 21, QStringLiteral("ب 1"));
    const qint64 newest = site.flag(Rule::PendingTwice, 22, QStringLiteral("ب 2"));
    FrmReview w(site.ctx(), nullptr, &site.clock);
    QVERIFY(w.load());
    QCOMPARE(w.page().first().id, newest);

    // Another supervisor, at another station, rejects it first.
    auto other = site.t.openAnother();
    // A copy of the session, so it keeps the level 3 needed to decide and differs only in its
    // station name.
    AppSession them = site.s;
    them.StationName = QStringLiteral("محطة 2");
    ScriptedPrompter theirs;
    QVERIFY(FlagStore(*other, them, theirs).decide(newest, false, QStringLiteral("ليست مشكلة")));

    site.p.expect(QStringLiteral("قرر مشرف آخر في هذه الملاحظة الآن (مرفوضة)"));
    QTest::mouseClick(w.CmdApprove, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(idsOf(w), QList<qint64>{older});
    QCOMPARE(other->scalar(QStringLiteral("select status from flags where id=?"), {newest}).toInt(), int(Flag::Rejected));
    QCOMPARE(other->scalar(QStringLiteral("select count(*) from auditlog where Action=?"), {audit::FlagDecided}).toInt(), 1);
}

// Newest first, the rows are: 0 without a photo name, 1 naming a file that does not exist, 2
// naming the saved picture. Only row 2 shows the label, and going back to row 0 must hide it
// again. isHidden() is used because it reports the label's own state even though the test never
// shows the window.
void TestReviewScreens::queueShowsPhoto() {
    Site site;
    const QString folder = devices::PhotoStore(site.s).folder();
    QVERIFY(QDir().mkpath(folder));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("pass-1-cam1.jpg"))));
    site.flag(Rule::DeckPass, 0, QString(), QStringLiteral("pass-1-cam1.jpg"));
    site.flag(Rule::DeckPass, 0, QString(), QStringLiteral("pass-2-cam1.jpg"));  // file gone
    site.flag(Rule::Tare, 31, QStringLiteral("ج 1"));
    FrmReview w(site.ctx(), nullptr, &site.clock);
    QVERIFY(w.load());
    QVERIFY(w.LblPhoto->isHidden());
    w.GrdFlags->setCurrentCell(1, 0);
    QVERIFY(w.LblPhoto->isHidden());
    w.GrdFlags->setCurrentCell(2, 0);
    QVERIFY(!w.LblPhoto->isHidden());
    QVERIFY(!w.LblPhoto->pixmap().isNull());
    w.GrdFlags->setCurrentCell(0, 0);
    QVERIFY(w.LblPhoto->isHidden());
    WB_VERIFY_PROMPTS(site.p);
}

// Loading and refreshing the queue also look for tickets pending too long. With a limit of 4
// hours, a ticket weighed in 2 hours ago raises nothing, and at 5 hours it is flagged.
void TestReviewScreens::queueSweepsLongPending() {
    Site site;
    RuleSet rules;
    rules[Rule::LongPending].enabled = true;
    rules[Rule::LongPending].options = {{QStringLiteral("hours"), QStringLiteral("4")}};
    QVERIFY(RuleStore(site.t.db(), site.s, site.p).save(rules));
    // Weighed in now: its record entry says when.
    const QDateTime in = QDateTime::currentDateTime();
    site.t.addWeighing(QStringLiteral("Tempweight"), 501,
                       {{"Car_No", QStringLiteral("و 1")}, {"Car_Date1", in.date()}, {"Car_Time1", carTimeText(in.time(), QLocale())}});
    // Set relative to the real time taken above, not to the Site's fixed date, so the ticket's age
    // is exactly two hours whenever the test runs.
    site.clock.set(in.addSecs(2 * 3600));
    FrmReview w(site.ctx(), nullptr, &site.clock);
    QVERIFY(w.load());
    QVERIFY(w.page().isEmpty());
    // Five hours on, the refresh flags it, and only once.
    site.clock.set(in.addSecs(5 * 3600));
    // The second pass refreshes with the ticket still overdue; the page must stay at one flag, so
    // the sweep does not raise it again.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(w.CmdRefresh, Qt::LeftButton);
        QCOMPARE(w.page().size(), 1);
        QCOMPARE(w.page().first().ticket.toLongLong(), 501);
        QCOMPARE(w.page().first().rule, Rule::LongPending);
    }
    QVERIFY(w.LblCount->text().contains(QStringLiteral("1")));
    WB_VERIFY_PROMPTS(site.p);
}

// Steps through five tickets and collects those marked. Ticket 2 has one open flag, ticket 4 has
// an open and a rejected one, and the flag without a ticket must mark nothing.
void TestReviewScreens::browserMarksFlagged() {
    Site site;
    for (int id = 1; id <= 5; ++id)
        site.t.addWeighing(QStringLiteral("weight"), id, {{"Car_No", QStringLiteral("د %1").arg(id)}, {"Car_W1", 9000}, {"Car_W2", 30000}});
    site.flag(Rule::Tare, 2, QStringLiteral("د 2"));
    site.flag(Rule::VoidsPerShift, 4, QStringLiteral("د 4"));
    const qint64 decided = site.flag(Rule::DeckStep, 4, QStringLiteral("د 4"));
    site.flag(Rule::DeckPass, 0, QString());
    // Rejecting this flag does not take it off the ticket: the browser still lists it with its
    // verdict and the supervisor's note, beside the open one.
    QVERIFY(FlagStore(site.t.db(), site.s, site.p).decide(decided, false, QStringLiteral("صعد السائق")));

    FrmFind w(site.ctx());
    w.show();
    w.load();
    QSet<QString> marked;
    for (int step = 1; step <= 5; ++step) {
        const QString id = w.txtID->text();
        QCOMPARE(id, QString::number(step));
        const bool flagged = w.txtID->property("flagged").toBool();
        // The label and the number box's "flagged" property must agree on every ticket, so a label
        // left over from the previous ticket fails here.
        QCOMPARE(!w.LblFlags->isHidden(), flagged);
        if (flagged) marked << id;
        if (id == u"4") {
            const QString text = w.LblFlags->text();
            QVERIFY2(text.contains(ruleTitle(Rule::VoidsPerShift) + QStringLiteral(" - مفتوحة")), qPrintable(text));
            QVERIFY2(text.contains(ruleTitle(Rule::DeckStep) + QStringLiteral(" - مرفوضة")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("ملاحظة المشرف: صعد السائق")), qPrintable(text));
        }
        QTest::mouseClick(w.Image2, Qt::LeftButton);
    }
    QCOMPARE(marked, (QSet<QString>{QStringLiteral("2"), QStringLiteral("4")}));
    // Back on an unflagged ticket the number box is as it always was.
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.txtID->styleSheet(), QString());
    WB_VERIFY_PROMPTS(site.p);
}

// The browser must still open on a database that has no flags table: the ticket is shown,
// unmarked, and no prompt is expected.
void TestReviewScreens::browserWithoutFlagsTable() {
    Site site;
    site.t.addWeighing(QStringLiteral("weight"), 1, {{"Car_No", QStringLiteral("هـ 1")}});
    site.t->execute(QStringLiteral("drop table flags"));
    FrmFind w(site.ctx());
    w.show();
    w.load();
    QCOMPARE(w.txtID->text(), QStringLiteral("1"));
    QVERIFY(w.LblFlags->isHidden());
    QCOMPARE(w.txtID->styleSheet(), QString());
    WB_VERIFY_PROMPTS(site.p);
}

void TestReviewScreens::levelsBelowThree_data() {
    QTest::addColumn<QString>("level");
    QTest::newRow("level 1") << "1";
    QTest::newRow("level 2") << "2";
    QTest::newRow("level 3") << "3";
}

// Runs for each level. Below 3 the menu entries are disabled and opening is refused; at 3 the
// queue opens, and the layout and naming of both screens are checked.
void TestReviewScreens::levelsBelowThree() {
    QFETCH(QString, level);
    Site site;
    site.s.CurUserPerm = level;
    const bool allowed = level == u"3";
    FrmMain w(site.t.db(), site.s, site.p);
    w.load();
    registerScreens(w, site.ctx());
    const std::pair<const char*, QString> entries[] = {{"MRules", QStringLiteral("قواعد المراجعة")},
                                                       {"MReview", QStringLiteral("مراجعة المشرف")}};
    for (const auto& [name, caption] : entries) {
        QAction* a = w.entry(QString::fromLatin1(name));
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->isEnabled(), allowed);
        // The static list of disabled entries must match the state of the real actions, so the two
        // cannot drift apart.
        QCOMPARE(FrmMain::disabledEntries(level.toInt()).contains(QString::fromLatin1(name)), !allowed);
    }
    // The menu refuses, and so does each screen opened some other way.
    if (!allowed) {
        site.p.expect(QStringLiteral("ليست لديك صلاحية لهذا الامر"));
        w.open(QStringLiteral("MReview"));
        site.p.expect(QStringLiteral("قواعد المراجعة لمستخدم الصلاحية الثالثة فقط"));
        // Loading the screens directly goes round the menu, so this checks that each one tests the
        // level itself. A refusal shows as a message and a false result from load().
        QVERIFY(!FrmReviewRules(site.ctx()).load());
        site.p.expect(QStringLiteral("مراجعة المشرف لمستخدم الصلاحية الثالثة فقط"));
        QVERIFY(!FrmReview(site.ctx(), nullptr, &site.clock).load());
    } else {
        w.open(QStringLiteral("MReview"));
        auto* q = static_cast<QObject&>(w).findChild<FrmReview*>(QStringLiteral("FrmReview"));
        QVERIFY(q);
        QVERIFY(q->isVisible());
        w.open(QStringLiteral("MReview"));  // the open one comes to the front
        // Opening it twice must leave a single queue window under the main form.
        QCOMPARE(static_cast<QObject&>(w).findChildren<FrmReview*>().size(), 1);
        // Every control is named for tests and for assistive technology.
        FrmReviewRules r(site.ctx());
        for (QWidget* form : {static_cast<QWidget*>(q), static_cast<QWidget*>(&r)})
            for (QWidget* c : form->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QPushButton*>(c) || qobject_cast<QTableWidget*>(c) ||
                                     qobject_cast<QLineEdit*>(c) || qobject_cast<QCheckBox*>(c);
                if (!control && !qobject_cast<QLabel*>(c)) continue;
                // The line edit inside a spin box is created by Qt, so it is not held to the
                // naming rules.
                if (c->parent() && qobject_cast<QAbstractSpinBox*>(c->parent())) continue;
                QVERIFY2(!c->objectName().isEmpty() || !control, c->metaObject()->className());
                // Qt gives its own inner widgets names starting with "qt_"; those need no
                // accessible name from the forms.
                if (control && !c->objectName().startsWith(QLatin1String("qt_")))
                    QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
            }
        // Fits a 1366x768 screen.
        for (QWidget* form : {static_cast<QWidget*>(q), static_cast<QWidget*>(&r)}) {
            const QSize hint = form->sizeHint();
            // The height limit of 720 leaves 48 of the 768 pixels free. The size hint is compared,
            // so the result does not depend on the screen the test runs on.
            QVERIFY2(hint.width() <= 1366 && hint.height() <= 720,
                     qPrintable(QStringLiteral("%1: %2x%3").arg(form->objectName()).arg(hint.width()).arg(hint.height())));
        }
    }
    WB_VERIFY_PROMPTS(site.p);
}

// Creates the QApplication that the widgets need before running the slots.
QTEST_MAIN(TestReviewScreens)
#include "test_reviewscreens.moc"
