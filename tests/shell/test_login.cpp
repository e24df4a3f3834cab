#include "common/appsession.h"
#include "data/passwordhash.h"
#include "shell/accounts.h"
#include "shell/clsglobal.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmstart.h"
#include "shell/picturebutton.h"
#include "shell/printerchoice.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {
void addUser(TestDb& t, const QString& name, const QString& storedPwd, int level) {
    t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES (?, ?, ?)"),
               {name, storedPwd, level});
}
QString storedPassword(TestDb& t, const QString& name) {
    return t->scalar(QStringLiteral("select User_PWD from users where User_Name=?"), {name}).toString();
}
}  // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void login_data();
    void login();
    void clearTextAccountUpgradedOnFirstLogin();
    void userListSkipsEmptyNamesInNameOrder();
    void dialogKeysAndRepeatedAttempts();
    void loadReadsCompanyAndScaleSettings();
    void loadWithMissingSettingsWarnsAndGoesOn();
    void gating_data();
    void gating();
    void printerChoiceKeptAcrossRuns();
    void startScreen();
    void mainWindowReMaximizes();
    void selectText();
};

void TestLogin::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

void TestLogin::init() {
    QSettings(QStringLiteral("Weighbridge"), QStringLiteral("Weighbridge")).clear();
}

void TestLogin::login_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("user");  // matched user name
    QTest::newRow("exact") << "admin" << "secret" << true << "admin";
    QTest::newRow("name in other case") << "ADMIN" << "secret" << true << "admin";
    QTest::newRow("typed name not in list, mixed case") << "aDmIn" << "secret" << true << "admin";
    QTest::newRow("wrong password") << "admin" << "Secret" << false << "";
    QTest::newRow("unknown name") << "nobody" << "secret" << false << "";
    QTest::newRow("empty name") << "" << "secret" << false << "";
    QTest::newRow("apostrophes") << "O'Brien" << "it's' OR '1'='1" << true << "O'Brien";
    QTest::newRow("injection attempt fails") << "admin' --" << "x" << false << "";
    QTest::newRow("arabic") << "محمد" << "كلمة سر" << true << "محمد";
}

void TestLogin::login() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, user);
    TestDb t;
    addUser(t, QStringLiteral("O'Brien"), hashPassword(QStringLiteral("it's' OR '1'='1")), 2);
    addUser(t, QStringLiteral("محمد"), hashPassword(QStringLiteral("كلمة سر")), 1);
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    QCOMPARE(acc.login(name, password), ok);
    QCOMPARE(s.CurUserName, user);
    if (ok) {
        QCOMPARE(s.CurUserID, t->scalar(QStringLiteral("select ID from users where User_Name=?"), {user}).toString());
        QVERIFY(s.CurUserPerm == u"1" || s.CurUserPerm == u"2" || s.CurUserPerm == u"3");
    }
    WB_VERIFY_PROMPTS(p);
}

void TestLogin::clearTextAccountUpgradedOnFirstLogin() {
    TestDb t;
    addUser(t, QStringLiteral("old"), QStringLiteral("Pa'ss1"), 1);
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    QVERIFY(!acc.login(QStringLiteral("old"), QStringLiteral("pa'ss1")));  // exact comparison
    QCOMPARE(storedPassword(t, QStringLiteral("old")), QStringLiteral("Pa'ss1"));
    QVERIFY(acc.login(QStringLiteral("OLD"), QStringLiteral("Pa'ss1")));
    const QString stored = storedPassword(t, QStringLiteral("old"));
    QVERIFY(stored != QStringLiteral("Pa'ss1"));
    QVERIFY(isPasswordHash(stored));
    QVERIFY(!stored.contains(QStringLiteral("Pa'ss1")));
    // The hash now does the checking.
    QVERIFY(acc.login(QStringLiteral("old"), QStringLiteral("Pa'ss1")));
    QVERIFY(!acc.login(QStringLiteral("old"), QStringLiteral("Pa'ss2")));
    QCOMPARE(storedPassword(t, QStringLiteral("old")), stored);
    // The delivered account was never stored in the clear.
    QVERIFY(isPasswordHash(storedPassword(t, QStringLiteral("admin"))));
}

void TestLogin::userListSkipsEmptyNamesInNameOrder() {
    TestDb t;
    addUser(t, QString(), QStringLiteral("x"), 1);
    t->execute(QStringLiteral("INSERT INTO users (User_PWD, User_Perm) VALUES ('x', 1)"));  // null name
    addUser(t, QStringLiteral("zaki"), QStringLiteral("x"), 1);
    addUser(t, QStringLiteral("Bassem"), QStringLiteral("x"), 1);
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    QCOMPARE(acc.userNames(), (QStringList{QStringLiteral("admin"), QStringLiteral("Bassem"), QStringLiteral("zaki")}));
}

void TestLogin::dialogKeysAndRepeatedAttempts() {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    FrmLogin dlg(acc);
    dlg.load();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("دخول المستخدمين"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* cmb = dlg.findChild<QComboBox*>(QStringLiteral("CmbUser"));
    auto* pass = dlg.findChild<QLineEdit*>(QStringLiteral("TxtPass"));
    QVERIFY(cmb && pass);
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    QCOMPARE(cmb->count(), 1);
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("lblDate"))->text().isEmpty());
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("lblTime"))->text().isEmpty());

    cmb->setFocus();
    cmb->setEditText(QStringLiteral("Admin"));
    QTest::keyClick(cmb->lineEdit(), Qt::Key_Return);
    QVERIFY(pass->hasFocus());

    QSignalSpy accepted(&dlg, &QDialog::accepted);
    for (int attempt = 0; attempt < 3; ++attempt) {
        p.expect(QStringLiteral("اسم المستخدم او كلمة المرور غير صحيحة"));
        pass->setText(QStringLiteral("wrong%1").arg(attempt));
        QTest::keyClick(pass, Qt::Key_Return);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(dlg.isVisible());
        QCOMPARE(cmb->currentText(), QStringLiteral("Admin"));
        QCOMPARE(pass->text(), QStringLiteral("wrong%1").arg(attempt));
    }
    WB_VERIFY_PROMPTS(p);
    const auto& shown = p.shown();
    QCOMPARE(shown.first().title, QString());
    QCOMPARE(shown.first().buttons, Prompter::Buttons::Ok);

    pass->setText(QStringLiteral("secret"));
    QTest::keyClick(pass, Qt::Key_Enter);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(s.CurUserName, QStringLiteral("admin"));
    QCOMPARE(s.CurUserPerm, QStringLiteral("3"));

    // Cancel rejects (the run ends).
    FrmLogin dlg2(acc);
    dlg2.load();
    QSignalSpy rejected(&dlg2, &QDialog::rejected);
    dlg2.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    QCOMPARE(rejected.count(), 1);
}

void TestLogin::loadReadsCompanyAndScaleSettings() {
    TestDb t;
    t->execute(QStringLiteral("update TblScaleSetting set Unit='طن', DIGICOUNT=7, port=3, Scale_String='4800,e,7,2', "
                              "BeforeWeight='GS,', AfterWeight=NULL, WaitBuffer=25"));
    AppSession s;
    ScriptedPrompter p;
    Accounts(t.db(), s, p).loadRunSettings();
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(s.ComName, QStringLiteral("شركة الاختبار"));
    QCOMPARE(s.ComName2, QStringLiteral("قسم الموازين"));
    QCOMPARE(s.ScaleUnit, QStringLiteral("طن"));
    QCOMPARE(s.ScaleDigits, short(7));
    QCOMPARE(s.ScalePort, short(3));
    QCOMPARE(s.ScaleSettings, QStringLiteral("4800,e,7,2"));
    QCOMPARE(s.ScaleBeforeText, QStringLiteral("GS,"));
    QCOMPARE(s.ScaleAfterText, QString());
    QCOMPARE(s.ScaleWaitBuffer, 25);
}

void TestLogin::loadWithMissingSettingsWarnsAndGoesOn() {
    TestDb t;
    t->execute(QStringLiteral("delete from setting"));
    t->execute(QStringLiteral("update TblScaleSetting set Unit=NULL, DIGICOUNT=NULL"));
    AppSession s;
    ScriptedPrompter p;
    p.expectContaining(QStringLiteral("setting"));
    Accounts(t.db(), s, p).loadRunSettings();
    WB_VERIFY_PROMPTS(p);
    const QString text = p.shown().first().text;
    QVERIFY(text.contains(QStringLiteral("Unit")));
    QVERIFY(text.contains(QStringLiteral("DIGICOUNT")));
    QVERIFY(!text.contains(QStringLiteral("Scale_String")));
    QCOMPARE(s.ComName, QString());
    QCOMPARE(s.ScaleUnit, QStringLiteral("kg"));
    QCOMPARE(s.ScaleDigits, short(6));

    t->execute(QStringLiteral("delete from TblScaleSetting"));
    ScriptedPrompter p2;
    p2.expectContaining(QStringLiteral("TblScaleSetting"));
    Accounts(t.db(), s, p2).loadRunSettings();
    WB_VERIFY_PROMPTS(p2);
}

void TestLogin::gating_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("disabled");
    QTest::newRow("1 user") << "1" << QStringList{"Setting", "PSetting", "MPrinterSetting", "MUsers"};
    QTest::newRow("2 manager") << "2" << QStringList{"Setting", "PSetting", "MPrinterSetting"};
    QTest::newRow("3 maintenance") << "3" << QStringList{};
    QTest::newRow("unknown level gets the least") << "7" << QStringList{"Setting", "PSetting", "MPrinterSetting", "MUsers"};
}

void TestLogin::gating() {
    QFETCH(QString, level);
    QFETCH(QStringList, disabled);
    TestDb t;
    AppSession s;
    s.CurUserPerm = level;
    s.ComName = QStringLiteral("شركة الاختبار");
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    w.load();
    QCOMPARE(w.windowTitle(), QStringLiteral("شركة الاختبار"));
    const QStringList all{"Setting", "PSetting", "MUsers", "MPrinterSetting", "MLizerPrinter", "MDotMatrixPrinter",
                          "Mabout", "Exit", "Mcustomers", "MDrivers", "MCity", "Mcargo", "MContainer"};
    for (const QString& name : all) {
        QAction* a = w.entry(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->objectName(), name);
        QVERIFY2(a->isEnabled() == !disabled.contains(name), qPrintable(name));
    }
    QCOMPARE(w.entry(QStringLiteral("Setting"))->text(), QStringLiteral("اعدادات الميزان"));
    QCOMPARE(w.entry(QStringLiteral("MPrinterSetting"))->text(), QStringLiteral("إعدادت الطابعة"));
    QCOMPARE(w.entry(QStringLiteral("MCity"))->text(), QStringLiteral("اسماء المدن"));
    QCOMPARE(s.ReportDateColumn, QStringLiteral("WNow"));
    QCOMPARE(s.PeriodPickerFormat, QStringLiteral("t ss:mm:hh yyyy-MM-dd"));
}

void TestLogin::printerChoiceKeptAcrossRuns() {
    TestDb t;
    ScriptedPrompter p;
    {
        AppSession s;
        s.CurUserPerm = QStringLiteral("3");
        FrmMain w(t.db(), s, p);
        w.load();
        QCOMPARE(s.PrinterKind, QStringLiteral("Lzr"));
        QCOMPARE(s.PrinterKind + QStringLiteral("first.rpt"), QStringLiteral("Lzrfirst.rpt"));
        QVERIFY(w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
        QVERIFY(!w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
        w.entry(QStringLiteral("MDotMatrixPrinter"))->trigger();
        QCOMPARE(s.PrinterKind, QStringLiteral("Mtx"));
        QVERIFY(!w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
        QVERIFY(w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
    }
    // A fresh store reads the choice back, and the next run starts with it.
    QCOMPARE(QSettings(QStringLiteral("Weighbridge"), QStringLiteral("Weighbridge")).value(QStringLiteral("a/a")).toString(),
             QStringLiteral("Mtx"));
    {
        AppSession s;
        s.CurUserPerm = QStringLiteral("1");
        FrmMain w(t.db(), s, p);
        w.load();
        QCOMPARE(s.PrinterKind, QStringLiteral("Mtx"));
        QCOMPARE(s.PrinterKind + QStringLiteral("first.rpt"), QStringLiteral("Mtxfirst.rpt"));
        QVERIFY(w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
        QVERIFY(!w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
        w.entry(QStringLiteral("MLizerPrinter"))->trigger();
    }
    QCOMPARE(readPrinterChoice(), QStringLiteral("Lzr"));
    // Any other stored value leaves the ticks as designed.
    storePrinterChoice(QStringLiteral("Ink"));
    AppSession s;
    FrmMain w(t.db(), s, p);
    w.load();
    QVERIFY(w.entry(QStringLiteral("MLizerPrinter"))->isChecked());
    QVERIFY(!w.entry(QStringLiteral("MDotMatrixPrinter"))->isChecked());
    WB_VERIFY_PROMPTS(p);
}

void TestLogin::startScreen() {
    TestDb t;
    AppSession s;
    s.CurUserPerm = QStringLiteral("1");
    s.CreditLine = QStringLiteral("دار البرمجيات 0100");
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    QStringList opened;
    for (const char* n : {"Image1", "Image2", "Image4", "Image6"})
        w.setOpener(QString::fromLatin1(n), [&opened, n](FrmMain&) { opened << QString::fromLatin1(n); });
    w.load();
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    FrmStart* start = w.startScreen();
    QVERIFY(start);
    QCOMPARE(start->findChild<QLabel*>(QStringLiteral("lblcom"))->text(),
             QStringLiteral("دار البرمجيات \u2066" "0100\u2069"));
    const std::pair<const char*, const char*> tiles[] = {{"Image1", "وزنة اولى"},
                                                         {"Image2", "وزنة ثانية"},
                                                         {"Image4", "مراجعة بيانات"},
                                                         {"Image6", "تقارير"},
                                                         {"Image7", "خروج"}};
    for (const auto& [name, caption] : tiles) {
        QVERIFY(start->findChild<PictureButton*>(QString::fromLatin1(name)));
        QCOMPARE(start->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Caption"))->text(),
                 QString::fromUtf8(caption));
    }
    // The large first-weighing tile stands to the right of the second.
    auto* i1 = start->findChild<PictureButton*>(QStringLiteral("Image1"));
    auto* i2 = start->findChild<PictureButton*>(QStringLiteral("Image2"));
    QVERIFY(i1->mapTo(start, QPoint()).x() > i2->mapTo(start, QPoint()).x());

    // The frame stays centred.
    for (int width : {700, 1300}) {
        start->resize(width, 700);
        QCoreApplication::processEvents();
        QCOMPARE(start->tileFrame()->x(), width / 2 - start->tileFrame()->width() / 2);
    }

    // Pressed border while the button is down, none after.
    QTest::mousePress(i1, Qt::LeftButton);
    QCOMPARE(i1->frameShape(), QFrame::Panel);
    QCOMPARE(i1->frameShadow(), QFrame::Sunken);
    QTest::mouseRelease(i1, Qt::LeftButton);
    QCOMPARE(i1->frameShape(), QFrame::NoFrame);
    QCOMPARE(opened, QStringList{QStringLiteral("Image1")});
    QTest::mouseClick(start->findChild<PictureButton*>(QStringLiteral("Image6")), Qt::LeftButton);
    QCOMPARE(opened.last(), QStringLiteral("Image6"));

    // Exit tile: highlighted picture under the mouse, normal elsewhere.
    auto* exitTile = start->findChild<PictureButton*>(QStringLiteral("Image7"));
    auto moveOver = [](QWidget* target, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    moveOver(exitTile, QPoint(10, 10));
    QVERIFY(exitTile->showsHover());
    moveOver(start->tileFrame(), QPoint(2, 2));
    QVERIFY(!exitTile->showsHover());
    moveOver(exitTile, QPoint(10, 10));
    moveOver(start, QPoint(5, 5));
    QVERIFY(!exitTile->showsHover());

    QSignalSpy exitSpy(&w, &FrmMain::exitRequested);
    QTest::mouseClick(exitTile, Qt::LeftButton);
    QCOMPARE(exitSpy.count(), 1);
    w.entry(QStringLiteral("Exit"))->trigger();
    QCOMPARE(exitSpy.count(), 2);
    WB_VERIFY_PROMPTS(p);
}

void TestLogin::mainWindowReMaximizes() {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    FrmMain w(t.db(), s, p);
    w.load();
    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.showNormal();
    QTRY_VERIFY(w.windowState() & Qt::WindowMaximized);
}

void TestLogin::selectText() {
    QWidget host;
    auto* box = new QLineEdit(QStringLiteral("12500"), &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    ClsGlobal::SelectText(box);
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), QStringLiteral("12500"));
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
