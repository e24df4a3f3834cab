// The road of one day at the scale house, driven through the application's
// own windows as main() wires them: splash, login, start screen, menus,
// modal dialogs, a simulated indicator on a pseudo-terminal, and every
// printed page read back from its PDF.
#include "admin/frmmasterlist.h"
#include "admin/frmscalesetting.h"
#include "admin/frmusers.h"
#include "admin/frmverifyrecord.h"
#include "admin/navbar.h"
#include "common/appsession.h"
#include "data/database.h"
#include "reports/forms/frmreports.h"
#include "reports/forms/frmrperiod.h"
#include "review/frmfind.h"
#include "scale/mycomm.h"
#include "screens.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/frmstart.h"
#include "shell/picturebutton.h"
#include "shell/shellrun.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmselectcar.h"
#include "weighing/second/frmsocandweight.h"
#include "reports/pdftext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::Simulator;
using wb::test::TestDb;

namespace {

// These strings are typed into the screens and then looked for in the database and the printed
// pages. The truck number is also written out literally in levelOneRefusals, so the two must
// change together.
const QString kCustomer = QStringLiteral("شركة الصحراء للمقاولات");
const QString kCargo = QStringLiteral("رمل مغسول");
const QString kTruck = QStringLiteral("ق ن 1234");
const QString kTrailer = QStringLiteral("م 55");
const QString kFixedCar = QStringLiteral("س ص 77");
const QString kClerk = QStringLiteral("سامي");

// Runs `act` on the next dialog of the class named `cls` once it is on
// screen, modal or an ordinary window. A dialog the action leaves open (a
// failed check) is closed without asking, so the road never hangs on it.
void onNextModal(const char* cls, std::function<void(QDialog&)> act, bool* ran) {
    *ran = false;
    // A modal dialog blocks its caller in a nested event loop, and the timer fires inside that
    // loop. That is why onNextModal is called before the click or menu entry that opens the
    // dialog. The flag and whatever the action captures by reference must still exist when the
    // timer fires.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QDialog* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Ordinary windows are searched only when no modal dialog is active. Class names are
        // matched by their ending because className() includes the namespace, as in
        // "wb::FrmSelectCar".
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!d && w->isVisible() && QByteArray(w->metaObject()->className()).endsWith(cls)) d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible() || !QByteArray(d->metaObject()->className()).endsWith(cls)) return;
        // Stopped before the action runs: the action may spin the event loop itself, and another
        // tick would run it a second time. The timer is inside its own signal here, hence
        // deleteLater.
        timer->stop();
        timer->deleteLater();
        // The action may close and destroy the dialog, so the pointer is checked again before use.
        QPointer<QDialog> guard(d);
        act(*d);
        *ran = true;
        // The qualified call skips any override of done(), and with it any question that override
        // might ask. The flag is already true by now: it says that the action ran, not that its
        // checks passed.
        if (guard && guard->isVisible()) guard->QDialog::done(QDialog::Rejected);
    });
    timer->start();
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Types into a grid cell through its own editor, as an operator does.
void typeInto(FrmMasterList& f, int row, const char* column, const QString& text) {
    // Columns are addressed by field name, so the helper does not depend on their order in the
    // grid.
    const QModelIndex at = f.model()->index(row, f.model()->record().indexOf(QString::fromLatin1(column)));
    auto* editor = f.DataGrid1->findChild<QLineEdit*>();  // Add opens the new row's editor
    // An open editor is reused only if it belongs to the wanted cell; otherwise the text would end
    // up in another column.
    if (!editor || f.DataGrid1->currentIndex() != at) {
        f.DataGrid1->setCurrentIndex(at);
        f.DataGrid1->edit(at);
        editor = f.DataGrid1->findChild<QLineEdit*>();
    }
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate queues its commit when Enter is pressed, so the text reaches the model only
    // after the event loop has run.
    QCoreApplication::processEvents();
}

// The PDFs printed since the last call, oldest first.
struct Printed {
    // Works by difference: fresh() compares the folder with the names seen at the previous call
    // and then takes the new listing as its baseline. A file is reported once, so a page has to be
    // read before the next one is printed. Names are compared and not contents, so a file
    // rewritten under its old name is not reported.
    QDir dir;
    QStringList seen;
    QStringList fresh() {
        // Sorting by time puts the newest first; Reversed turns that into oldest first.
        QStringList now = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
        QStringList out;
        for (const QString& f : now)
            if (!seen.contains(f)) out << dir.filePath(f);
        seen = now;
        return out;
    }
};

// The one PDF printed since the last call, as text.
#define ONE_PRINT(printed, text)                                                  \
    do {                                                                          \
        const QStringList pdfs = (printed).fresh();                               \
        QVERIFY2(pdfs.size() == 1, qPrintable(pdfs.join(u',')));                  \
        text = wb::test::pdfText(pdfs.first());                                   \
    } while (0)

// A macro and not a function, because a failing QVERIFY2 returns from the function it is written
// in; here that has to be the test step itself.
#define HAS_ALL(text, ...)                                                        \
    for (const QString& w : QStringList{__VA_ARGS__})                             \
        QVERIFY2(text.contains(w), qPrintable(w + QStringLiteral(" not in:\n") + text))

// The cast is unchecked, so T must be the real class of the window with that name. A window that
// is not open gives null, which callers verify before use.
template <class T>
T* child(FrmMain& m, const char* name) {
    return static_cast<T*>(m.findChild(QString::fromLatin1(name)));
}

// Searches below the start screen only, because names such as "Image1" and "Image6" also occur on
// the weighing and browser screens.
PictureButton* tile(FrmMain& m, const char* name) {
    return m.startScreen()->findChild<PictureButton*>(QString::fromLatin1(name));
}

// Splash, then the login dialog, then the main window for that operator.
FrmMain* logIn(ShellRun& run, const QString& dir, const QString& name, const QString& password) {
    // A stage that does not appear gives null instead of a failed check, since QVERIFY cannot be
    // used in a function that returns a value. The caller verifies the result.
    if (!run.start(dir) || !run.splash()->isVisible()) return nullptr;
    QTest::mouseClick(run.splash(), Qt::LeftButton);
    if (!run.login() || !run.login()->isVisible()) return nullptr;
    run.login()->findChild<QComboBox*>(QStringLiteral("CmbUser"))->setEditText(name);
    run.login()->findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(password);
    run.login()->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    return run.mainWindow();
}

// Readings arrive through the event loop some time after the simulator is told a weight, so this
// polls for up to five seconds. Without the wait a click could capture the previous load, for
// example 12500 for the trailer instead of 4000. A timeout records a failure but returns only from
// this helper.
void waitForWeight(scale::MyComm* comm, const QString& shown) {
    QTRY_COMPARE_WITH_TIMEOUT(comm->DiGiNumber().trimmed(), shown, 5000);
}

}  // namespace

class TestRoad : public QObject {
    Q_OBJECT
private slots:
    // Sends the standard paths to test locations, so a run does not touch the settings of the user
    // who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void wholeRoad();

private:
    // Declared outside the slots section, or QtTest would try to treat the steps as test functions
    // of their own.
    void levelThreeDay(FrmMain& m, Database& db, Simulator& sim, ScriptedPrompter& p, Printed& printed);
    void levelOneRefusals(FrmMain& m, Database& db, ScriptedPrompter& p);
};

// Two application runs in one data folder. The second depends on what the first leaves behind: the
// clerk's account and the open ticket 3.
void TestRoad::wholeRoad() {
    // Started before the settings are written, because the port map needs the path of its terminal
    // in sim.link.
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"),
                       QStringLiteral("12500")}));
    TestDb t(QStringLiteral("admin"), QStringLiteral("secret"));
    t.installPdfReports();
    t.writeSettingsIni(QStringLiteral("[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\n"
                                      "DBName=weighbridge.db\n[report]\ndestination=pdf\npdfdir=out\n"
                                      "[ports]\n1=%1\n")
                           .arg(sim.link));
    // The site's indicator: "ST,GS,+012500kg", seven characters after "GS,".
    t->execute(QStringLiteral("update TblScaleSetting set DIGICOUNT=7, BeforeWeight='GS,'"));
    t.closeConnection();
    // The same "out" folder that pdfdir names in the settings above. Nothing counts as seen yet,
    // so the first check expects exactly one file there.
    Printed printed{QDir(QDir(t.dir()).filePath(QStringLiteral("out")))};

    {
        AppSession s;
        ScriptedPrompter p;
        ShellRun run(s, p, [](FrmMain& w, const ScreenContext& c) { registerScreens(w, c); });
        // Connected before login so that the count of one after Exit covers the whole run,
        // including a signal sent too early.
        QSignalSpy finished(&run, &ShellRun::finished);
        FrmMain* m = logIn(run, t.dir(), QStringLiteral("admin"), QStringLiteral("secret"));
        QVERIFY(m && m->isVisible());
        QCOMPARE(s.CurUserPerm, QStringLiteral("3"));
        levelThreeDay(*m, *run.database(), sim, p, printed);
        // A failed check inside levelThreeDay leaves only that function, so the failure has to be
        // asked for here, or the run would carry on from a half-finished day.
        if (QTest::currentTestFailed()) return;
        m->entry(QStringLiteral("Exit"))->trigger();
        QCOMPARE(finished.count(), 1);
        WB_VERIFY_PROMPTS(p);
    }
    {
        AppSession s;
        ScriptedPrompter p;
        ShellRun run(s, p, [](FrmMain& w, const ScreenContext& c) { registerScreens(w, c); });
        FrmMain* m = logIn(run, t.dir(), kClerk, QStringLiteral("1234"));
        QVERIFY(m && m->isVisible());
        QCOMPARE(s.CurUserPerm, QStringLiteral("1"));
        levelOneRefusals(*m, *run.database(), p);
        m->entry(QStringLiteral("Exit"))->trigger();
        WB_VERIFY_PROMPTS(p);
    }
}

// The steps build on each other. Ticket 1 is the truck with trailer, ticket 2 comes from the fixed
// weight and is voided, ticket 3 reuses ticket 1. Moving or adding a weighing shifts these numbers
// and the report totals checked further down.
void TestRoad::levelThreeDay(FrmMain& m, Database& db, Simulator& sim, ScriptedPrompter& p, Printed& printed) {
    bool ran = false;
    QString text;
    // Also used to read single values such as weights and ticket numbers, not just counts.
    auto count = [&db](const QString& sql) { return db.scalar(sql).toInt(); };

    // A customer and a cargo kind, typed into their lists.
    onNextModal("FrmMasterList", [&](QDialog& d) {
        auto& f = static_cast<FrmMasterList&>(d);
        f.Adodc1->Add->click();
        // Add puts the new row at the end of the model, so it is the last one.
        typeInto(f, f.model()->rowCount() - 1, "Name", kCustomer);
        QVERIFY(f.commit());
        d.accept();
    }, &ran);
    m.entry(QStringLiteral("Mcustomers"))->trigger();
    // A plain check is enough here: the menu entry returns only after the modal dialog has closed.
    // The car picker opens as an ordinary window, so its flag is awaited with QTRY_VERIFY instead.
    QVERIFY(ran);
    onNextModal("FrmMasterList", [&](QDialog& d) {
        auto& f = static_cast<FrmMasterList&>(d);
        f.Adodc1->Add->click();
        typeInto(f, f.model()->rowCount() - 1, "Cargo", kCargo);
        QVERIFY(f.commit());
        d.accept();
    }, &ran);
    m.entry(QStringLiteral("Mcargo"))->trigger();
    QVERIFY(ran);
    QCOMPARE(count(QStringLiteral("select count(*) from custmers where Name='%1'").arg(kCustomer)), 1);
    WB_VERIFY_PROMPTS(p);

    // Arrival: a truck with its trailer weighed separately, printed.
    click(tile(m, "Image1"));
    auto* first = child<FrmFristWeight>(m, "FrmFristWeight");
    QVERIFY(first && first->isVisible());
    waitForWeight(first->MyComm1, QStringLiteral("12500"));
    // The names entered a moment ago must already be in the lists, which shows that the screen
    // reads them from the database when it opens.
    QVERIFY(first->CmbCust_Name->findText(kCustomer) >= 0);
    QVERIFY(first->Cmbcargo->findText(kCargo) >= 0);
    first->CmbCust_Name->setCurrentIndex(first->CmbCust_Name->findText(kCustomer));
    first->Cmbcargo->setCurrentIndex(first->Cmbcargo->findText(kCargo));
    first->Optin->setChecked(true);
    first->txtCar_No->setText(kTruck);
    first->ChKMak->setChecked(true);
    first->txtMak_No->setText(kTrailer);
    click(first->Image1);
    QCOMPARE(first->TxtCar_W1->text().trimmed(), QStringLiteral("12500"));
    // The destination is switched before the second capture; otherwise 4000 would be taken for the
    // truck, which already holds 12500.
    first->Option5->setChecked(true);
    sim.send("weight 4000");
    waitForWeight(first->MyComm1, QStringLiteral("4000"));
    click(first->Image1);
    click(first->Image6);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(count(QStringLiteral("select id from tempweight where car_no='%1'").arg(kTruck)), 1);
    ONE_PRINT(printed, text);
    // A plain search for "1" would also succeed inside "12,500", so the ticket number has to stand
    // alone.
    QVERIFY2(wb::test::wholeNumberIn(text, QStringLiteral("1")), qPrintable(text));  // the ticket number
    HAS_ALL(text, QStringLiteral("12,500"), QStringLiteral("4,000"), kCustomer, kCargo);
    QVERIFY(first->txtCar_No->text().isEmpty());  // cleared for the next vehicle

    // A second truck kept as a fixed weight.
    sim.send("weight 9800");
    waitForWeight(first->MyComm1, QStringLiteral("9800"));
    first->txtCar_No->setText(kFixedCar);
    first->CmbCust_Name->setCurrentIndex(first->CmbCust_Name->findText(kCustomer));
    first->Option4->setChecked(true);  // clearing the screen keeps the trailer as destination
    click(first->Image1);
    first->Check1->setChecked(true);
    click(first->Image6);
    WB_VERIFY_PROMPTS(p);
    // The fixed weight is stored with ID 0, without a ticket number of its own. It gets one when
    // the picker is used later.
    QCOMPARE(count(QStringLiteral("select Car_W1 from Fixedweight where Car_No='%1' and ID=0").arg(kFixedCar)), 9800);
    ONE_PRINT(printed, text);
    HAS_ALL(text, QStringLiteral("9,800"), kFixedCar);
    click(first->Image5);
    // Closing has to remove the window object as well, or a later lookup by name could find the
    // old screen.
    QVERIFY(!m.findChild(QStringLiteral("FrmFristWeight")));

    // Departure of the first truck: the picker, then the second weighing.
    QStringList listed;
    onNextModal("FrmSelectCar", [&](QDialog& d) {
        auto& picker = static_cast<FrmSelectCar&>(d);
        for (int i = 0; i < picker.CmbCar_No->count(); ++i) listed << picker.CmbCar_No->itemText(i);
        picker.CmbCar_No->setEditText(kTruck);
        picker.Command1->click();
    }, &ran);
    click(tile(m, "Image2"));
    QTRY_VERIFY(ran);
    // Both lists are sorted, so the check is about which cars are offered and not about their
    // order: the open ticket and the fixed-weight car.
    listed.sort();
    QStringList expectedCars{kTruck, kFixedCar};
    expectedCars.sort();
    QCOMPARE(listed, expectedCars);
    auto* second = child<FrmSocandWeight>(m, "FrmSocandWeight");
    QVERIFY(second && second->isVisible());
    QCOMPARE(second->loadedTicket(), 1);
    sim.send("weight 38000");
    waitForWeight(second->MyComm1, QStringLiteral("38000"));
    click(second->Image1);
    second->Option5->setChecked(true);
    sim.send("weight 9000");
    waitForWeight(second->MyComm1, QStringLiteral("9000"));
    click(second->Image1);
    // Truck 38000 - 12500 = 25500 and trailer 9000 - 4000 = 5000, together 30500. The three
    // columns are checked one by one after saving, so a swap between truck and trailer would show.
    QCOMPARE(second->TxtNet->text(), QStringLiteral("30500"));
    click(second->Image6);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(count(QStringLiteral("select Total from weight where ID=1")), 30500);
    QCOMPARE(count(QStringLiteral("select Car_Net from weight where ID=1")), 25500);
    QCOMPARE(count(QStringLiteral("select Mak_Net from weight where ID=1")), 5000);
    ONE_PRINT(printed, text);
    HAS_ALL(text, QStringLiteral("38,000"), QStringLiteral("25,500"), QStringLiteral("30,500"), kCustomer, kTruck);

    // The fixed-weight truck: the picker turns its fixed weight into ticket 2.
    onNextModal("FrmSelectCar", [&](QDialog& d) {
        auto& picker = static_cast<FrmSelectCar&>(d);
        picker.CmbCar_No->setEditText(kFixedCar);
        picker.Command1->click();
    }, &ran);
    click(tile(m, "Image2"));
    QTRY_VERIFY(ran);
    // The second weighing screen is still open from ticket 1 and takes the new ticket in place, so
    // the old pointer stays in use.
    QCOMPARE(second->loadedTicket(), 2);
    sim.send("weight 31000");
    waitForWeight(second->MyComm1, QStringLiteral("31000"));
    click(second->Image1);
    click(second->Image6);
    WB_VERIFY_PROMPTS(p);
    // 31000 - 9800 = 21200. The fixed-weight row stays for the car's next visit, while no open
    // ticket is left in Tempweight.
    QCOMPARE(count(QStringLiteral("select Car_Net from weight where ID=2")), 21200);
    QCOMPARE(count(QStringLiteral("select count(*) from Fixedweight where Car_No='%1'").arg(kFixedCar)), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from Tempweight")), 0);
    ONE_PRINT(printed, text);
    HAS_ALL(text, QStringLiteral("31,000"), QStringLiteral("9,800"), QStringLiteral("21,200"), kFixedCar);
    click(second->Image5);
    QVERIFY(!m.findChild(QStringLiteral("FrmSocandWeight")));

    // The browser: search, reprint, reuse one ticket, void the other.
    click(tile(m, "Image4"));
    auto* find = child<FrmFind>(m, "FrmFind");
    QVERIFY(find && find->isVisible());
    QCOMPARE(find->txtID->text(), QStringLiteral("1"));
    click(find->Image8);
    find->Text1->setText(QStringLiteral("2"));
    find->Command1->click();
    QCOMPARE(find->txtID->text(), QStringLiteral("2"));
    QCOMPARE(find->txtCar_No->text(), kFixedCar);
    click(find->Image7);
    ONE_PRINT(printed, text);
    HAS_ALL(text, QStringLiteral("مراجعة الوزن"), QStringLiteral("21,200"), kFixedCar);
    // The answer is queued before the click because the question is asked, and has to be answered,
    // while the click is being handled.
    p.expect(QStringLiteral("هل انت متاكد؟"), Prompter::Answer::Yes);
    click(find->Image5);
    WB_VERIFY_PROMPTS(p);
    // Voiding sets a flag and keeps the row, which is how the voided report can still list the
    // ticket. The browser then moves back to ticket 1.
    QCOMPARE(count(QStringLiteral("select del from weight where ID=2")), 1);
    QCOMPARE(find->txtID->text(), QStringLiteral("1"));
    p.expect(QStringLiteral("تمت العملية بنجاح"));
    click(find->Command3);  // the second weighing of ticket 1 starts ticket 3
    WB_VERIFY_PROMPTS(p);
    // The 38000 of ticket 1's second weighing becomes the first weight of the new ticket. Its
    // number is 3: voiding ticket 2 does not free that number.
    QCOMPARE(count(QStringLiteral("select Car_W1 from Tempweight where ID=3")), 38000);
    click(find->Image6);
    QVERIFY(!m.findChild(QStringLiteral("FrmFind")));

    // Reports: the operator list and every period report, to PDF.
    click(tile(m, "Image6"));
    auto* reports = child<FrmReports>(m, "FrmReports");
    QVERIFY(reports && reports->isVisible());
    reports->Command1->click();
    ONE_PRINT(printed, text);
    HAS_ALL(text, QStringLiteral("admin"));
    const QDateTime now = QDateTime::currentDateTime();
    struct Period {
        const char* button;
        QStringList mustShow;
        QStringList mustNotShow;  // the voided ticket 2 is in the voided report only
    };
    const QStringList voided{kFixedCar, QStringLiteral("21,200")};
    // Ticket 3 has no second weighing yet and sits in Tempweight, so the reports draw on tickets 1
    // and 2 alone. With ticket 2 voided the count is 1 and the total 30,500.
    const Period periods[] = {
        {"Command2", {kTruck}, voided},                                    // visits of one car
        {"Command3", {kCustomer, QStringLiteral("30,500")}, voided},       // one customer
        {"Command4", {kCustomer, QStringLiteral("30,500")}, voided},       // every customer
        {"Command5", {QStringLiteral("عدد الوزنات 1")}, voided},          // ticket count: the voided one is out
        {"Command6", {kTruck, QStringLiteral("30,500")}, voided},          // directions
        {"Command7", {kFixedCar, QStringLiteral("21,200")}, {kTruck}},     // voided
        {"Command8", {kCargo, QStringLiteral("30,500")}, voided},          // one cargo kind
        {"Command9", {kCargo, QStringLiteral("30,500")}, voided},          // every cargo kind
        {"Command10", {kTruck, QStringLiteral("30,500")}, voided},         // one car
    };
    for (const Period& period : periods) {
        onNextModal("FrmRPeriod", [&](QDialog& d) {
            auto& dlg = static_cast<FrmRPeriod&>(d);
            // A day of margin on both sides keeps the tickets in range even if the test runs
            // across midnight.
            dlg.DTPicker1->setDateTime(now.addDays(-1));
            dlg.DTPicker2->setDateTime(now.addDays(1));
            // The dialog creates just the fields its report asks for and leaves the other pointers
            // null, so one action can serve the whole table.
            if (dlg.CmbCar_no) dlg.CmbCar_no->setEditText(kTruck);
            if (dlg.CmbCUST_NAME) dlg.CmbCUST_NAME->setEditText(kCustomer);
            if (dlg.CmbCargo) dlg.CmbCargo->setEditText(kCargo);
            if (dlg.OAll) dlg.OAll->setChecked(true);
            dlg.Command1->click();
        }, &ran);
        reports->findChild<QPushButton*>(QString::fromLatin1(period.button))->click();
        QVERIFY2(ran, period.button);
        WB_VERIFY_PROMPTS(p);
        ONE_PRINT(printed, text);
        // Word by word: the identity's Latin lines may turn pdftotext's reading order of a mixed line.
        for (const QString& w : period.mustShow)
            QVERIFY2(wb::test::hasWords(text, w), qPrintable(QString::fromLatin1(period.button) + u' ' + w + u'\n' + text));
        for (const QString& w : period.mustNotShow)
            QVERIFY2(!text.contains(w), qPrintable(QString::fromLatin1(period.button) + QStringLiteral(" shows ") + w + u'\n' + text));
    }
    click(reports->Image7);

    // A clerk's account, then new scale settings that the next weighing screen applies.
    onNextModal("FrmUsers", [&](QDialog& d) {
        auto& u = static_cast<FrmUsers&>(d);
        u.CmdNew->click();
        u.TxtUser_Name->setText(kClerk);
        u.TxtPass->setText(QStringLiteral("1234"));
        // The first option stands for level 1, which the query below and the clerk's own login
        // both confirm.
        u.Option1[0]->setChecked(true);
        u.CmdSave->click();
        // The account is already stored by the save button, so the dialog can be left with reject.
        d.reject();
    }, &ran);
    m.entry(QStringLiteral("MUsers"))->trigger();
    QVERIFY(ran);
    QCOMPARE(count(QStringLiteral("select User_Perm from users where User_Name='%1'").arg(kClerk)), 1);
    onNextModal("FrmScaleSetting", [&](QDialog& d) {
        auto& f = static_cast<FrmScaleSetting&>(d);
        f.txtDiGiCount->setText(QStringLiteral("5"));
        f.CmdOk->click();
    }, &ran);
    m.entry(QStringLiteral("Setting"))->trigger();
    QVERIFY(ran);
    WB_VERIFY_PROMPTS(p);
    // The day's weighing record, checked from the menu on a connection of the
    // window's own, in the background: the main window stays usable meanwhile.
    m.entry(QStringLiteral("MVerifyRecord"))->trigger();
    // FrmMain has a findChild of its own that hides the QObject template; the cast makes the typed
    // version reachable.
    auto* v = static_cast<QObject&>(m).findChild<FrmVerifyRecord*>(QStringLiteral("FrmVerifyRecord"));
    QVERIFY(v && v->isVisible() && !QApplication::activeModalWidget());
    QTRY_VERIFY_WITH_TIMEOUT(!v->running(), 60000);
    // Copied before the window is closed, since closing may destroy the labels. Summary and number
    // of findings are joined, so a failure message shows both.
    const QString verdict = v->lblSummary->text() + u'\n' + QString::number(v->lstFindings->count());
    v->cmdClose->click();
    QVERIFY2(verdict.startsWith(QStringLiteral("سجل الوزن سليم\n")) && verdict.endsWith(u"\n0"), qPrintable(verdict));
    WB_VERIFY_PROMPTS(p);
    // The simulator still sends 31000, the last weight it was given, so the shorter number can
    // come only from the digit count saved above.
    click(tile(m, "Image1"));
    first = child<FrmFristWeight>(m, "FrmFristWeight");
    QVERIFY(first);
    waitForWeight(first->MyComm1, QStringLiteral("310"));  // "+0310" of "+031000"
    click(first->Image5);
}

// Checks disabled controls next to enabled ones, so a screen that simply disabled everything would
// fail as well.
void TestRoad::levelOneRefusals(FrmMain& m, Database& db, ScriptedPrompter& p) {
    for (const char* entry : {"Setting", "PSetting", "MPrinterSetting", "MUsers"})
        QVERIFY2(!m.entry(QString::fromLatin1(entry))->isEnabled(), entry);
    QVERIFY(m.entry(QStringLiteral("Mcustomers"))->isEnabled());

    // No typed weights; no deleting in the picker; no voiding; two reports closed.
    click(tile(m, "Image1"));
    auto* first = child<FrmFristWeight>(m, "FrmFristWeight");
    QVERIFY(first);
    QVERIFY(first->TxtCar_W1->isReadOnly() && first->txtMak_W1->isReadOnly());
    bool ran = false;
    onNextModal("FrmSelectCar", [&](QDialog& d) {
        auto& picker = static_cast<FrmSelectCar&>(d);
        QVERIFY(!picker.isModal() && !QApplication::activeModalWidget());  // an ordinary window, as from the tile
        QVERIFY(!picker.Command3->isEnabled());
        QVERIFY(picker.CmbCar_No->findText(QStringLiteral("ق ن 1234")) >= 0);  // ticket 3, reused
        picker.Command2->click();
    }, &ran);
    click(first->Image7);  // "الوزنة الثانية": the screen closes and the picker opens
    // Closing the screen and opening the picker may finish after the click has returned, so both
    // are waited for.
    QTRY_VERIFY(ran);
    QTRY_VERIFY(!m.findChild(QStringLiteral("FrmFristWeight")));
    click(tile(m, "Image4"));
    auto* find = child<FrmFind>(m, "FrmFind");
    QVERIFY(find);
    QCOMPARE(find->txtID->text(), QStringLiteral("1"));
    QVERIFY(!find->Image5->isEnabled());
    click(find->Image5);  // a click on the disabled void voids nothing
    // The database is asked as well, because a greyed button alone does not prove that the click
    // had no effect.
    QCOMPARE(db.scalar(QStringLiteral("select del from weight where ID=1")).toInt(), 0);
    click(find->Image6);
    click(tile(m, "Image6"));
    auto* reports = child<FrmReports>(m, "FrmReports");
    QVERIFY(reports);
    QVERIFY(!reports->Command1->isEnabled() && !reports->Command7->isEnabled());
    QVERIFY(reports->Command2->isEnabled());
    click(reports->Image7);
    WB_VERIFY_PROMPTS(p);
}

// Creates the QApplication that the widgets need. The moc file is included below because the test
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestRoad)
#include "test_road.moc"
