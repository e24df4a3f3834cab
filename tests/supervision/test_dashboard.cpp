// The dashboard's figures over a generated fortnight of tickets, each figure
// counted again here from the generated rows; the reads go by the completion
// time's index; the form at level 3, its picture and its PDF.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "screens.h"
#include "shell/frmmain.h"
#include "shell/screencontext.h"
#include "supervision/dashboard.h"
#include "supervision/flags.h"
#include "supervision/frmdashboard.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/shared/weighingdata.h"

#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace wb;
using namespace wb::supervision;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Thursday afternoon; the week begins on Saturday 12 December.
const QDateTime kNow(QDate(2026, 12, 17), QTime(15, 0));

// Filled by position in generated(), so the order of the fields matters; a new one belongs at the
// end with a default value.
struct Ticket {
    int id;
    QDateTime in, out;  // first and second weighing
    QString cargo, customer;
    double total;       // kg
    int firstUser, secondUser;
    // 0 is a kept ticket and anything else a voided one; the rows use both 1 and 2, so a test for
    // 1 alone would count too many.
    int del;
    bool noFirstDate = false;
    bool fromFixed = false;  // its first weight a stored fixed weight
};

QDateTime at(int day, int h, int m, int s = 0) { return QDateTime(QDate(2026, 12, day), QTime(h, m, s)); }

// Gives the same sixty tickets, numbered from 1, on each call. fill() stores them and
// figuresEqualTheCount() counts them again, so both work on the same rows without sharing state.
// Around the ordinary tickets stand some on the exact edges of the day and the week.
QList<Ticket> generated() {
    const QStringList cargos{QStringLiteral("رمل"), QStringLiteral("زلط"), QStringLiteral("أسمنت"), QStringLiteral("حديد")};
    const QStringList customers{QStringLiteral("شركة النيل"), QStringLiteral("مؤسسة الأمل"), QStringLiteral("مصنع الدلتا")};
    QList<Ticket> out;
    int id = 1;
    // Derives a whole ticket from its completion time and i. For i = 9 the first weighing is 20 +
    // 63 % 45 = 38 minutes earlier, the cargo is empty, the total is 12250 kg, and users 1 and 2
    // do the two weighings.
    const auto make = [&](const QDateTime& done, int i) {
        Ticket t{id++, done.addSecs(-60 * (20 + (i * 7) % 45)), done, i % 9 == 0 ? QString() : cargos[i % 4],
                 customers[i % 3], 10000.0 + i * 250, 1 + i % 3, 1 + (i + 1) % 3, 0};
        return t;
    };
    // Today: thirty from 06:00, every 17 minutes; three voided, one without its first date.
    for (int i = 0; i < 30; ++i) {
        // The last one, i = 29, is done at 14:13:13, still before kNow. The 13 seconds make sure
        // that completion times are not whole minutes.
        Ticket t = make(at(17, 6, 0).addSecs(i * 17 * 60 + 13), i);
        // Voids i = 3, 13 and 23.
        t.del = i % 10 == 3 ? 1 : 0;
        // Still a vehicle of today with its tonnage, but without a first time there is no stay to
        // work out.
        t.noFirstDate = i == 29;
        out << t;
    }
    // Its first weighing was at 23:10 the evening before, so its stay crosses midnight. It belongs
    // to the day on which it was completed.
    out << make(at(17, 0, 0), 30);  // on the stroke of midnight: today's
    {
        // The stored weight dates from 40 days ago. Taken as a stay on site, that one ticket would
        // swamp the average of the others, which lie between 20 and 64 minutes.
        Ticket t = make(at(17, 12, 5), 59);
        t.in = at(17, 12, 5).addDays(-40);
        t.fromFixed = true;
        out << t;
    }
    for (int i = 0; i < 12; ++i) {  // yesterday, one voided
        Ticket t = make(at(16, 8, 0).addSecs(i * 50 * 60), 31 + i);
        t.del = i == 5 ? 2 : 0;
        out << t;
    }
    for (int i = 0; i < 5; ++i) out << make(at(14, 9 + i, 30), 43 + i);  // Monday
    // The start of the week is inclusive: this ticket counts, and the next one, a second earlier,
    // does not.
    out << make(at(12, 0, 0), 48);                                       // the week's first second
    out << make(at(11, 23, 59, 59), 49);                                 // the week before
    for (int i = 0; i < 8; ++i) out << make(at(11, 7 + i, 10), 50 + i);
    // The end of the day is exclusive, so a ticket stamped exactly at the next midnight stays out.
    out << make(at(18, 0, 0), 58);  // tomorrow (another station's clock): not yet
    return out;
}

struct Pending {
    int id;
    QString carNo;
    QDateTime in;
};

// Deliberately not in order of waiting: 202 has waited longest but stands second, so reading by ID
// would give the wrong order.
const QList<Pending> kPending{{201, QStringLiteral("ق ر 1"), at(17, 13, 30)},
                              {202, QStringLiteral("س ص 22"), at(16, 22, 15)},
                              {203, QStringLiteral("م ن 333"), at(17, 14, 5)}};

// Cuts the seconds off, because the stay on site is worked out from times kept to the minute.
QDateTime minute(const QDateTime& t) { return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())); }

// Writes the generated tickets, the waiting vehicles, the audit entry, two users and three flags
// into the test database. The figures expected in the tests below rest on these rows.
void fill(TestDb& t) {
    const QLocale locale;
    for (const Ticket& k : generated())
        t.addWeighing(QStringLiteral("weight"), k.id,
                      {{QStringLiteral("Cargo"), k.cargo},
                       {QStringLiteral("Cust_Name"), k.customer},
                       {QStringLiteral("Car_No"), QStringLiteral("ط %1").arg(k.id)},
                       {QStringLiteral("Car_Date1"), k.noFirstDate ? QVariant() : QVariant(k.in.date())},
                       {QStringLiteral("Car_Time1"), k.noFirstDate ? QString() : carTimeText(k.in.time(), locale)},
                       {QStringLiteral("Car_Date2"), k.out.date()},
                       {QStringLiteral("Car_Time2"), carTimeText(k.out.time(), locale)},
                       {QStringLiteral("Total"), k.total},
                       {QStringLiteral("FIRST_USER"), k.firstUser},
                       {QStringLiteral("SECOND_USER"), k.secondUser},
                       {QStringLiteral("del"), k.del},
                       {QStringLiteral("WNow"), k.out}});
    // Weighed in before the station kept a record: the row's own date and time say when.
    for (const Pending& p : kPending)
        t->execute(QStringLiteral("insert into Tempweight (ID, Car_No, Car_Date1, Car_Time1, FIRST_USER) values (?, ?, ?, ?, 2)"),
                   {p.id, p.carNo, p.in.date(), carTimeText(p.in.time(), locale)});
    // This entry is what tells the dashboard that ticket 32 took a stored weight; the row written
    // to weight above does not say so.
    for (const Ticket& k : generated())
        if (k.fromFixed)
            t->execute(QStringLiteral("insert into auditlog (Act_Time, User_ID, Action, Ticket_No) values (?, 1, ?, ?)"),
                       {k.out, audit::FixedUsed, k.id});
    // The database starts with admin as user 1, so these two get 2 and 3, the numbers the tickets
    // already use. Adding another user before them would shift the operator counts.
    t->execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values ('سعيد', 'x', 1)"));
    t->execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values ('منى', 'x', 2)"));
    AppSession s;
    s.CurUserID = QStringLiteral("1");
    for (int i = 0; i < 3; ++i) {
        Flag f;
        f.rule = Rule::Tare;
        f.ticket = i + 1;
        f.carNo = QStringLiteral("ط %1").arg(i + 1);
        f.detail = QStringLiteral("فرق في الوزن الفارغ");
        FlagStore::raise(t.db(), s, f);
    }
    // Takes one of the three flags out of the open ones, which leaves the two the tests expect.
    t->execute(QStringLiteral("update flags set status=2 where ticket=2"));
}

// Looks the number up by name; a name not found gives 0, which belongs to none of the operators.
qint64 userId(TestDb& t, const QString& name) {
    return t->scalar(QStringLiteral("select ID from users where User_Name=?"), {name}).toLongLong();
}

}  // namespace

// Each test that needs rows fills a database of its own, so renaming a table or raising flags in
// one does not reach the others.
class TestDashboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void figuresEqualTheCount();
    void weekStart_data();
    void weekStart();
    void readsThroughTheIndex();
    void formAtLevelThree();
    void exportsPictureAndPdf();
    void failedRefreshIsOneLine();
};

// Sends Qt's standard folders to test locations, so nothing is read from or written to the
// settings and data of the person running the tests.
void TestDashboard::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

// Reads the figures once and compares them with a second count made in plain C++ from the same
// rows. A few totals are also given as literal numbers, so a mistake made alike in both counts
// would still show.
void TestDashboard::figuresEqualTheCount() {
    TestDb t;
    fill(t);
    AppSession s;
    ScriptedPrompter p;
    // With the time fixed at Thursday 15:00, the day, the week and the waiting times do not depend
    // on when the test runs.
    FixedClock clock(kNow);
    DashboardFigures f(t.db(), s, p, clock);
    // Set by hand, because the first day of the week differs between countries.
    f.setFirstDayOfWeek(Qt::Saturday);
    const DashboardData d = f.read();

    // Counted again from the generated rows.
    const QDateTime dayStart(kNow.date(), QTime(0, 0)), weekFrom(QDate(2026, 12, 12), QTime(0, 0)),
        end(kNow.date().addDays(1), QTime(0, 0));
    QVector<int> today(24, 0), week(24, 0);
    QMap<QString, double> cargoToday, custWeek;
    QMap<QString, int> cargoTodayN;
    double todayT = 0, weekT = 0;
    qint64 onSite = 0;
    int onSiteN = 0;
    QMap<int, QPair<int, int>> ops;
    for (const Ticket& k : generated()) {
        // Leaves out voided tickets and those outside the week. The start is included and the end
        // is not.
        if (k.del || k.out < weekFrom || k.out >= end) continue;
        ++week[k.out.time().hour()];
        weekT += k.total / 1000;
        custWeek[k.customer] += k.total / 1000;
        // What stands above counts for the week, what follows for today alone, so a ticket of
        // today goes into both.
        if (k.out < dayStart) continue;
        ++today[k.out.time().hour()];
        todayT += k.total / 1000;
        // Tickets without a cargo are gathered under one name, the words for "not specified".
        const QString cargo = k.cargo.isEmpty() ? QStringLiteral("غير محدد") : k.cargo;
        cargoToday[cargo] += k.total / 1000;
        ++cargoTodayN[cargo];
        // A ticket counts once for the user of the first weighing and once for the user of the
        // second, who are different people in these rows.
        ++ops[k.firstUser].first;
        ++ops[k.secondUser].second;
        if (!k.noFirstDate && !k.fromFixed) {
            onSite += minute(k.in).secsTo(minute(k.out));
            ++onSiteN;
        }
    }
    // The fixture's own shape, by hand: 27 of today's 30 kept, the midnight
    // one and the one from a fixed weight; 11 of yesterday's 12, Monday's 5
    // and the week's first second.
    QCOMPARE(d.todayVehicles, 29);
    QCOMPARE(d.weekVehicles, 29 + 11 + 5 + 1);
    QCOMPARE(d.weekStart, QDate(2026, 12, 12));
    // Saturday the 12th to Thursday the 17th, both included.
    QCOMPARE(d.weekDays, 6);
    QCOMPARE(d.todayPerHour, today);
    QCOMPARE(d.weekPerHour, week);
    QCOMPARE(d.todayPerHour[0], 1);
    // The ticket from today's midnight and the one from the week's first second both fall in hour
    // 0.
    QCOMPARE(d.weekPerHour[0], 2);
    // The tonnages may be added up in another order, and sums of doubles can then differ in the
    // last digits, so they are compared with a small tolerance.
    QVERIFY(qAbs(d.todayTonnes - todayT) < 1e-9);
    QVERIFY(qAbs(d.weekTonnes - weekT) < 1e-9);

    QCOMPARE(d.cargoToday.size(), cargoToday.size());
    for (int i = 0; i < d.cargoToday.size(); ++i) {
        const Tonnage& r = d.cargoToday[i];
        QVERIFY2(qAbs(r.tonnes - cargoToday.value(r.name)) < 1e-9, qPrintable(r.name));
        QCOMPARE(r.vehicles, cargoTodayN.value(r.name));
        // Largest tonnage first; equal ones may stand in either order.
        if (i) QVERIFY(d.cargoToday[i - 1].tonnes >= r.tonnes);
    }
    // Makes sure the rows really include a ticket without a cargo, or the naming above would go
    // untested.
    QVERIFY(cargoToday.contains(QStringLiteral("غير محدد")));
    QCOMPARE(d.customerWeek.size(), custWeek.size());
    for (const Tonnage& r : d.customerWeek) QVERIFY(qAbs(r.tonnes - custWeek.value(r.name)) < 1e-9);

    QCOMPARE(d.onSiteVehicles, onSiteN);
    // Today's 29 less the ticket without a first date and the one from a fixed weight.
    QCOMPARE(d.onSiteVehicles, 27);
    // Whole seconds, with the fraction cut off by the integer division. The count was just shown
    // to be 27, so it cannot divide by zero.
    QCOMPARE(d.averageOnSiteSecs, onSite / onSiteN);

    QCOMPARE(d.operators.size(), ops.size());
    const QMap<qint64, QString> names{{1, QStringLiteral("admin")}, {userId(t, QStringLiteral("سعيد")), QStringLiteral("سعيد")},
                                      {userId(t, QStringLiteral("منى")), QStringLiteral("منى")}};
    for (const OperatorCount& o : d.operators) {
        QCOMPARE(o.name, names.value(o.userId));
        QCOMPARE(o.firsts, ops.value(int(o.userId)).first);
        QCOMPARE(o.seconds, ops.value(int(o.userId)).second);
    }

    // Longest wait first: 202 since 22:15 yesterday, 201 since 13:30, 203 since 14:05.
    QCOMPARE(d.pending.size(), 3);
    QCOMPARE(d.pending[0].ticket, 202);
    QCOMPARE(d.pending[0].waitSecs, qint64(16 * 3600 + 45 * 60));
    QCOMPARE(d.pending[1].ticket, 201);
    QCOMPARE(d.pending[1].waitSecs, qint64(90 * 60));
    QCOMPARE(d.pending[2].ticket, 203);
    QCOMPARE(d.pending[2].waitSecs, qint64(55 * 60));
    QCOMPARE(d.pending[0].carNo, QStringLiteral("س ص 22"));
    QCOMPARE(durationText(d.pending[0].waitSecs), QStringLiteral("16 ساعة 45 دقيقة"));

    // Three were raised and one was given status 2.
    QCOMPARE(d.openFlags, qint64(2));
}

// The start is the latest first day of the week that is not after the given day. Thursday the 17th
// in a Saturday week goes back (4 - 6 + 7) % 7 = 5 days, to the 12th.
void TestDashboard::weekStart_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("start");
    QTest::newRow("Saturday week, Thursday") << int(Qt::Saturday) << QDate(2026, 12, 17) << QDate(2026, 12, 12);
    // A day that opens the week is its own start and must not go back seven days.
    QTest::newRow("Saturday week, Saturday") << int(Qt::Saturday) << QDate(2026, 12, 12) << QDate(2026, 12, 12);
    QTest::newRow("Saturday week, Friday") << int(Qt::Saturday) << QDate(2026, 12, 18) << QDate(2026, 12, 12);
    // The last day of a Monday week goes back six days, to the 14th.
    QTest::newRow("Monday week, Sunday") << int(Qt::Monday) << QDate(2026, 12, 20) << QDate(2026, 12, 14);
    QTest::newRow("Sunday week, Sunday") << int(Qt::Sunday) << QDate(2026, 12, 20) << QDate(2026, 12, 20);
}

void TestDashboard::weekStart() {
    QFETCH(int, first);
    QFETCH(QDate, day);
    QFETCH(QDate, start);
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    FixedClock clock(kNow);
    DashboardFigures f(t.db(), s, p, clock);
    f.setFirstDayOfWeek(Qt::DayOfWeek(first));
    QCOMPARE(f.weekStart(day), start);
}

// Asks SQLite how it would carry out the dashboard's statements. A changed condition that no
// longer fits the index would still give correct figures, only more slowly as the table grows, so
// the figures alone would not show it.
void TestDashboard::readsThroughTheIndex() {
    // The wording of the plan belongs to SQLite; a server describes its plans differently.
    if (TestDb::onServer()) QSKIP("the plan is checked on SQLite");
    TestDb t;
    fill(t);
    const QStringList sql = DashboardFigures::statements();
    // Has to hold before sql[0] and sql[1] are used below.
    QCOMPARE(sql.size(), 2);
    const struct {
        QString statement;
        QVariantList params;
        // The text the plan must contain. It names the index and both limits of the range, so an
        // index used for one limit alone does not pass.
        QString search;
    } cases[] = {{sql[0], {QDateTime(QDate(2026, 12, 12), QTime(0, 0)), kNow}, QStringLiteral("USING INDEX weight_wnow (WNow>? AND WNow<?)")},
                 {sql[1], {1, 40}, QStringLiteral("USING COVERING INDEX auditlog_ticket (Ticket_No>? AND Ticket_No<?)")}};
    for (const auto& c : cases) {
        // With this prefix SQLite describes the plan and does not run the statement. The
        // description is in the fourth column, value(3).
        QSqlQuery q = t->query(QStringLiteral("explain query plan ") + c.statement, c.params);
        QStringList plan;
        while (q.next()) plan << q.value(3).toString();
        const QString text = plan.join(u'\n');
        QVERIFY2(text.contains(c.search), qPrintable(text));
        // SCAN in a plan means that a whole table or index is read from end to end; a lookup by
        // range says SEARCH.
        QVERIFY2(!text.contains(QStringLiteral("SCAN")), qPrintable(text));
    }
}

// Opens the dashboard through the main window's menu entry, once as a user of level 3 and once at
// level 2, where it must be refused.
void TestDashboard::formAtLevelThree() {
    TestDb t;
    fill(t);
    for (const char* level : {"3", "2"}) {
        AppSession s;
        s.CurUserPerm = QString::fromLatin1(level);
        ScriptedPrompter p;
        FrmMain w(t.db(), s, p);
        w.load();
        registerScreens(w, ScreenContext{t.db(), s, p});
        QVERIFY(w.entry(QStringLiteral("MDashboard")));
        QCOMPARE(w.entry(QStringLiteral("MDashboard"))->text(), QStringLiteral("لوحة المتابعة"));
        const bool allowed = s.CurUserPerm == QStringLiteral("3");
        QCOMPARE(w.entry(QStringLiteral("MDashboard"))->isEnabled(), allowed);
        // The entry is disabled at level 2, yet open() is called directly, so the refusal has to
        // come from open() itself and not just from the greyed entry.
        if (!allowed) p.expect(QStringLiteral("ليست لديك صلاحية لهذا الامر"));
        w.open(QStringLiteral("MDashboard"));
        QCOMPARE(p.problems(), QString());
        auto* d = static_cast<QObject&>(w).findChild<FrmDashboard*>(QStringLiteral("FrmDashboard"));
        QCOMPARE(d != nullptr, allowed);
        // The rest looks inside the form, which does not exist at level 2.
        if (!d) continue;
        QVERIFY(d->isVisible());
        QVERIFY(d->tmrRefresh->isActive());
        QCOMPARE(d->tmrRefresh->interval(), FrmDashboard::kRefreshMs);
        // Opened again, the same window comes to the front.
        w.open(QStringLiteral("MDashboard"));
        QCOMPARE(static_cast<QObject&>(w).findChildren<FrmDashboard*>().size(), 1);
        // Every control is named for tests and for assistive technology.
        for (QWidget* c : d->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QPushButton*>(c) || qobject_cast<QTableWidget*>(c) ||
                                 qobject_cast<QChartView*>(c) || qobject_cast<QComboBox*>(c);
            // Passes over containers and the helper widgets Qt creates inside tables and charts.
            // Labels need an object name, and controls an accessible name as well.
            if (!control && !qobject_cast<QLabel*>(c)) continue;
            QVERIFY2(!c->objectName().isEmpty(), c->metaObject()->className());
            if (control) QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
        }
        for (QLabel* l : {d->lblTodayVehicles, d->lblTodayTonnes, d->lblWeekVehicles, d->lblWeekTonnes, d->lblPending,
                          d->lblOnSite, d->lblOpenFlags})
            QVERIFY2(!l->accessibleName().isEmpty(), qPrintable(l->objectName()));
        d->close();
    }
}

// Loads the form with the fixed clock, checks what it shows, and then reads both exported files
// back with other tools to see that the dashboard is really in them.
void TestDashboard::exportsPictureAndPdf() {
    TestDb t;
    fill(t);
    AppSession s;
    s.CurUserPerm = QStringLiteral("3");
    ScriptedPrompter p;
    FixedClock clock(kNow);
    // Declared after the clock whose address it is given, so it is destroyed first and does not
    // outlive it.
    FrmDashboard d(ScreenContext{t.db(), s, p}, nullptr, &clock);
    d.figures().setFirstDayOfWeek(Qt::Saturday);
    d.load();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.shown().todayVehicles, 29);
    // The label may have a caption before the number, so the end of the text is compared.
    QVERIFY(d.lblTodayVehicles->text().endsWith(QStringLiteral("29")));
    QVERIFY(d.lblOpenFlags->text().endsWith(QStringLiteral("2")));
    QVERIFY(d.lblPending->text().contains(QStringLiteral("16 ساعة 45 دقيقة")));
    QCOMPARE(d.grdPending->rowCount(), 3);
    QCOMPARE(d.grdPending->item(0, 0)->text(), QStringLiteral("202"));
    QCOMPARE(d.grdOperators->rowCount(), 3);
    QVERIFY(d.lblError->isHidden());

    const QString png = QDir(t.dir()).filePath(QStringLiteral("dashboard.png"));
    d.exportPng(png);
    QVERIFY(QFileInfo(png).size() > 0);
    QImage img(png);
    QVERIFY(!img.isNull());
    // The picture may be wider than the form, as on a screen with more than one device pixel per
    // point, but not narrower.
    QVERIFY(img.width() >= d.width());

    const QString pdf = QDir(t.dir()).filePath(QStringLiteral("dashboard.pdf"));
    d.exportPdf(pdf);
    QVERIFY(QFileInfo(pdf).size() > 0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    // The line end in the pattern rules out page counts that merely begin with 1, such as 12.
    QVERIFY2(meta.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(meta));
    // The page drawn back: landscape, and the dashboard on it (many colours, little blank).
    const QString base = QDir(t.dir()).filePath(QStringLiteral("page"));
    // At 40 dpi the page stays small enough to go through pixel by pixel. With -singlefile the
    // tool writes base.png without a page number, the name opened next.
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                                           QStringLiteral("-singlefile"), pdf, base}),
             0);
    const QImage page(base + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    QVERIFY(page.width() > page.height());
    int inked = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            colours.insert(c);
            // Counts the darker pixels, those with a grey value below 200 of 255.
            if (qGray(c) < 200) ++inked;
        }
    QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
    // More than a fiftieth of the page has to be dark. An A4 page at this resolution has about 468
    // by 331 pixels, which asks for some 3100 of them, so an almost blank page fails.
    QVERIFY2(inked > page.width() * page.height() / 50, qPrintable(QString::number(inked)));
    QCOMPARE(p.problems(), QString());
}

// The dashboard refreshes itself on a timer, so a lasting fault would open one message box after
// another. It must show in the form's own error line instead, and the line must go away once
// reading works again.
void TestDashboard::failedRefreshIsOneLine() {
    TestDb t;
    fill(t);
    AppSession s;
    ScriptedPrompter p;  // fails on any message box
    FixedClock clock(kNow);
    FrmDashboard d(ScreenContext{t.db(), s, p}, nullptr, &clock);
    d.load();
    QCOMPARE(d.shown().todayVehicles, 29);
    // Makes the read of the waiting vehicles fail while the other tables stay in place.
    t->execute(QStringLiteral("alter table Tempweight rename to Tempweight_gone"));
    for (int i = 0; i < 3; ++i) d.refresh();
    QVERIFY(!d.lblError->isHidden());
    QVERIFY(d.lblError->text().startsWith(QStringLiteral("تعذر تحديث اللوحة")));
    // A failed read must not replace the shown figures with zeros or with half of a new set.
    QCOMPARE(d.shown().todayVehicles, 29);  // the last figures stay
    QCOMPARE(p.problems(), QString());
    t->execute(QStringLiteral("alter table Tempweight_gone rename to Tempweight"));
    d.refresh();
    // One good refresh is enough to clear the error; the form need not be opened again.
    QVERIFY(d.lblError->isHidden());
}

// Provides the QApplication that the forms and charts need.
QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
