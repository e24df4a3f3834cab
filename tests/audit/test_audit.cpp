// The audit trail: every audited action writes exactly one row with the
// operator, ticket, car and values; a row that cannot be written undoes the
// change itself.
#include "admin/auditbrowser.h"
#include "admin/companynames.h"
#include "admin/frmauditlog.h"
#include "admin/scalesettings.h"
#include "admin/useradmin.h"
#include "common/appsession.h"
#include "common/clock.h"
#include "data/auditlog.h"
#include "devices/devicestore.h"
#include "supervision/flags.h"
#include "supervision/rules.h"
#include "data/database.h"
#include "review/ticketreview.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"
#include "weighing/second/pendingvehicles.h"

#include <QComboBox>
#include <QDir>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QSqlRecord>
#include <QtTest>
#include <functional>
#include <memory>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// The moment every fixture row, entry and fixed clock shares. Its date and time are what the
// expected texts spell out as 2026-12-16 and 03:07 PM.
const QDateTime kNow(QDate(2026, 12, 16), QTime(15, 7, 9));

// One station with its own test database, session, prompter and clock. The session is the account
// the expected rows name: user 1, admin, permission 3. The database is declared first, so it is
// built before the constructor asks for its folder and is destroyed last.
struct Site {
    TestDb t{QStringLiteral("admin"), QStringLiteral("secret")};
    AppSession s;
    ScriptedPrompter p;
    FixedClock clock{kNow};

    Site() {
        s.AppDir = t.dir();
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = QStringLiteral("3");
        p.allowAny(Prompter::Answer::Yes);
    }
    // Puts in a row that has only its first car weight, for weight, Tempweight or Fixedweight
    // alike. Mak_W1 is left out, yet the trail is expected to describe it as Mak_W1=0. With id 7
    // and the default 11000 the row reads as pendingText in actions_data().
    void add(const QString& table, int id, const QString& car, double w1 = 11000) {
        t.addWeighing(table, id,
                      {{QStringLiteral("Car_No"), car},
                       {QStringLiteral("Car_W1"), w1},
                       {QStringLiteral("Car_Date1"), kNow.date()},
                       {QStringLiteral("Car_Time1"), QStringLiteral("03:07 PM")},
                       {QStringLiteral("del"), 0}});
    }
    // Every row of every table but auditlog, as text, in a stable order.
    QString snapshot() { return t.snapshot({QStringLiteral("auditlog")}); }
    // Reads the trail oldest first, so a test can check the order in which one action wrote its
    // rows. Each list holds User_ID and User_Name at 0 and 1, action to after value at 2 to 6, and
    // the time at 7.
    QList<QStringList> auditRows() {
        QList<QStringList> rows;
        for (QSqlQuery q = t->query(QStringLiteral("select User_ID, User_Name, Action, Ticket_No, Car_No, Before_Value, "
                                                   "After_Value, Act_Time from auditlog order by ID"));
             q.next();) {
            QStringList r;
            // A null column becomes a null QString, which compares equal to "". An expected ""
            // therefore accepts both null and empty text.
            for (int i = 0; i < 7; ++i) r << (q.value(i).isNull() ? QString() : q.value(i).toString());
            // The time column goes through readable() so that its text has the one form actions()
            // parses, whichever engine the tests run on.
            r << t->readable(q.value(7)).toString();
            rows << r;
        }
        return rows;
    }
};

// weight is what gets saved and captured is what the scale gave. Whether the two differ decides if
// a typed weight is expected in the trail: 12000 against 11500 gives a row, 12000 against 12000
// gives none.
FirstWeighingEntry truck(const QString& carNo, const QString& weight, const QString& captured) {
    FirstWeighingEntry e;
    e.carNo = carNo;
    e.carW1 = weight;
    e.carCaptured = captured;
    e.truckWeighed = true;
    e.carDate = e.makDate = kNow.date();
    e.carTime = e.makTime = kNow.time();
    return e;
}

using Step = std::function<void(Site&)>;
// The audited action; false when the service refused or failed.
using Act = std::function<bool(Site&)>;
// One expected row: action, ticket, car, before, after ("*" matches anything).
using Row = QStringList;

}  // namespace

// QTest carries data columns through the meta-type system, so the types used with addColumn() and
// QFETCH are declared to it here, ahead of the test class.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Act)
Q_DECLARE_METATYPE(AuditFilter)

class TestAudit : public QObject {
    Q_OBJECT
private slots:
    void actions_data();
    void actions();
    // Runs on the same table as actions(), as does faultAtEachStatement(). A case added to
    // actions_data() is therefore also tried with a failing trail and with a fault at each
    // statement of its save.
    void failedAuditUndoesTheChange_data() { actions_data(); }
    void failedAuditUndoesTheChange();
    void faultAtEachStatement_data() { actions_data(); }
    void faultAtEachStatement();
    void nothingChangedWritesNothing();
    void auditOutsideTransactionRefused();
    void olderDatabaseGetsTheTable();
    void paging_data();
    void paging();
    void csvExport();
    void windowPages();
};

namespace {
// 130 rows: ID i at 2026-12-01 00:00 + i hours; actions alternate between
// voided and reused; car "A" for every third row, else "B".
void fill(Site& s, int n = 130) {
    // No ID is given, so the IDs equal i only while auditlog is empty and numbering starts at 1.
    // The paging and export tests rely on that.
    s.t->transaction([&] {
        // Ticket_No repeats i, so a test can tell that a row's fields belong to its ID. Odd rows
        // are voided and even ones reused. The before value holds a comma and quotes and the after
        // value starts with an equals sign, both for the CSV check.
        for (int i = 1; i <= n; ++i)
            s.t->execute(QStringLiteral("insert into auditlog (Act_Time, User_ID, User_Name, Action, Ticket_No, Car_No, "
                                        "Before_Value, After_Value) values (?, 1, 'admin', ?, ?, ?, ?, ?)"),
                         {QDateTime(QDate(2026, 12, 1), QTime(0, 0)).addSecs(3600LL * i),
                          i % 2 ? audit::TicketVoided : audit::WeighingReused, i, i % 3 == 0 ? "A" : "B",
                          QStringLiteral("a, \"b\""), QStringLiteral("=1+%1").arg(i)});
    });
}
// Counts down because the browser lists the newest rows first. keep repeats the filter's condition
// on i, so the expected result does not come from the query under test.
QList<int> expectedIds(const std::function<bool(int)>& keep, int n = 130) {
    QList<int> ids;
    for (int i = n; i >= 1; --i)
        if (keep(i)) ids << i;
    return ids;
}
}  // namespace

// Each row gives a setup, the act and the trail rows the act must leave, in order. Three tests run
// the table, so an act must return true only when the change went through, must change some table
// other than auditlog, and must work on a fresh Site. Setup has to leave auditlog empty, since
// rows are counted from zero.
void TestAudit::actions_data() {
    QTest::addColumn<Step>("setup");
    QTest::addColumn<Act>("act");
    QTest::addColumn<QList<Row>>("expected");
    const auto none = [](Site&) {};
    // These two texts follow from the defaults in Site::add(): ID 7 with 11000 for a pending
    // ticket, and ID 0 with 9000 for a fixed weight. Changing add() means changing them too.
    const QString pendingText = QStringLiteral("ID=7; Car_W1=11000; Mak_W1=0; Car_Date1=2026-12-16; Car_Time1=03:07 PM");
    const QString fixedText = QStringLiteral("ID=0; Car_W1=9000; Mak_W1=0; Car_Date1=2026-12-16; Car_Time1=03:07 PM");

    // open() comes first so that there is a current ticket to void. Ticket 5 is the only one in
    // the table.
    QTest::newRow("ticket voided") << Step([](Site& s) { s.add(QStringLiteral("weight"), 5, QStringLiteral("C5")); })
                                   << Act([](Site& s) {
                                          TicketReview r(s.t.db(), s.s, s.p);
                                          r.open();
                                          return r.voidCurrent();
                                      })
                                   << QList<Row>{{audit::TicketVoided, "5", "C5", "del=0", "del=1"}};
    // The row is filed under the new ticket, 6. The before value points back to the source ticket
    // and to which of its weighings was taken, here 1 for the first.
    QTest::newRow("weighing reused") << Step([](Site& s) { s.add(QStringLiteral("weight"), 5, QStringLiteral("C5")); })
                                     << Act([](Site& s) {
                                            TicketReview r(s.t.db(), s.s, s.p);
                                            r.open();
                                            return r.reuse(ReusedWeighing::First);
                                        })
                                     << QList<Row>{{audit::WeighingReused, "6", "C5", "ID=5; 1", "ID=6"}};
    // Two rows are expected in this order: the pending ticket goes first, then the reuse is
    // recorded. The new ticket is 6 and not 8, so the dropped ticket 7 does not push the numbering
    // up.
    QTest::newRow("reuse drops the pending ticket")
        << Step([](Site& s) {
               s.add(QStringLiteral("weight"), 5, QStringLiteral("C5"));
               s.add(QStringLiteral("Tempweight"), 7, QStringLiteral("C5"));
           })
        << Act([](Site& s) {
               TicketReview r(s.t.db(), s.s, s.p);
               r.open();
               return r.reuse(ReusedWeighing::Second);
           })
        << QList<Row>{{audit::PendingDeleted, "7", "C5", pendingText, ""},
                      {audit::WeighingReused, "6", "C5", "ID=5; 2", "ID=6"}};
    // The before value is the captured weight, 11500, and the after value is the one saved, 12000.
    // No earlier database row is involved, and the first ticket in an empty database gets number
    // 1.
    QTest::newRow("first weighing typed by hand")
        << Step(none)
        << Act([](Site& s) {
               return FirstWeighing(s.t.db(), s.s, s.p).SaveFirstWeighing(
                   truck(QStringLiteral("A1"), QStringLiteral("12000"), QStringLiteral("11500")));
           })
        << QList<Row>{{audit::TypedFirstWeight, "1", "A1", "Car_W1=11500; Mak_W1=0", "Car_W1=12000; Mak_W1=0"}};
    // An empty expected list is a case of its own. failedAuditUndoesTheChange() then demands that
    // the save succeed even though nothing can be inserted into auditlog.
    QTest::newRow("first weighing captured: nothing") << Step(none) << Act([](Site& s) {
        return FirstWeighing(s.t.db(), s.s, s.p).SaveFirstWeighing(
            truck(QStringLiteral("A1"), QStringLiteral("12000"), QStringLiteral("12000")));
    }) << QList<Row>{};
    // Captured and saved weights are equal here, so the deletion of the old pending ticket is the
    // only thing to record.
    QTest::newRow("first weighing replaces pending")
        << Step([](Site& s) { s.add(QStringLiteral("Tempweight"), 7, QStringLiteral("A1")); })
        << Act([](Site& s) {
               return FirstWeighing(s.t.db(), s.s, s.p).SaveFirstWeighing(
                   truck(QStringLiteral("A1"), QStringLiteral("12000"), QStringLiteral("12000")));
           })
        << QList<Row>{{audit::PendingDeleted, "7", "A1", pendingText, ""}};
    // A fixed weight has no ticket number of its own: its ID is 0, and the trail's ticket column
    // is expected to be empty although the before text still shows ID=0.
    QTest::newRow("first weighing drops fixed weight")
        << Step([](Site& s) { s.add(QStringLiteral("Fixedweight"), 0, QStringLiteral("A1"), 9000); })
        << Act([](Site& s) {
               return FirstWeighing(s.t.db(), s.s, s.p).SaveFirstWeighing(
                   truck(QStringLiteral("A1"), QStringLiteral("12000"), QStringLiteral("12000")));
           })
        << QList<Row>{{audit::FixedDeleted, "", "A1", fixedText, ""}};
    // With fixedWeight set the entry replaces the stored 9000 by 9500, which makes one row holding
    // both states rather than a deletion. The star leaves the form of the saved time open.
    QTest::newRow("fixed weight replaced")
        << Step([](Site& s) { s.add(QStringLiteral("Fixedweight"), 0, QStringLiteral("A1"), 9000); })
        << Act([](Site& s) {
               FirstWeighingEntry e = truck(QStringLiteral("A1"), QStringLiteral("9500"), QStringLiteral("9500"));
               e.fixedWeight = true;
               return FirstWeighing(s.t.db(), s.s, s.p).SaveFirstWeighing(e);
           })
        << QList<Row>{{audit::FixedReplaced, "", "A1", fixedText,
                       "ID=0; Car_W1=9500; Mak_W1=0; Car_Date1=2026-12-16; Car_Time1=*"}};
    // The car has both a pending ticket and a fixed weight. The pending one is dropped, the fixed
    // one becomes ticket 1, and both rows name that ticket in their after value.
    QTest::newRow("picker replaces pending by fixed")
        << Step([](Site& s) {
               s.add(QStringLiteral("Fixedweight"), 0, QStringLiteral("A1"), 9000);
               s.add(QStringLiteral("Tempweight"), 7, QStringLiteral("A1"));
           })
        << Act([](Site& s) { return PendingVehicles(s.t.db(), s.s, s.p).pick(QStringLiteral("A1")); })
        << QList<Row>{{audit::PendingDeleted, "7", "A1", pendingText, "*تذكرة 1"},
                      {audit::FixedUsed, "1", "A1", fixedText, "تذكرة 1"}};
    QTest::newRow("picker uses fixed weight")
        << Step([](Site& s) { s.add(QStringLiteral("Fixedweight"), 0, QStringLiteral("A1"), 9000); })
        << Act([](Site& s) { return PendingVehicles(s.t.db(), s.s, s.p).pick(QStringLiteral("A1")); })
        << QList<Row>{{audit::FixedUsed, "1", "A1", fixedText, "تذكرة 1"}};
    QTest::newRow("picker deletes pending")
        << Step([](Site& s) { s.add(QStringLiteral("Tempweight"), 7, QStringLiteral("A1")); })
        << Act([](Site& s) { return PendingVehicles(s.t.db(), s.s, s.p).remove(QStringLiteral("A1")); })
        << QList<Row>{{audit::PendingDeleted, "7", "A1", pendingText, ""}};
    QTest::newRow("picker deletes fixed")
        << Step([](Site& s) { s.add(QStringLiteral("Fixedweight"), 0, QStringLiteral("A1"), 9000); })
        << Act([](Site& s) { return PendingVehicles(s.t.db(), s.s, s.p).remove(QStringLiteral("A1")); })
        << QList<Row>{{audit::FixedDeleted, "", "A1", fixedText, ""}};
    // The ticket keeps its number, 7, through the second weighing. As with the first, the row sets
    // the captured 29000 against the saved 30000.
    QTest::newRow("second weighing typed by hand")
        << Step([](Site& s) { s.add(QStringLiteral("Tempweight"), 7, QStringLiteral("A1")); })
        << Act([](Site& s) {
               SecondWeighingEntry e;
               e.ticketId = 7;
               e.carNo = QStringLiteral("A1");
               e.carW2 = QStringLiteral("30000");
               e.carCaptured = QStringLiteral("29000");
               e.carDate2 = e.makDate2 = kNow.date();
               e.carTime2 = e.makTime2 = kNow.time();
               return Completion(s.t.db(), s.s, s.p, s.clock).save(e, true, nullptr);
           })
        << QList<Row>{{audit::TypedSecondWeight, "7", "A1", "Car_W2=29000; Mak_W2=0", "Car_W2=30000; Mak_W2=0"}};
    // The exact match on the after value shows that it holds just the name and permission, and
    // nothing of the password.
    QTest::newRow("account created") << Step(none) << Act([](Site& s) {
        UserAdmin u(s.t.db(), s.s, s.p);
        u.load();
        u.startNew();
        return u.save(QStringLiteral("clerk"), QStringLiteral("pw-123"), 1);
    }) << QList<Row>{{audit::AccountCreated, "", "", "", "clerk; User_Perm=1"}};
    QTest::newRow("account deleted") << Step(none) << Act([](Site& s) {
        UserAdmin u(s.t.db(), s.s, s.p);
        u.load();
        return u.remove();
    }) << QList<Row>{{audit::AccountDeleted, "", "", "admin; User_Perm=3", ""}};
    // The name stays admin and only the password is new, so one row is expected, and it names the
    // account alone. The new password contains "secret", so actions() would notice it in any
    // column.
    QTest::newRow("password changed") << Step(none) << Act([](Site& s) {
        UserAdmin u(s.t.db(), s.s, s.p);
        u.load();
        return u.move(UserAdmin::Move::Last, QStringLiteral("admin"), QStringLiteral("new-secret"));
    }) << QList<Row>{{audit::PasswordChanged, "", "", "", "admin"}};
    // Leaving the record with a new name and an empty password must record a rename only. The
    // empty password is not taken as a change.
    QTest::newRow("account renamed") << Step(none) << Act([](Site& s) {
        UserAdmin u(s.t.db(), s.s, s.p);
        u.load();
        return u.move(UserAdmin::Move::Last, QStringLiteral("boss"), QString());
    }) << QList<Row>{{audit::AccountRenamed, "", "", "admin", "boss"}};
    // Only the unit is altered. The stars cover the other settings, so the case does not depend on
    // the values the test database starts with.
    QTest::newRow("scale settings changed") << Step(none) << Act([](Site& s) {
        ScaleSettings ss(s.t.db(), s.s, s.p);
        ScaleSettingsText v = ss.load();
        v.unit = QStringLiteral("طن");
        return ss.save(v);
    }) << QList<Row>{{audit::ScaleSettingsChanged, "", "", "*Unit=*", "*Unit=طن;*"}};
    QTest::newRow("company names changed") << Step(none) << Act([](Site& s) {
        CompanyNames(s.t.db(), s.s).store({QStringLiteral("شركة جديدة"), QStringLiteral("قسم الموازين")});
        // store() gives no result to pass on. A failure leaves it as an exception, so this line is
        // reached only on success and the caller's flag stays false otherwise.
        return true;
    }) << QList<Row>{{audit::CompanyNamesChanged, "", "", "Com_Name=شركة الاختبار; Com_Name2=قسم الموازين",
                      "Com_Name=شركة جديدة; Com_Name2=قسم الموازين"}};
    // The password is handed over apart from the device, and the trail may only say "password
    // set". Its value is "secret", which actions() looks for in every row.
    QTest::newRow("devices changed") << Step(none) << Act([](Site& s) {
        devices::Device camera;
        camera.kind = devices::Kind::Camera;
        camera.name = QStringLiteral("كاميرا المدخل");
        camera.address = QStringLiteral("http://127.0.0.1:1/snapshot.jpg");
        camera.user = QStringLiteral("viewer");
        return devices::DeviceStore(s.t.db(), s.s, s.p).save(1, {camera}, {{0, QStringLiteral("secret")}});
    }) << QList<Row>{{audit::DevicesChanged, "", "", "",
                      "#1 camera \"كاميرا المدخل\" address=http://127.0.0.1:1/snapshot.jpg; user=viewer; options=; "
                      "enabled=1; password set"}};
    // Both rules start out off. An option appears in brackets after its rule, as in kg=250, and a
    // rule with none shows just on or off.
    QTest::newRow("review rules changed") << Step(none) << Act([](Site& s) {
        supervision::RuleSet rules;
        rules[supervision::Rule::Tare].enabled = true;
        rules[supervision::Rule::Tare].options = {{QStringLiteral("kg"), QStringLiteral("250")}};
        rules[supervision::Rule::LongPending].enabled = true;
        return supervision::RuleStore(s.t.db(), s.s, s.p).save(rules);
    }) << QList<Row>{{audit::ReviewRulesChanged, "", "", "tare: off; long_pending: off",
                      "tare: on (kg=250); long_pending: on"}};
    // The flag raised in setup is the first in an empty table, hence number 1 in decide() and in
    // the expected text. Raising it leaves no trail row: only the decision is expected.
    QTest::newRow("flag decided") << Step([](Site& s) {
        supervision::Flag f;
        f.rule = supervision::Rule::Tare;
        f.ticket = 5;
        f.carNo = QStringLiteral("C5");
        f.detail = QStringLiteral("تفصيل");
        supervision::FlagStore::raise(s.t.db(), s.s, f);
    }) << Act([](Site& s) {
        return supervision::FlagStore(s.t.db(), s.s, s.p).decide(1, true, QStringLiteral("راجعته"));
    }) << QList<Row>{{audit::FlagDecided, "5", "C5", "flag 1: tare; تفصيل", "approved: راجعته"}};
    // A rule's hit is written with the save it judges: its flag fails with it.
    QTest::newRow("completion flagged by a review rule")
        << Step([](Site& s) {
               supervision::RuleSet rules;
               rules[supervision::Rule::Tare].enabled = true;
               rules[supervision::Rule::LongPending].enabled = true;
               QVERIFY(supervision::RuleStore(s.t.db(), s.s, s.p).save(rules));
               // Saving the rules above writes to the trail itself. Those rows are cleared so that
               // only what the act writes is counted.
               s.t->execute(QStringLiteral("delete from auditlog"));
               // Three earlier tickets weigh 8000, and the act completes ticket 7 with 9000, 1000
               // away from them. By the site's clock ticket 7 is only seconds old.
               for (int id = 1; id <= 3; ++id) s.add(QStringLiteral("weight"), id, QStringLiteral("A1"), 8000);
               s.add(QStringLiteral("Tempweight"), 7, QStringLiteral("A1"), 30000);
           })
        << Act([](Site& s) {
               SecondWeighingEntry e;
               e.ticketId = 7;
               e.carNo = QStringLiteral("A1");
               e.carW2 = e.carCaptured = QStringLiteral("9000");
               e.carDate2 = e.makDate2 = kNow.date();
               e.carTime2 = e.makTime2 = kNow.time();
               const bool saved = Completion(s.t.db(), s.s, s.p, s.clock).save(e, true, nullptr);
               // A flag has no trail row, so the act checks for it itself: the case counts as done
               // only if the save went through and left exactly one flag on ticket 7.
               return saved && s.t->scalar(QStringLiteral("select count(*) from flags where ticket=7")).toInt() == 1;
           })
        << QList<Row>{};
}

void TestAudit::actions() {
    QFETCH(Step, setup);
    QFETCH(Act, act);
    QFETCH(QList<Row>, expected);
    Site s;
    setup(s);
    // A QVERIFY inside a setup lambda returns from the lambda only. This check stops the test
    // itself when setup has failed.
    if (QTest::currentTestFailed()) return;
    // Act_Time is checked against the real clock, not Site's fixed one. It is compared in whole
    // seconds, so a row written at 10:00:00.7 may read 10:00:00, and the second of margin keeps
    // that inside the window.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(act(s));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QList<QStringList> rows = s.auditRows();
    // The sizes must agree before the loop, which uses the same index for both lists.
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& r = rows[i];
        QCOMPARE(r[0], QStringLiteral("1"));
        QCOMPARE(r[1], QStringLiteral("admin"));
        // expected starts at the action, while a trail row starts with two user columns, hence the
        // shift by two: c=0 is the action in r[2] and c=4 the after value in r[6].
        for (int c = 0; c < 5; ++c) {
            const QString want = expected[i][c];
            const QString got = r[c + 2];
            if (want.contains(u'*')) {
                // The pattern must cover the whole value, so "*Unit=طن;*" needs its outer stars.
                // In this path-style conversion a star does not run across a slash, so a value
                // with slashes, such as the camera address, is written out in full. Question marks
                // and square brackets in such a text would act as wildcards too.
                const QRegularExpression re(QRegularExpression::anchoredPattern(
                    QRegularExpression::wildcardToRegularExpression(want, QRegularExpression::UnanchoredWildcardConversion)));
                QVERIFY2(re.match(got).hasMatch(), qPrintable(got + QStringLiteral(" ≠ ") + want));
            } else {
                QCOMPARE(got, want);
            }
        }
        const QDateTime at = QDateTime::fromString(r[7], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(at >= before && at <= after, qPrintable(r[7]));
        // The test passwords contain "secret", so this one search over all columns catches any of
        // them ending up in the trail.
        QVERIFY(!r.join(u' ').contains(QStringLiteral("secret")));
    }
}

// Makes each insert into auditlog fail and checks that the change it belongs to is undone. The
// trigger goes in after setup, because a setup may write trail rows of its own.
void TestAudit::failedAuditUndoesTheChange() {
    QFETCH(Step, setup);
    QFETCH(Act, act);
    QFETCH(QList<Row>, expected);
    Site s;
    setup(s);
    // Taken after setup, so it holds the state the act starts from.
    const QString unchanged = s.snapshot();
    s.t.addFailingTrigger(QStringLiteral("audit_full"), QStringLiteral("BEFORE INSERT"), QStringLiteral("auditlog"),
                          QStringLiteral("disk full"));
    // Stays false when the act throws a Failure, so a thrown and a returned refusal are judged
    // alike below.
    bool done = false;
    try {
        // The services say so and return false, or let the failure reach the form's guard.
        done = act(s);
    } catch (const Failure&) {
    }
    s.t.dropTrigger(QStringLiteral("audit_full"), QStringLiteral("auditlog"));
    QCOMPARE(s.auditRows().size(), 0);
    if (expected.isEmpty()) {
        // A change the trail does not record goes through whatever the trail's state.
        QVERIFY(done);
        // The act has to have changed something, otherwise its success would prove nothing.
        QVERIFY(s.snapshot() != unchanged);
        return;
    }
    QVERIFY(!done);
    QCOMPARE(s.snapshot(), unchanged);
}

// Each statement of each save's transaction made to fail in turn (its
// BEGIN, savepoints, their release and the COMMIT included): the operator is
// told once, nothing is left half-written or locked, and the station goes on
// saving. Reads before and after the save are not part of it.
void TestAudit::faultAtEachStatement() {
    // A dry run first counts the statements inside the act's transactions. The act is then
    // repeated that many times, each time with the next statement failing.
    QFETCH(Step, setup);
    QFETCH(Act, act);
    int total = 0;
    {
        Site dry;
        setup(dry);
        Database& db = dry.t.db();
        dry.t->setFaultHook([&](const QString& sql) {
            // At BEGIN the transaction is not open yet, so it is recognised by its text. Both
            // hooks must use this same condition, or the positions counted here would not match
            // those made to fail below.
            if (db.inTransaction() || sql.startsWith(QStringLiteral("BEGIN"))) ++total;
            return false;
        });
        QVERIFY(act(dry));
        dry.t->setFaultHook({});
    }
    // With a count of zero the loop below would not run and the test would pass without checking
    // anything.
    QVERIFY(total > 0);
    // The Site is kept from round to round while saves are refused, since a refusal must leave it
    // as it was. After a save that went through, it is rebuilt, because the act would not start
    // from the same state again.
    std::unique_ptr<Site> s;
    int refused = 0;
    for (int at = 0; at < total; ++at) {
        if (!s) {
            s = std::make_unique<Site>();
            setup(*s);
        }
        // Taken anew each round, because the extra save at the end of a refused round adds a
        // ticket. It leaves nothing out, so the trail is compared as well.
        const QString before = s->t.snapshot();
        // Forgets the messages of earlier rounds, so that told counts this round's alone.
        s->p.clear();
        int seen = 0;
        QString failed;
        Database& db = s->t.db();
        s->t->setFaultHook([&](const QString& sql) {
            if (!db.inTransaction() && !sql.startsWith(QStringLiteral("BEGIN"))) return false;
            // Exactly one statement fails: at=2 lets two through and stops the third. Later ones
            // run again, including those that undo the transaction.
            if (seen++ != at) return false;
            failed = sql;
            return true;
        });
        bool done = false;
        int told = 0;
        try {
            done = act(*s);
        } catch (const Failure&) {
            ++told;  // the form's guard shows it
        }
        // The hook refers to variables of this round and would go on counting, so it is removed
        // before the checks issue statements of their own.
        s->t->setFaultHook({});
        const QString where = QStringLiteral("statement %1 of %2: %3").arg(at + 1).arg(total).arg(failed.left(120));
        // The operator can learn of a failure from an exception that reaches the form or from a
        // critical message. Both are counted, and a refusal must add up to exactly one.
        for (const auto& shown : s->p.shown())
            if (shown.icon == Prompter::Icon::Critical) ++told;
        // Asks the Database object and the engine separately, because one could believe the
        // transaction is over while the other still holds it open.
        QVERIFY2(!s->t->inTransaction(), qPrintable(where));
        QVERIFY2(!s->t->engineInTransaction(), qPrintable(where));
        // Another station gets the write lock at once and sees what this one does.
        std::unique_ptr<Database> other = s->t.openAnother();
        // The update changes no value but still has to write, so it cannot go through if the first
        // connection has kept its lock.
        other->transaction([&] {
            other->lock(Database::Lock::Numbering);
            other->execute(QStringLiteral("update setting set Com_Name=Com_Name"));
        });
        if (done) {
            // A step whose failure is expected and handled (a view not there
            // to drop): the save went through whole; start again afresh.
            QVERIFY2(told == 0, qPrintable(where));
            QVERIFY2(s->t.snapshot() != before, qPrintable(where));
            s.reset();
            continue;
        }
        ++refused;
        QVERIFY2(told == 1, qPrintable(where + QStringLiteral(" told %1 times").arg(told)));
        QVERIFY2(s->t.snapshot() == before, qPrintable(where));
        // The next save is durable, as the other station sees it.
        const QString next = QStringLiteral("N%1").arg(at);
        QVERIFY2(FirstWeighing(s->t.db(), s->s, s->p)
                     .SaveFirstWeighing(truck(next, QStringLiteral("12000"), QStringLiteral("12000"))),
                 qPrintable(where));
        // Read through the second connection, which sees only what has been committed.
        QCOMPARE(other->scalar(QStringLiteral("select count(*) from Tempweight where Car_No=?"), {next}).toInt(), 1);
    }
    // At least one round must have been refused, otherwise the checks on refusals were never
    // reached.
    QVERIFY(refused > 0);
}

// Stores the names the test database already has and saves the scale settings just as loaded. A
// save without a difference must leave no row.
void TestAudit::nothingChangedWritesNothing() {
    Site s;
    CompanyNames(s.t.db(), s.s).store({QStringLiteral("شركة الاختبار"), QStringLiteral("قسم الموازين")});
    ScaleSettings ss(s.t.db(), s.s, s.p);
    ScaleSettingsText v = ss.load();
    QVERIFY(ss.save(v));
    QCOMPARE(s.auditRows().size(), 0);
}

void TestAudit::auditOutsideTransactionRefused() {
    Site s;
    // A row written on its own could not be undone together with the change it describes, so
    // writeAudit() must throw unless a transaction is open.
    QVERIFY_THROWS_EXCEPTION(DbError, writeAudit(s.t.db(), s.s, {audit::TicketVoided, 1, QStringLiteral("A"), {}, {}}));
    QCOMPARE(s.auditRows().size(), 0);
}

void TestAudit::olderDatabaseGetsTheTable() {
    Site s;
    s.t->execute(QStringLiteral("DROP TABLE auditlog"));
    QVERIFY(!s.t->hasTable(QStringLiteral("auditlog")));
    ensureAuditLog(s.t.db());
    ensureAuditLog(s.t.db());  // once only
    QVERIFY(s.t->hasTable(QStringLiteral("auditlog")));
    // Writing a row shows that the rebuilt table has the columns writeAudit() needs, not merely
    // the right name.
    s.t->transaction([&] { writeAudit(s.t.db(), s.s, {audit::TicketVoided, 3, QStringLiteral("A"), {}, {}}); });
    QCOMPARE(s.auditRows().size(), 1);

    // A trail made before the ticket index gets it too: a ticket's print
    // finds its own rows by a search, not a pass over one action's rows.
    s.t->execute(QStringLiteral("DROP INDEX auditlog_ticket"));
    ensureAuditLog(s.t.db());
    if (s.t->engine() == Database::Engine::Sqlite) {
        // SQLite gives the readable step of a query plan in column 3, and it names the index used.
        // On the other engine the test checks only that the index exists.
        QSqlQuery plan = s.t->query(QStringLiteral("EXPLAIN QUERY PLAN select 1 from auditlog where Action=? and Ticket_No=?"),
                                    {audit::FixedUsed, 3});
        QVERIFY(plan.next());
        QVERIFY2(plan.value(3).toString().contains(QStringLiteral("auditlog_ticket")), qPrintable(plan.value(3).toString()));
    } else {
        QCOMPARE(s.t->scalar(QStringLiteral("select count(*) from pg_indexes where indexname='auditlog_ticket'")).toInt(), 1);
    }
}

// The filter's fields are from, to, action and car. Both ends of the period count: hours 10 to 70
// give 61 rows, which also crosses a page border. The car " A " has to match "A", so the spaces
// around it must be ignored.
void TestAudit::paging_data() {
    QTest::addColumn<AuditFilter>("filter");
    QTest::addColumn<QList<int>>("ids");
    const QDateTime t0(QDate(2026, 12, 1), QTime(0, 0));
    QTest::newRow("everything") << AuditFilter{} << expectedIds([](int) { return true; });
    QTest::newRow("period") << AuditFilter{t0.addSecs(3600 * 10), t0.addSecs(3600 * 70), {}, {}}
                            << expectedIds([](int i) { return i >= 10 && i <= 70; });
    QTest::newRow("action") << AuditFilter{{}, {}, audit::WeighingReused, {}} << expectedIds([](int i) { return i % 2 == 0; });
    QTest::newRow("car") << AuditFilter{{}, {}, {}, QStringLiteral(" A ")} << expectedIds([](int i) { return i % 3 == 0; });
    QTest::newRow("all three") << AuditFilter{t0.addSecs(3600 * 20), t0.addSecs(3600 * 100), audit::TicketVoided,
                                              QStringLiteral("A")}
                               << expectedIds([](int i) { return i >= 20 && i <= 100 && i % 2 && i % 3 == 0; });
    QTest::newRow("nothing") << AuditFilter{{}, {}, {}, QStringLiteral("Z")} << QList<int>{};
}

void TestAudit::paging() {
    QFETCH(AuditFilter, filter);
    QFETCH(QList<int>, ids);
    Site s;
    fill(s);
    AuditBrowser b(s.t.db());
    QList<int> seen;
    std::optional<qint64> below;
    // Ten pages are more than any case needs. The limit ends the loop should the pages stop moving
    // forward.
    for (int pages = 0; pages < 10; ++pages) {
        const QVector<AuditRow> page = b.page(filter, below, 50);
        QVERIFY(page.size() <= 50);
        for (const AuditRow& r : page) seen << int(r.id);
        // A short page is the last one. Going on only after a full page also means that
        // page.last() below has a row to return.
        if (page.size() < 50) break;
        // The next page starts under the last ID seen, which is itself left out. For all 130 rows
        // the pages run 130 to 81, 80 to 31 and 30 to 1.
        below = page.last().id;
    }
    QCOMPARE(seen, ids);
    if (!ids.isEmpty()) {
        // Checks one row's fields against the formula in fill(): ID 130 has ticket 130 and the
        // time 2026-12-06 10:00:00.
        const AuditRow first = b.page(filter, std::nullopt, 1).value(0);
        QCOMPARE(first.ticketNo, QString::number(ids.first()));
        QCOMPARE(first.time, QDateTime(QDate(2026, 12, 1), QTime(0, 0)).addSecs(3600LL * ids.first())
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(first.userName, QStringLiteral("admin"));
    }
}

void TestAudit::csvExport() {
    Site s;
    fill(s, 1205);
    AuditBrowser b(s.t.db());
    const QString path = QDir(s.t.dir()).filePath(QStringLiteral("audit.csv"));
    int n = 0;
    QCOMPARE(b.exportCsv(AuditFilter{{}, {}, audit::TicketVoided, {}}, path, &n), QString());
    // Of the IDs 1 to 1205 the odd ones are voided, which makes 603. With the header line the file
    // has 604 lines.
    QCOMPARE(n, 603);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // The file begins with the UTF-8 byte order mark. Its three bytes are skipped before the text
    // is split into lines.
    QVERIFY(all.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(all.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 604);
    QCOMPARE(lines[0], AuditBrowser::csvHeader().join(u','));
    QVERIFY2(lines[1].startsWith(QStringLiteral("1205,")), qPrintable(lines[1]));
    // Quotes inside a field are doubled and the field is quoted for its comma. The apostrophe
    // before =1+1205 keeps a spreadsheet from taking the text as a formula. 1205 is not a multiple
    // of 3, so the car is B.
    QVERIFY2(lines[1].endsWith(QStringLiteral(",1205,B,\"a, \"\"b\"\"\",'=1+1205")), qPrintable(lines[1]));
    QVERIFY(lines.last().startsWith(QStringLiteral("1,")));
    // A folder that cannot be written: a message, no file.
    QVERIFY(!b.exportCsv({}, QDir(s.t.dir()).filePath(QStringLiteral("no/such/dir/a.csv"))).isEmpty());
}

void TestAudit::windowPages() {
    Site s;
    fill(s);
    ScreenContext ctx{s.t.db(), s.s, s.p};
    FrmAuditLog w(ctx);
    w.load();
    // The period is set wider than the rows from fill(), which run from 1 to 6 December, so the
    // first search finds all 130.
    w.dtFrom->setDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
    w.dtTo->setDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    w.cmdSearch->click();
    QCOMPARE(w.grdAudit->rowCount(), 50);
    QCOMPARE(w.grdAudit->item(0, 0)->text(), QStringLiteral("130"));
    QVERIFY(!w.cmdNewer->isEnabled());
    // From 130 two steps back lead past 80 to 30, where the last 30 rows leave nothing older. One
    // step forward returns to the page that starts at 80.
    w.cmdOlder->click();
    w.cmdOlder->click();
    QCOMPARE(w.grdAudit->rowCount(), 30);
    QCOMPARE(w.grdAudit->item(0, 0)->text(), QStringLiteral("30"));
    QVERIFY(!w.cmdOlder->isEnabled());
    w.cmdNewer->click();
    QCOMPARE(w.grdAudit->item(0, 0)->text(), QStringLiteral("80"));
    w.txtCarNo->setText(QStringLiteral("A"));
    w.cboAction->setCurrentIndex(w.cboAction->findData(audit::WeighingReused));
    w.cmdSearch->click();
    // Reused rows have even IDs and car A has multiples of 3, so the multiples of 6 remain: 21 of
    // them up to 130, with 126 on top. The new search also starts again at the newest page.
    QCOMPARE(w.grdAudit->rowCount(), 21);
    QCOMPARE(w.grdAudit->item(0, 4)->text(), audit::WeighingReused);
    QCOMPARE(w.grdAudit->item(0, 0)->text(), QStringLiteral("126"));
    // Period boxes read left to right, date first.
    QCOMPARE(w.dtFrom->text(), QStringLiteral("2026-11-30 00:00"));
    const QString path = QDir(s.t.dir()).filePath(QStringLiteral("w.csv"));
    s.p.allowAny();
    w.exportTo(path);
    QVERIFY(QFile::exists(path));
    // The message gives the number of exported rows, 21, the same as the filtered search above
    // found.
    QCOMPARE(s.p.shown().last().text, QStringLiteral("تم تصدير 21 عملية الى الملف"));
}

// The window test needs the application object that this main() creates. The moc include after it
// is there because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAudit)
#include "test_audit.moc"
