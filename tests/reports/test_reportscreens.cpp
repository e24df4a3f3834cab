/*
 * Exercises the reports screen and the period dialogs it opens with real widgets, found by name or
 * member and clicked as a user would. What a click did is read back from the screen's menu object,
 * which holds the number of requests created, the current request and its last result. Dialogs are
 * handled by a function set with setDialogRunner before the click, so the checks on a dialog run
 * while that click is still being processed. The user's level must be in the session before the
 * screen is built, because the buttons are enabled or disabled at that point.
 */
#include "pdftext.h"
#include "reports/forms/frmreports.h"
#include "reports/forms/frmrperiod.h"
#include "reportsfixture.h"
#include "shell/picturebutton.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace wb;
using wb::test::ReportsFolder;

namespace {

// Saves a picture of w when WB_SCREENSHOT_DIR names a folder.
void keepPicture(QWidget* w, const char* name) {
    // Without the variable nothing is saved and nothing is checked, so an ordinary run leaves no
    // pictures behind.
    const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// One entry for each printed line, so that a test can filter out the line of a single user.
QStringList printedUsers(const QString& pdf) { return wb::test::pdfText(pdf).split(u'\n'); }

}  // namespace

// Each slot builds its own ReportsFolder and screen, so a request or PDF left by one test can't be
// counted in another.
class TestReportScreens : public QObject {
    Q_OBJECT
private slots:
    void buttonsInTwoColumns();
    void levelRule_data();
    void levelRule();
    void operatorList_data();
    void operatorList();
    void dialogsAsOpened_data();
    void dialogsAsOpened();
    void printFromDialog_data();
    void printFromDialog();
    void exitPictureCloses();
};

void TestReportScreens::buttonsInTwoColumns() {
    ReportsFolder f;
    FrmReports w(f.t.db(), f.s, f.prompter, f.clock);
    w.resize(1000, 600);
    w.show();
    // Positions are compared below, and they are settled only once the window has been laid out
    // and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList captions{"طباعة اكواد المستخدمين", "عدد مرات دخول سيارة معينة", "عميل معين خلال فترة",
                               "العملاء خلال فترة", "عدد الاوزان خلال فترة", "الصادر / الوارد",
                               "الاوزان الملغاه خلال فترة", "شحنة معينة خلال فترة", "الشحنات",
                               "حركة سيارة معينة خلال فترة"};
    QVector<QPushButton*> b;
    for (int i = 1; i <= 10; ++i) {
        // The buttons are numbered from 1 and the captions from 0, hence i - 1. The pointer is
        // checked first because findChild returns null for an unknown name.
        auto* button = w.findChild<QPushButton*>(QStringLiteral("Command%1").arg(i));
        QVERIFY(button);
        QCOMPARE(button->text(), captions[i - 1]);
        b << button;
    }
    for (int row = 0; row < 5; ++row) {
        // Right column first: the odd button stands to the right of the even one.
        QVERIFY(b[2 * row]->mapToGlobal(QPoint()).x() > b[2 * row + 1]->mapToGlobal(QPoint()).x());
        // For row 1 the indexes 2 and 3 mean Command3 and Command4. Both of a pair must be at the
        // same height, and each row must lie below the one before it.
        QCOMPARE(b[2 * row]->y(), b[2 * row + 1]->y());
        if (row > 0) QVERIFY(b[2 * row]->y() > b[2 * row - 2]->y());
    }
    // The exit picture at the lower left of the panel.
    auto* exit = w.findChild<PictureButton*>(QStringLiteral("Image7"));
    // The picture's left edge must lie left of the middle of Command2, which is in the left
    // column, and its top below that of Command10 in the last row.
    QVERIFY(exit && exit->x() < b[1]->x() + b[1]->width() / 2 && exit->y() > b[9]->y());
    // The panel is centred across the width.
    QCOMPARE(w.Frame1->x(), w.width() / 2 - w.Frame1->width() / 2);
    keepPicture(&w, "reports-screen.png");
    WB_VERIFY_PROMPTS(f.prompter);
}

// Levels are texts, as the session holds them. Only the lowest loses buttons: the operators' list
// and the voided tickets.
void TestReportScreens::levelRule_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("disabled");
    QTest::newRow("user") << "1" << QStringList{"Command1", "Command7"};
    QTest::newRow("manager") << "2" << QStringList{};
    QTest::newRow("maintenance") << "3" << QStringList{};
}

void TestReportScreens::levelRule() {
    QFETCH(QString, level);
    QFETCH(QStringList, disabled);
    ReportsFolder f;
    f.s.CurUserPerm = level;
    // Every load checks again and creates its own request.
    for (int load = 0; load < 2; ++load) {
        // The screen is built anew in each pass and destroyed at its end. Its count of requests
        // must be 1 both times, so the count belongs to one screen and isn't carried over to the
        // next.
        FrmReports w(f.t.db(), f.s, f.prompter, f.clock);
        QCOMPARE(w.menu().instancesCreated(), 1);
        for (int i = 1; i <= 10; ++i) {
            const QString name = QStringLiteral("Command%1").arg(i);
            QCOMPARE(w.findChild<QPushButton*>(name)->isEnabled(), !disabled.contains(name));
        }
    }
}

// The selection is compared character by character, including its leading blank. The highest level
// has no selection at all and therefore sees its own account too.
void TestReportScreens::operatorList_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("maintenanceListed");
    QTest::newRow("manager") << "2" << " {Users.User_Perm}<> 3" << false;
    QTest::newRow("maintenance") << "3" << "" << true;
}

void TestReportScreens::operatorList() {
    QFETCH(QString, level);
    QFETCH(QString, selection);
    QFETCH(bool, maintenanceListed);
    ReportsFolder f;  // its level-3 account is "admin"
    f.s.CurUserPerm = level;
    // With the account already there, these two make three users, one on each level. A manager's
    // list leaves out the level-3 account and has 2 rows; the maintenance list has 3.
    f.t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('أحمد', 'pw-Ahmad-1', 1)"));
    f.t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('محمود', 'pw-Mahmoud-2', 2)"));
    FrmReports w(f.t.db(), f.s, f.prompter, f.clock);
    QStringList first;
    for (int run = 1; run <= 2; ++run) {
        // This report needs no period, so the click prints at once and the result can be read on
        // the next lines.
        w.Command1->click();
        WB_VERIFY_PROMPTS(f.prompter);
        // Each print starts from a fresh request.
        QCOMPARE(w.menu().instancesCreated(), 1 + run);
        // Fetched again in each run, since every click replaces the request. The screen itself
        // made the first one, so the count is 2 after the first click and 3 after the second.
        const auto& r = w.menu().Crpt();
        QCOMPARE(r.reportFileName(), QStringLiteral("users.rpt"));
        QCOMPARE(r.formulas(50), QStringLiteral("Com_Name='شركة الاختبار'"));
        QCOMPARE(r.selectionFormula(), selection);
        QCOMPARE(r.dataFiles(0), QStringLiteral("weighbridge.db"));
        QVERIFY(r.lastResult().ok);
        const QString text = wb::test::pdfText(r.lastResult().pdfFile);
        QVERIFY(text.contains(QStringLiteral("أحمد")) && text.contains(QStringLiteral("مدير")));
        QCOMPARE(text.contains(QStringLiteral("admin")), maintenanceListed);
        QCOMPARE(r.lastResult().rows, maintenanceListed ? 3 : 2);
        // Names and levels only: no password, no hash.
        for (const char* secret : {"pw-Ahmad", "pw-Mahmoud", "secret", "argon"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
        // The second print must give the same line for this user as the first, so nothing from the
        // earlier request may add to it or change it.
        if (run == 1) first = printedUsers(r.lastResult().pdfFile).filter(QStringLiteral("أحمد"));
        else QCOMPARE(printedUsers(r.lastResult().pdfFile).filter(QStringLiteral("أحمد")), first);
    }
}

// Each row ties a button of the screen to the object name and title of its dialog and to the lists
// that dialog offers. An empty list means that it asks for the period alone.
void TestReportScreens::dialogsAsOpened_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("lists");
    QTest::newRow("car visits") << "Command2" << "FrmRCarcount" << "عدد مرات دخول سيارة معينة" << QStringList{"CmbCar_no"};
    QTest::newRow("customer") << "Command3" << "FrmRClint" << "تقرير عن عميل" << QStringList{"CmbCUST_NAME"};
    QTest::newRow("customers") << "Command4" << "FrmRClintS" << "تقرير عن العملاء" << QStringList{};
    QTest::newRow("ticket count") << "Command5" << "FrmRWeightCount" << "تقرير عن عدد الوزنات خلال فترة" << QStringList{};
    QTest::newRow("directions") << "Command6" << "FrmRInOut" << "تقرير عن الصادر والوارد" << QStringList{};
    QTest::newRow("voided") << "Command7" << "FrmRDelWeight" << "تقرير عن الاوزان الملغاه" << QStringList{};
    QTest::newRow("cargo") << "Command8" << "FrmRCargo" << "تقرير عن شحنة معينة خلال فترة"
                           << QStringList{"CmbCargo", "CmbCUST_NAME"};
    QTest::newRow("cargo kinds") << "Command9" << "FrmRCargoS" << "تقرير عن الشحنات خلال فترة" << QStringList{};
    QTest::newRow("car") << "Command10" << "FrmRCar" << "تقرير عن حركة سيارة" << QStringList{"CmbCar_no"};
}

void TestReportScreens::dialogsAsOpened() {
    QFETCH(QString, button);
    QFETCH(QString, form);
    QFETCH(QString, caption);
    QFETCH(QStringList, lists);
    ReportsFolder f;
    f.addDay();
    FrmReports w(f.t.db(), f.s, f.prompter, f.clock);
    bool ran = false;
    // A failed check in here returns from this function only, and the test goes on after the
    // click. The flag is set first, so that a dialog that never opened isn't mistaken for one that
    // passed.
    w.setDialogRunner([&](QDialog& d) {
        ran = true;
        QCOMPARE(d.objectName(), form);
        QCOMPARE(d.windowTitle(), caption);
        QCOMPARE(d.layoutDirection(), Qt::RightToLeft);
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        for (const char* p : {"DTPicker1", "DTPicker2"}) {
            auto* picker = d.findChild<QDateTimeEdit*>(QLatin1String(p));
            QVERIFY(picker);
            QCOMPARE(picker->displayFormat(), QStringLiteral("yyyy-MM-dd hh:mm:ss AP"));
        }
        // The period starts as the whole current day of the test clock, from 00:00:00 to 23:59:00.
        QCOMPARE(d.findChild<QDateTimeEdit*>("DTPicker1")->dateTime(), ReportsFolder::at(0, 0, 0, 0));
        QCOMPARE(d.findChild<QDateTimeEdit*>("DTPicker2")->dateTime(), ReportsFolder::at(0, 23, 59, 0));
        QCOMPARE(d.findChild<QPushButton*>("Command1")->text(), QStringLiteral("طباعة"));
        QCOMPARE(d.findChild<QPushButton*>("Command2")->text(), QStringLiteral("الغاء الامر"));
        int combos = 0;
        for (auto* c : d.findChildren<QComboBox*>()) {
            // findChildren also goes into nested widgets, so a combo box inside another control is
            // passed over and only the dialog's own lists are counted.
            if (c->parent() != &d) continue;
            ++combos;
            QVERIFY2(lists.contains(c->objectName()), qPrintable(c->objectName()));
            QVERIFY(c->isEditable());
            QCOMPARE(c->currentIndex(), -1);  // nothing chosen at start
            QCOMPARE(c->currentText(), QString());
            // These values belong to voided tickets, so finding one in a list would mean that the
            // list wasn't limited to active tickets.
            for (int i = 0; i < c->count(); ++i)  // active tickets only
                for (const char* voided : {"عميل ملغى", "900", "قمح"})
                    QVERIFY(c->itemText(i) != QString::fromUtf8(voided));
        }
        QCOMPARE(combos, lists.size());
        if (form == u"FrmRCargo") {
            auto* cust = d.findChild<QComboBox*>("CmbCUST_NAME");
            QCOMPARE(cust->itemText(0), QStringLiteral("كل العملاء"));
            // The entry for all customers comes first and three names follow it, which makes 4.
            QCOMPARE(cust->count(), 4);
        }
        if (form == u"FrmRInOut") {
            const QStringList opts{"Optout", "Optin", "OptExt", "OAll"};
            const QStringList caps{"صادر   /", "وارد   /", "خارجى  /", "الكل"};
            for (int i = 0; i < 4; ++i) QCOMPARE(d.findChild<QRadioButton*>(opts[i])->text(), caps[i]);
            QVERIFY(d.findChild<QRadioButton*>("Optout")->isChecked());
        }
        // A fresh request holding the data file and password, nothing else.
        QCOMPARE(w.menu().instancesCreated(), 2);
        // The count is 2 because the screen made one request when it was built and the click made
        // another before the dialog ran.
        QCOMPARE(w.menu().Crpt().dataFiles(0), QStringLiteral("weighbridge.db"));
        QVERIFY(w.menu().Crpt().hasPassword());
        QVERIFY(w.menu().Crpt().allFormulas().isEmpty());
        if (form == u"FrmRCargo") {
            d.show();
            keepPicture(&d, "period-dialog-cargo.png");
        }
        // Cancel touches nothing.
        d.findChild<QPushButton*>("Command2")->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    });
    w.findChild<QPushButton*>(button)->click();
    QVERIFY(ran);
    // Opening and cancelling must leave the database and the folder as they were: neither view is
    // created and no PDF is written.
    QVERIFY(!f.t->hasView("vweight") && !f.t->hasView("CarCount"));
    QCOMPARE(f.pdfCount(), 0);
    WB_VERIFY_PROMPTS(f.prompter);
}

// An empty field means that the dialog has no such control or that it is left alone. Tickets 1 and
// 3 carry the same cargo for different customers, so naming a customer leaves 1, and ticket 2 is
// the only incoming one.
void TestReportScreens::printFromDialog_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("cargo");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QVector<int>>("ids");
    QTest::newRow("cargo, all customers") << "Command8" << "رمل" << "كل العملاء" << "" << QVector<int>{1, 3};
    QTest::newRow("cargo, typed customer") << "Command8" << "رمل" << "شركة النيل" << "" << QVector<int>{1};
    QTest::newRow("all directions") << "Command6" << "" << "" << "OAll" << QVector<int>{1, 2, 3};
    QTest::newRow("incoming") << "Command6" << "" << "" << "Optin" << QVector<int>{2};
}

void TestReportScreens::printFromDialog() {
    QFETCH(QString, button);
    QFETCH(QString, cargo);
    QFETCH(QString, customer);
    QFETCH(QString, option);
    QFETCH(QVector<int>, ids);
    ReportsFolder f;
    f.addDay();
    FrmReports w(f.t.db(), f.s, f.prompter, f.clock);
    w.setDialogRunner([&](QDialog& d) {
        // The cast holds because each button in the table opens a period dialog. A dialog without
        // one of these lists leaves its pointer null, so both are tested before use.
        auto& dlg = static_cast<FrmRPeriod&>(d);
        if (dlg.CmbCargo) dlg.CmbCargo->setCurrentText(cargo);
        if (dlg.CmbCUST_NAME) dlg.CmbCUST_NAME->setCurrentText(customer);
        if (!option.isEmpty()) d.findChild<QRadioButton*>(option)->setChecked(true);
        // Printing finishes within the click, so the dialog is already accepted and hidden on the
        // next line.
        dlg.Command1->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
    });
    w.findChild<QPushButton*>(button)->click();
    WB_VERIFY_PROMPTS(f.prompter);
    // The tickets chosen, the single PDF and the result are checked separately: a report could
    // succeed and still hold the wrong tickets.
    QCOMPARE(f.ids(), ids);
    QCOMPARE(f.pdfCount(), 1);
    QVERIFY(w.menu().Crpt().lastResult().ok);
}

void TestReportScreens::exitPictureCloses() {
    ReportsFolder f;
    FrmReports w(f.t.db(), f.s, f.prompter, f.clock);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The hover picture is switched on directly, so the test doesn't depend on where the real
    // pointer is. Only the move over the background, near the corner, goes through mouse handling.
    w.Image7->showHover();
    QTest::mouseMove(&w, QPoint(2, 2));
    QVERIFY(!w.Image7->showsHover());  // the background puts the normal picture back
    QTest::mouseClick(w.Image7, Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestReportScreens)
#include "test_reportscreens.moc"
