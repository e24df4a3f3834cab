// The users dialog: listing by level, the two modes, save, delete, and
// passwords kept as hashes.
#include "admin/frmusers.h"
#include "admin/navbar.h"
#include "admintests.h"
#include "common/accountname.h"
#include "common/appsession.h"
#include "data/passwordhash.h"
#include "shell/accounts.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// admin (level 3, from the delivered database), then one account per level.
struct Bench {
    // Declared ahead of the context, which takes the database, the session and the prompter and so
    // needs all three to exist.
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    ScreenContext context{t.db(), s, p};
    // The level is that of the operator using the dialog, held as text in the session. It decides
    // which accounts the dialog lists.
    explicit Bench(const char* level = "3") {
        s.CurUserPerm = QString::fromLatin1(level);
        // Each password is pw- followed by the name, so ali logs in with pw-ali. Only its hash
        // goes into the table.
        for (const auto& [name, perm] : {std::pair{"ali", 1}, std::pair{"mona", 2}, std::pair{"tech", 3}})
            t->execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values (?, ?, ?)"),
                       {QString::fromLatin1(name), hashPassword(QStringLiteral("pw-") + QString::fromLatin1(name)), perm});
    }
    int count() { return t->scalar(QStringLiteral("select count(*) from users")).toInt(); }
    // The stored hash itself, to tell an untouched password from one that was replaced.
    QString stored(const QString& name) {
        return t->scalar(QStringLiteral("select User_PWD from users where User_Name=?"), {name}).toString();
    }
    // Logs in with a session of its own, so the operator in the Bench's session is not replaced by
    // the account being tried.
    bool logsIn(const QString& name, const QString& password) {
        AppSession other;
        return Accounts(t.db(), other, p).login(name, password);
    }
};

// The names as the dialog's service holds them, which can be fewer than the table has.
QStringList listed(FrmUsers& f) {
    QStringList names;
    for (const auto& a : f.service().accounts()) names << a.name;
    return names;
}

}  // namespace

class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void listByLevel_data();
    void listByLevel();
    void newAndSave_data();
    void newAndSave();
    void deleteAnsweredNoThenYes();
    void navigationStoresEditsAndPasswords();
    void optionsFollowTheAccount();
    void cancelAndEscapeStoreNothing();
    void namesThatLookLikeOthers_data();
    void namesThatLookLikeOthers();
};

// A level 2 operator sees accounts up to his own level, so admin and tech, both level 3, are
// missing from his list. Level 3 sees all four.
void TestUsers::listByLevel_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("maintenance");
    QTest::newRow("manager") << "2" << QStringList{"ali", "mona"} << false;
    QTest::newRow("maintenance") << "3" << QStringList{"admin", "ali", "mona", "tech"} << true;
}

void TestUsers::listByLevel() {
    QFETCH(QString, level);
    QFETCH(QStringList, names);
    QFETCH(bool, maintenance);
    Bench b(qPrintable(level));
    FrmUsers f(b.context);
    f.load();
    QCOMPARE(f.windowTitle(), QStringLiteral("المستخدمين"));
    QCOMPARE(listed(f), names);
    // Option index plus one is the level, so index 2 stands for level 3. It can be chosen only by
    // an operator of that level.
    QCOMPARE(f.Option1[2]->isEnabled(), maintenance);
    QCOMPARE(f.Option1[2]->text(), QStringLiteral("صيانة النظام"));
    QCOMPARE(f.TxtUser_Name->text(), names.first());
    QCOMPARE(f.TxtPass->text(), QString());
    QCOMPARE(f.TxtPass->echoMode(), QLineEdit::Password);
    // Browsing allows New and Delete but not Save. Entering a new account turns all three round,
    // as newAndSave() checks.
    QVERIFY(f.CmdNew->isEnabled() && f.CmdDelete->isEnabled() && !f.CmdSave->isEnabled());
    // Walk to the last account: each shows its own level.
    f.Adodc1->Last->click();
    QCOMPARE(f.TxtUser_Name->text(), names.last());
    // The last account is tech, level 3, for maintenance, and mona, level 2, for the manager.
    QVERIFY(f.Option1[maintenance ? 2 : 1]->isChecked());
    if (maintenance) {
        f.show();
        wb::test::saveScreenshot(&f, "admin-users.png");
    }
    WB_VERIFY_PROMPTS(b.p);
}

// Option 1 is stored as level 2 and option 2 as level 3. The stored level is compared only in rows
// without a message; in the others it is a filler.
void TestUsers::newAndSave_data() {
    QTest::addColumn<QString>("level");     // the operator's
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("option");        // -1: none chosen
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::addColumn<int>("storedLevel");
    QTest::newRow("saved, level 2") << "3" << "samir" << "s3cret" << 1 << "" << 2;
    QTest::newRow("saved, level 3 by maintenance") << "3" << "tech2" << "maint-pw-77" << 2 << "" << 3;
    // With no option chosen the table's own default applies, which is level 1.
    QTest::newRow("no option: column default") << "2" << "hana" << "hana-pw-1" << -1 << "" << 1;
    QTest::newRow("no password") << "3" << "samir" << "" << 0 << "يجب ادخال كافة البيانات" << 0;
    QTest::newRow("no name") << "3" << "" << "x" << 0 << "يجب ادخال كافة البيانات" << 0;
    QTest::newRow("name taken in another case") << "3" << "ALI" << "x" << 0 << UserAdmin::kDuplicateName << 0;
    // The manager's list does not show tech, yet the name is taken. Duplicates are therefore
    // looked for among all accounts and without regard to case.
    QTest::newRow("name of a hidden account") << "2" << "Tech" << "x" << 0 << UserAdmin::kDuplicateName << 0;
}

void TestUsers::newAndSave() {
    QFETCH(QString, level);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, option);
    QFETCH(QString, message);
    QFETCH(int, storedLevel);
    Bench b(qPrintable(level));
    const int before = b.count();
    FrmUsers f(b.context);
    f.load();
    f.CmdNew->click();
    QVERIFY(!f.CmdNew->isEnabled() && !f.CmdDelete->isEnabled() && f.CmdSave->isEnabled());
    QCOMPARE(f.TxtUser_Name->text(), QString());
    f.TxtUser_Name->setText(name);
    f.TxtPass->setText(password);
    if (option < 0) {
        // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
        // for a moment to reach the state with no option chosen.
        QButtonGroup* g = f.Option1[0]->group();
        g->setExclusive(false);
        f.Option1[0]->setChecked(false);
        g->setExclusive(true);
    } else {
        f.Option1[option]->setChecked(true);
    }
    if (!message.isEmpty()) b.p.expect(message);
    f.CmdSave->click();
    WB_VERIFY_PROMPTS(b.p);
    if (!message.isEmpty()) {
        QCOMPARE(b.p.shown().last().title, QString());
        // A refused entry must add no account, not even an incomplete one.
        QCOMPARE(b.count(), before);
        QVERIFY(f.CmdSave->isEnabled());  // still entering, input kept
        QCOMPARE(f.TxtUser_Name->text(), name);
        return;
    }
    QCOMPARE(b.count(), before + 1);
    const QString stored = b.stored(name);
    QVERIFY(isPasswordHash(stored));
    // The password must not appear in readable form anywhere in the stored text.
    QVERIFY(!stored.contains(password));
    // Shows that the hash was made from the password typed, which its format alone would not tell.
    QVERIFY(b.logsIn(name, password));
    QCOMPARE(b.t->scalar(QStringLiteral("select User_Perm from users where User_Name=?"), {name}).toInt(), storedLevel);
    QVERIFY(f.CmdNew->isEnabled() && f.CmdDelete->isEnabled() && !f.CmdSave->isEnabled());
    QCOMPARE(f.TxtUser_Name->text(), listed(f).first());  // the list reloaded at its first account
    QVERIFY(listed(f).contains(name));
}

void TestUsers::deleteAnsweredNoThenYes() {
    Bench b;
    FrmUsers f(b.context);
    f.load();
    // The list opens at admin, and one step leads to ali.
    f.Adodc1->Next->click();
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("ali"));
    b.p.expect(QStringLiteral("             هل انت متاكد؟           "), Prompter::Answer::No);
    f.CmdDelete->click();
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(b.p.shown().last().title, QStringLiteral("حذف"));
    QCOMPARE(b.p.shown().last().buttons, Prompter::Buttons::YesNo);
    // Answering No leaves all four accounts and the dialog still on ali.
    QCOMPARE(b.count(), 4);
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("ali"));

    b.p.expect(UserAdmin::kAreYouSure, Prompter::Answer::Yes);
    f.CmdDelete->click();
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(b.count(), 3);
    QVERIFY(!listed(f).contains(QStringLiteral("ali")));
    // After a deletion the dialog goes back to the first account of the list.
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("admin"));

    // The operator's own account may go; the run keeps its operator.
    b.s.CurUserName = QStringLiteral("admin");
    b.p.expect(UserAdmin::kAreYouSure, Prompter::Answer::Yes);
    f.CmdDelete->click();
    QCOMPARE(b.s.CurUserName, QStringLiteral("admin"));
    // With ali already gone and admin just deleted, mona is now first.
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("mona"));
    WB_VERIFY_PROMPTS(b.p);
}

void TestUsers::navigationStoresEditsAndPasswords() {
    Bench b;
    FrmUsers f(b.context);
    f.load();
    f.Adodc1->Next->click();  // ali
    // Taken before the edits, to compare with what is stored under the new name.
    const QString aliHash = b.stored(QStringLiteral("ali"));
    // Empty password box: the password stays; a name edit is stored.
    f.TxtUser_Name->setText(QStringLiteral("aly"));
    // Moving on is what stores the edit; Save serves only new accounts.
    f.Adodc1->Next->click();
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("mona"));
    QCOMPARE(b.stored(QStringLiteral("aly")), aliHash);
    // A typed password replaces the hash; the box shows nothing afterwards.
    f.TxtPass->setText(QStringLiteral("new-pw"));
    f.Adodc1->Previous->click();
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("aly"));
    QCOMPARE(f.TxtPass->text(), QString());
    QVERIFY(isPasswordHash(b.stored(QStringLiteral("mona"))));
    QVERIFY(b.logsIn(QStringLiteral("mona"), QStringLiteral("new-pw")));
    // The old password must stop working, otherwise the new one would have been added and not put
    // in its place.
    QVERIFY(!b.logsIn(QStringLiteral("mona"), QStringLiteral("pw-mona")));
    // A name taken by another account (any case) keeps the operator where he is.
    f.TxtUser_Name->setText(QStringLiteral("MONA"));
    b.p.expect(UserAdmin::kDuplicateName);
    f.Adodc1->First->click();
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("MONA"));
    // Positions count from 0, with admin at 0 and aly at 1, so the refused move did not change the
    // place.
    QCOMPARE(f.service().position(), 1);
    QVERIFY(b.logsIn(QStringLiteral("aly"), QStringLiteral("pw-ali")));
}

void TestUsers::optionsFollowTheAccount() {
    Bench b;
    // Levels that no option button stands for: 7 lies beyond the three options, and NULL is no
    // level at all.
    b.t->execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values ('odd', 'x', 7)"));
    b.t->execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values ('none', 'x', NULL)"));
    FrmUsers f(b.context);
    f.load();
    // The list runs admin, ali, mona, tech, odd, none, so two steps back from the last account
    // reach tech. Starting there fixes which option is checked before the odd accounts are shown.
    f.Adodc1->Last->click();
    f.Adodc1->Previous->click();
    f.Adodc1->Previous->click();  // tech, level 3
    QVERIFY(f.Option1[2]->isChecked());
    f.Adodc1->Next->click();  // odd: the options stay
    QCOMPARE(f.TxtUser_Name->text(), QStringLiteral("odd"));
    QVERIFY(f.Option1[2]->isChecked());
    f.Adodc1->Next->click();  // none
    QVERIFY(f.Option1[2]->isChecked());
    // While a new account is entered the list cannot be walked.
    f.CmdNew->click();
    // Walking stores the boxes into the account being left, and a new entry has no such account
    // yet.
    QVERIFY(!f.Adodc1->isEnabled());
    WB_VERIFY_PROMPTS(b.p);
}

void TestUsers::cancelAndEscapeStoreNothing() {
    // A fresh database and dialog for each way out, so the second pass cannot profit from the
    // first.
    for (const bool escape : {false, true}) {
        Bench b;
        FrmUsers f(b.context);
        QSignalSpy closed(&f, &QDialog::finished);
        f.load();
        // Both boxes are changed on admin without leaving the account, so the edits are still
        // unsaved when the dialog closes.
        f.TxtUser_Name->setText(QStringLiteral("changed"));
        f.TxtPass->setText(QStringLiteral("changed"));
        if (escape)
            QTest::keyClick(f.TxtUser_Name, Qt::Key_Escape);
        else
            f.CmdCancel->click();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(b.t->scalar(QStringLiteral("select count(*) from users where User_Name='changed'")).toInt(), 0);
        // The typed password was dropped too: admin still logs in with the delivered one.
        QVERIFY(b.logsIn(QStringLiteral("admin"), QStringLiteral("secret")));
        WB_VERIFY_PROMPTS(b.p);
    }
}

// Names that would look like another account's on the screen, or would not fit. Each message comes
// from the same function as the fault, so the test follows its wording.
void TestUsers::namesThatLookLikeOthers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");  // empty: stored
    const QString hidden = accountNameMessage(AccountNameFault::Hidden);
    const QString tooLong = accountNameMessage(AccountNameFault::TooLong);
    // A name made only of blanks counts as empty, while blanks around real text have a message of
    // their own.
    QTest::newRow("a blank") << " " << accountNameMessage(AccountNameFault::Empty);
    QTest::newRow("trailing blank") << "admin " << accountNameMessage(AccountNameFault::Blanks);
    QTest::newRow("right-to-left mark first") << QStringLiteral("\u200Fali") << hidden;
    QTest::newRow("override inside") << QStringLiteral("ad\u202Emin") << hidden;
    // Put together with append, so that a zero character really stands in the middle of the name
    // and x follows it.
    QTest::newRow("NUL") << QStringLiteral("ali").append(QChar(0)).append(u'x') << hidden;
    QTest::newRow("tab inside") << "al\ti" << hidden;
    QTest::newRow("200,000 characters") << QString(200000, u'a') << tooLong;
    // The limit is 50 characters: 51 are refused here and 50 are stored in the last row. The
    // letter takes two bytes in UTF-8, so a limit counted in bytes would refuse that last row as
    // well.
    QTest::newRow("51 characters") << QString(51, u'ب') << tooLong;
    QTest::newRow("another account in capitals") << "ADMIN" << UserAdmin::kDuplicateName;
    QTest::newRow("50 characters") << QString(50, u'ب') << "";
}

void TestUsers::namesThatLookLikeOthers() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    Bench b;
    UserAdmin users(b.t.db(), b.s, b.p);
    users.load();
    // Passing the unchanged name and no password steps from admin to ali without editing anything.
    users.move(UserAdmin::Move::Next, users.current()->name, QString());
    QCOMPARE(users.current()->name, QStringLiteral("ali"));
    // Both ways a name is written: a renamed account, then a new one.
    QString before = b.t.snapshot();
    if (!message.isEmpty()) b.p.expect(message);
    // The move returns true only when the edit was stored, which is expected just for the row
    // without a message.
    QCOMPARE(users.move(UserAdmin::Move::Next, name, QStringLiteral("pw-new-1")), message.isEmpty());
    WB_VERIFY_PROMPTS(b.p);
    // A refusal must also end its transaction; one left open would hold up the writes that follow.
    QVERIFY(!b.t->inTransaction());
    if (message.isEmpty()) {
        QVERIFY(b.logsIn(name, QStringLiteral("pw-new-1")));
        // The login matches names as the dialog keeps them apart: blanks at the ends and case do not count.
        QVERIFY(b.logsIn(QStringLiteral(" ") + name + QStringLiteral(" "), QStringLiteral("pw-new-1")));
        // The 50-character name now belongs to the renamed account, so the new account below has
        // to be refused as a duplicate. The snapshot is renewed because the rename did change the
        // database.
        message = UserAdmin::kDuplicateName;  // now taken
        before = b.t.snapshot();
    } else {
        QCOMPARE(b.t.snapshot(), before);
    }
    users.startNew();
    b.p.expect(message);
    // False in every row: a bad name fails as it did in the rename, and the one good name is
    // already taken.
    QVERIFY(!users.save(name, QStringLiteral("pw-new-2"), 1));
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(!b.t->inTransaction());
    QCOMPARE(b.t.snapshot(), before);
}

WB_ADMIN_SUITE(TestUsers)
#include "test_users.moc"
