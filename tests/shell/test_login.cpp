/*
 * Tests signing in and the settings that are loaded into the session, both directly on Accounts
 * and through the FrmLogin dialog. Accounts is built from a database, an AppSession and a
 * prompter, so results are read back from the session's fields, from the users table and from the
 * messages the ScriptedPrompter recorded. An expected message has to be queued on the prompter
 * before the step that raises it, and WB_VERIFY_PROMPTS settles the account afterwards. TestDb
 * comes with the user admin, whose password is secret, and with company and scale settings; the
 * tests add to these or damage them.
 */
#include "common/appsession.h"
#include "data/database.h"
#include "data/passwordhash.h"
#include "shell/accounts.h"
#include "shell/frmlogin.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {
// Writes storedPwd to User_PWD as it is, without hashing, so the caller decides the kind of
// account: the result of hashPassword for a current one, plain text for an old one.
void addUser(TestDb& t, const QString& name, const QString& storedPwd, int level) {
    t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES (?, ?, ?)"),
               {name, storedPwd, level});
}
// Reads the column from the table again, so a test sees what a login really wrote.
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
    void accountWithoutPasswordIsLocked();
    void loginWithBusyOrBrokenDatabase();
    void userListSkipsEmptyNamesInNameOrder();
    void dialogKeysAndRepeatedAttempts();
    void loadReadsCompanyAndScaleSettings();
    void loadWithMissingSettingsWarnsAndGoesOn();
};

// Runs once before the tests and makes QStandardPaths answer with test locations instead of the
// user's own.
void TestLogin::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

// QtTest calls this before each test function and each data row, so settings stored by one cannot
// reach the next.
void TestLogin::init() {
    QSettings(QStringLiteral("Weighbridge"), QStringLiteral("Weighbridge")).clear();
}

void TestLogin::login_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("user");  // matched user name
    QTest::newRow("exact") << "admin" << "secret" << true << "admin";
    // Names match regardless of case, and the session gets the stored spelling: ADMIN typed gives
    // admin.
    QTest::newRow("name in other case") << "ADMIN" << "secret" << true << "admin";
    QTest::newRow("typed name not in list, mixed case") << "aDmIn" << "secret" << true << "admin";
    // Passwords, unlike names, are compared with their case: Secret is not secret.
    QTest::newRow("wrong password") << "admin" << "Secret" << false << "";
    QTest::newRow("unknown name") << "nobody" << "secret" << false << "";
    QTest::newRow("empty name") << "" << "secret" << false << "";
    // Quotes in both values would end the SQL text early if they were pasted into the statement
    // instead of bound.
    QTest::newRow("apostrophes") << "O'Brien" << "it's' OR '1'='1" << true << "O'Brien";
    QTest::newRow("injection attempt fails") << "admin' --" << "x" << false << "";
    QTest::newRow("arabic") << "محمد" << "كلمة سر" << true << "محمد";
}

// Runs once for each row of login_data. The two added users are stored with hashes, so these rows
// never go through the clear-text comparison.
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
    // After a refusal the expected name is empty: a failed login must not leave the typed name in
    // the session.
    QCOMPARE(s.CurUserName, user);
    if (ok) {
        // The session keeps the ID as text, so the number from the table is converted before
        // comparing.
        QCOMPARE(s.CurUserID, t->scalar(QStringLiteral("select ID from users where User_Name=?"), {user}).toString());
        QVERIFY(s.CurUserPerm == u"1" || s.CurUserPerm == u"2" || s.CurUserPerm == u"3");
    }
    // Nothing was queued, so Accounts has to refuse silently; telling the user is the dialog's
    // part.
    WB_VERIFY_PROMPTS(p);
}

// An account whose User_PWD still holds readable text is checked by plain comparison, and its
// first successful login replaces the text with a hash.
void TestLogin::clearTextAccountUpgradedOnFirstLogin() {
    TestDb t;
    addUser(t, QStringLiteral("old"), QStringLiteral("Pa'ss1"), 1);
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    QVERIFY(!acc.login(QStringLiteral("old"), QStringLiteral("pa'ss1")));  // exact comparison
    // A failed attempt must not touch the row, or a wrong password could become the stored one.
    QCOMPARE(storedPassword(t, QStringLiteral("old")), QStringLiteral("Pa'ss1"));
    // Typed as OLD while the row says old: the upgrade has to reach the row although the spelling
    // differs.
    QVERIFY(acc.login(QStringLiteral("OLD"), QStringLiteral("Pa'ss1")));
    const QString stored = storedPassword(t, QStringLiteral("old"));
    QVERIFY(stored != QStringLiteral("Pa'ss1"));
    QVERIFY(isPasswordHash(stored));
    QVERIFY(!stored.contains(QStringLiteral("Pa'ss1")));
    // The hash now does the checking.
    QVERIFY(acc.login(QStringLiteral("old"), QStringLiteral("Pa'ss1")));
    QVERIFY(!acc.login(QStringLiteral("old"), QStringLiteral("Pa'ss2")));
    // Later logins, good or bad, leave the hash alone; it is not made anew each time.
    QCOMPARE(storedPassword(t, QStringLiteral("old")), stored);
    // The delivered account was never stored in the clear.
    QVERIFY(isPasswordHash(storedPassword(t, QStringLiteral("admin"))));
}

// With plain comparison an empty password would match an empty column, so such accounts must be
// refused. One row is added with an empty value, the other without naming the column at all.
void TestLogin::accountWithoutPasswordIsLocked() {
    TestDb t;
    addUser(t, QStringLiteral("empty"), QString(), 3);
    t->execute(QStringLiteral("INSERT INTO users (User_Name, User_Perm) VALUES ('missing', 3)"));
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    for (const char* name : {"empty", "missing"}) {
        QVERIFY(!acc.login(QString::fromLatin1(name), QString()));
        QVERIFY(!acc.login(QString::fromLatin1(name), QStringLiteral(" ")));
    }
    QVERIFY(s.CurUserName.isEmpty());
}

void TestLogin::loginWithBusyOrBrokenDatabase() {
    TestDb t;
    addUser(t, QStringLiteral("old"), QStringLiteral("clear1"), 1);
    AppSession s;
    ScriptedPrompter p;
    Accounts acc(t.db(), s, p);
    {
        // Another program holds the write lock while a clear-text account logs
        // in: the login goes on, the hashing waits for a later login.
        FrmLogin dlg(acc);
        dlg.load();
        auto other = Database::open(QStringLiteral("Driver=QSQLITE;Database=weighbridge.db"), t.dir());
        // The update changes no value, but SQLite takes the write lock for it and keeps it until
        // the commit, while other connections may still read.
        other->begin();
        other->execute(QStringLiteral("update setting set Com_Name=Com_Name"));
        QSignalSpy accepted(&dlg, &QDialog::accepted);
        dlg.findChild<QComboBox*>(QStringLiteral("CmbUser"))->setEditText(QStringLiteral("old"));
        dlg.findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(QStringLiteral("clear1"));
        dlg.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(s.CurUserName, QStringLiteral("old"));
        // Releases the lock, so that the next login can store the hash.
        other->commit();
    }
    // Still clear text: the login succeeded without the upgrade, which the direct login below then
    // makes up for.
    QCOMPARE(storedPassword(t, QStringLiteral("old")), QStringLiteral("clear1"));
    QVERIFY(acc.login(QStringLiteral("old"), QStringLiteral("clear1")));
    QVERIFY(isPasswordHash(storedPassword(t, QStringLiteral("old"))));

    // A database error at OK: one clear message, the dialog stays usable.
    FrmLogin dlg(acc);
    // Loaded while the table still exists, so that the error is met at OK and not while the list
    // of names is filled.
    dlg.load();
    dlg.show();
    t->execute(QStringLiteral("alter table users rename to users_gone"));
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    // The message has to mention the table that could not be read.
    p.expectContaining(QStringLiteral("users"));
    dlg.findChild<QLineEdit*>(QStringLiteral("TxtPass"))->setText(QStringLiteral("secret"));
    dlg.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dlg.isVisible());
    t->execute(QStringLiteral("alter table users_gone rename to users"));
    // Only the name is set here. The password is still the one typed before the error, so this
    // also shows that the failure did not empty the box.
    dlg.findChild<QComboBox*>(QStringLiteral("CmbUser"))->setEditText(QStringLiteral("admin"));
    dlg.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    QCOMPARE(accepted.count(), 1);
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
    // The order ignores case: by character code Bassem (B is 66) would come before admin (a is
    // 97). The empty and the null name are both left out.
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
    // The one entry is admin, the only user TestDb brings along.
    QCOMPARE(cmb->count(), 1);
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("lblDate"))->text().isEmpty());
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("lblTime"))->text().isEmpty());

    cmb->setFocus();
    cmb->setEditText(QStringLiteral("Admin"));
    // Return in the name box moves on to the password and does not submit yet.
    QTest::keyClick(cmb->lineEdit(), Qt::Key_Return);
    QVERIFY(pass->hasFocus());

    QSignalSpy accepted(&dlg, &QDialog::accepted);
    // Each attempt uses another text, wrong0 to wrong2, so the check on the password box proves
    // that this attempt's input was kept, not an earlier one's.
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
    // Key_Enter is the keypad's key, Key_Return the main one used above; both have to submit.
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
    // Each column gets a value of its own, so a mix-up between columns and session fields would
    // show. AfterWeight is NULL to cover a missing text, which must arrive as an empty string.
    t->execute(QStringLiteral("update TblScaleSetting set Unit='طن', DIGICOUNT=7, port=3, Scale_String='4800,e,7,2', "
                              "BeforeWeight='GS,', AfterWeight=NULL, WaitBuffer=25"));
    AppSession s;
    ScriptedPrompter p;
    // The Accounts object lives for this statement only; what it loaded stays in s.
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

// Missing settings are gathered into one message, and loading goes on with defaults instead of
// stopping.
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
    // Scale_String still has its value, so the message may list only what is really missing.
    QVERIFY(!text.contains(QStringLiteral("Scale_String")));
    QCOMPARE(s.ComName, QString());
    // The defaults for the two emptied columns are kg and 6 digits.
    QCOMPARE(s.ScaleUnit, QStringLiteral("kg"));
    QCOMPARE(s.ScaleDigits, short(6));

    t->execute(QStringLiteral("delete from TblScaleSetting"));
    ScriptedPrompter p2;
    p2.expectContaining(QStringLiteral("TblScaleSetting"));
    // This time the scale row itself is gone. A second prompter keeps this message apart from the
    // first one.
    Accounts(t.db(), s, p2).loadRunSettings();
    WB_VERIFY_PROMPTS(p2);
}


// Supplies main() with a QApplication. The moc file is included below because a Q_OBJECT class
// defined in a .cpp file has its generated code compiled along with it.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
