// The first-run set-up through its controls: a new SQLite database, an
// existing one, a server that cannot be reached, every refusal, and cancel;
// nothing is written before the end, and what is written starts the program.
#include "common/accountname.h"
#include "common/appsession.h"
#include "common/inimodule.h"
#include "common/paths.h"
#include "data/database.h"
#include "data/initdb.h"
#include "shell/accounts.h"
#include "shell/firstrun.h"
#include "shell/frmfirstrun.h"
#include "shell/startup.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace wb;
using wb::test::Pty;
using wb::test::ScriptedPrompter;

namespace {

// A program folder without settings.ini, a scale on a pseudo-terminal.
struct Site {
    // Order matters: f is built from dir and p, so both are declared before it. Destruction runs
    // in reverse, so the dialog goes before the prompter it refers to and before the folder is
    // removed.
    QTemporaryDir dir;
    Pty pty;
    ScriptedPrompter p;
    FrmFirstRun f{dir.path(), p};
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Answers that the set-up accepts as they stand. refusals() spoils one of them, then calls
    // this again to put every box right, so a field that gets a refusal row must also be set here.
    void fillNew() {
        f.OptNewDb->setChecked(true);
        f.TxtDbFile->setText(path("site.db"));
        f.TxtAdminName->setText(QStringLiteral("مدير"));
        f.TxtAdminPassword->setText(QStringLiteral("s3cret-word"));
        f.TxtAdminPassword2->setText(QStringLiteral("s3cret-word"));
        f.CmbPort->setEditText(pty.path);
    }
    // Hidden and system entries are included so that a leftover dot-file would show up. QDir sorts
    // by name unless told otherwise, and newSqliteDatabase() compares against a list in that
    // order. Subfolders are not listed.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// With WB_SCREENSHOTS=DIR set, the dialog as rendered is saved as DIR/name.
void saveScreenshot(QWidget* w, const char* name) {
    // An unset variable reads as an empty string, and then the dialog is not even shown; with it
    // set, the dialog stays visible after the grab.
    const QString dir = QString::fromLocal8Bit(qgetenv("WB_SCREENSHOTS"));
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->show();
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// Opens the database the way a fresh start does, from the settings in appDir alone, with a new
// session. It can succeed only if the settings, the database and the stored account agree. Prompts
// go to a local p, so the caller's expectations are untouched.
bool loginWorks(const QString& appDir, const QString& name, const QString& password) {
    AppSession s;
    ScriptedPrompter p;
    auto db = openFromSettings(s, appDir);
    Accounts accounts(*db, s, p);
    return accounts.login(name, password);
}

}  // namespace

class TestFirstRun : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. sodium_init() returns 0 the first time, 1 if it was already
    // initialised and -1 on failure, hence the test for >= 0.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void needed();
    void newSqliteDatabase();
    void existingDatabase();
    void refusals_data();
    void refusals();
    void serverThatCannotBeReached();
    void serverConnectionString();
    void cancelWritesNothing();
};

// Three states of the settings in turn: no file, a file with an empty constring, and a filled one.
// Only the last ends the need for set-up.
void TestFirstRun::needed() {
    QTemporaryDir dir;
    QVERIFY(FirstRunSetup::needed(dir.path()));
    QFile f(settingsIniPath(dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; delivered by the package: no connection yet\n[provider]\nconstring=\n");
    // Closing flushes the text to disk; needed() opens the file by its path and would otherwise
    // miss it.
    f.close();
    QVERIFY(FirstRunSetup::needed(dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // x.db does not exist, yet set-up is no longer needed: a connection string is enough, whether
    // or not it leads to a database.
    f.write("[provider]\nconstring=Driver=QSQLITE;Database=x.db\n");
    f.close();
    QVERIFY(!FirstRunSetup::needed(dir.path()));
}

void TestFirstRun::newSqliteDatabase() {
    Site s;
    // Without a pseudo-terminal the port box would stay empty and the set-up would be refused for
    // that, so this is checked first.
    QVERIFY(!s.pty.path.isEmpty());
    QCOMPARE(s.f.layoutDirection(), Qt::RightToLeft);
    // Read before fillNew() touches anything: a fresh dialog starts on the new-database choice,
    // with the server fields off.
    QVERIFY(s.f.FrameAdmin->isEnabled());
    QVERIFY(!s.f.FrameServer->isEnabled());
    s.fillNew();
    saveScreenshot(&s.f, "first-run-setup.png");
    QSignalSpy accepted(&s.f, &QDialog::accepted);
    s.f.CmdOk->click();
    WB_VERIFY_PROMPTS(s.p);
    QCOMPARE(accepted.count(), 1);

    const QString ini = settingsIniPath(s.dir.path());
    QCOMPARE(ReadIniString(QStringLiteral("provider"), QStringLiteral("constring"), ini),
             QStringLiteral("Driver=QSQLITE;Database=%1").arg(s.path("site.db")));
    QCOMPARE(ReadIniString(QStringLiteral("ports"), QStringLiteral("1"), ini), s.pty.path);
    // For a file owned by the current user, Qt reports the User flags beside the Owner ones, so
    // they are masked out. Mode 0600 leaves ReadOwner and WriteOwner and passes; 0640 would also
    // leave ReadGroup and fail.
    for (const char* secret : {"dbpassword", "site.db", "stationkey"})
        QCOMPARE(QFile(s.path(secret)).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFile(s.path("dbpassword")).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // No temporary file is left behind; the station's key is made with the set-up.
    QCOMPARE(s.files(), (QStringList{QStringLiteral("dbpassword"), QStringLiteral("settings.ini"), QStringLiteral("site.db"),
                                     QStringLiteral("stationkey")}));
    // The program starts from what was written, and the account logs in.
    QVERIFY(!FirstRunSetup::needed(s.dir.path()));
    QVERIFY(loginWorks(s.dir.path(), QStringLiteral("مدير"), QStringLiteral("s3cret-word")));
    // Shows that the login above passed because of its password and not because any password is
    // accepted.
    QVERIFY(!loginWorks(s.dir.path(), QStringLiteral("مدير"), QStringLiteral("wrong")));
}

void TestFirstRun::existingDatabase() {
    Site s;
    // Made without the dialog and with its own administrator. The existing-database choice asks
    // for no account, so this one must still log in afterwards. An empty result from
    // createDeliveredDatabase() means success.
    NewDatabase spec;
    spec.path = s.path("old.db");
    spec.adminName = QStringLiteral("boss");
    spec.adminPassword = QStringLiteral("old-password");
    QVERIFY(createDeliveredDatabase(spec).isEmpty());
    s.f.OptExistingDb->setChecked(true);
    QVERIFY(!s.f.FrameAdmin->isEnabled());
    s.f.TxtDbFile->setText(QStringLiteral("old.db"));  // relative to the program folder
    s.f.CmbPort->setEditText(s.pty.path);
    s.f.CmdOk->click();
    WB_VERIFY_PROMPTS(s.p);
    QCOMPARE(s.f.result(), int(QDialog::Accepted));
    QVERIFY(loginWorks(s.dir.path(), QStringLiteral("boss"), QStringLiteral("old-password")));
}

// Each row spoils one box of an otherwise good form. A leading @ in value stands for the Site's
// folder, which does not exist yet when the rows are built: "@taken.db" becomes taken.db inside
// it.
void TestFirstRun::refusals_data() {
    QTest::addColumn<QString>("field");  // objectName of the box changed
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");  // the start of the message
    QTest::newRow("no file") << "TxtDbFile" << "" << "اكتب مسار ملف قاعدة البيانات";
    QTest::newRow("file exists") << "TxtDbFile" << "@taken.db" << "يوجد ملف بهذا الاسم بالفعل";
    QTest::newRow("no such folder") << "TxtDbFile" << "@nowhere/site.db" << "لا يمكن انشاء ملف فى المجلد";
    // Two spaces, not an empty string: a blank name counts as no name.
    QTest::newRow("no account name") << "TxtAdminName" << "  " << "اكتب اسم حساب مدير النظام";
    // The rule of every account name, as the users dialog keeps it.
    const QString hidden = accountNameMessage(AccountNameFault::Hidden);
    QTest::newRow("name after a right-to-left mark") << "TxtAdminName" << QStringLiteral("\u200Fمدير") << hidden;
    QTest::newRow("name with an override") << "TxtAdminName" << QStringLiteral("مد\u202Eير") << hidden;
    // Built with append because a C string would end at the NUL. The x after it makes the NUL an
    // inner character of the name.
    QTest::newRow("name with a NUL") << "TxtAdminName" << QStringLiteral("مدير").append(QChar(0)) + u'x' << hidden;
    QTest::newRow("name too long") << "TxtAdminName" << QString(200000, u'م')
                                   << accountNameMessage(AccountNameFault::TooLong);
    // The second box still holds the long password, so the two also differ; the length message is
    // expected, so length is checked before equality.
    QTest::newRow("short password") << "TxtAdminPassword" << "abc" << "كلمة سر مدير النظام يجب الا تقل عن";
    // As long as the right password, 11 characters, and different only in the last one, so nothing
    // but the comparison can refuse it.
    QTest::newRow("passwords differ") << "TxtAdminPassword2" << "s3cret-wore" << "كلمتا السر غير متطابقتين";
    QTest::newRow("no port") << "CmbPort" << "" << "اختر منفذ الميزان";
    QTest::newRow("port not a path") << "CmbPort" << "COM1" << "مسار منفذ الميزان يجب ان يبدأ";
    QTest::newRow("port missing") << "CmbPort" << "/dev/ttyNOSUCH9" << "منفذ الميزان غير موجود";
}

void TestFirstRun::refusals() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Site s;
    // Present in every row, though only "file exists" points at it, so the folder listing before
    // the click is never empty.
    QFile taken(s.path("taken.db"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    s.fillNew();
    if (value.startsWith(u'@')) value = s.dir.filePath(value.mid(1));
    // The port is a combo box, which the QLineEdit lookup by object name would not find. Any other
    // field named in a row must be a QLineEdit, or findChild() gives null.
    if (field == QLatin1String("CmbPort")) s.f.CmbPort->setEditText(value);
    else s.f.findChild<QLineEdit*>(field)->setText(value);
    // Taken after the form is spoiled and before OK, so equality afterwards proves that the
    // refused attempt left no new file, not even a partial database.
    const QStringList before = s.files();
    s.p.expectContaining(message);
    s.f.CmdOk->click();
    WB_VERIFY_PROMPTS(s.p);
    QVERIFY(s.f.result() != QDialog::Accepted);
    QCOMPARE(s.files(), before);
    QVERIFY(!QFile::exists(s.path("site.db")));
    // Put right, the same dialog goes on.
    s.fillNew();
    s.f.CmdOk->click();
    WB_VERIFY_PROMPTS(s.p);
    QCOMPARE(s.f.result(), int(QDialog::Accepted));
}

void TestFirstRun::serverThatCannotBeReached() {
    Site s;
    s.f.OptServer->setChecked(true);
    QVERIFY(s.f.FrameServer->isEnabled());
    QVERIFY(!s.f.TxtDbFile->isEnabled());
    s.f.TxtHost->setText(QStringLiteral("127.0.0.1"));
    // Port 1 is a valid number, so the failure comes from connecting. 99999 further down is above
    // the highest TCP port, 65535, and must bring the message about the port number instead.
    s.f.TxtPort->setText(QStringLiteral("1"));  // nothing listens there
    s.f.TxtUser->setText(QStringLiteral("weigher"));
    s.f.TxtServerPassword->setText(QStringLiteral("pw-never-shown"));
    s.f.CmbPort->setEditText(s.pty.path);
    saveScreenshot(&s.f, "first-run-server.png");
    s.p.expectContaining(QStringLiteral("تعذر الاتصال بقاعدة البيانات"));
    s.f.CmdTestConnection->click();
    WB_VERIFY_PROMPTS(s.p);
    s.p.expectContaining(QStringLiteral("تعذر الاتصال بقاعدة البيانات"));
    s.f.CmdOk->click();
    WB_VERIFY_PROMPTS(s.p);
    // Neither the connection test nor the failed OK may leave a file, so the typed password is not
    // on disk either.
    QVERIFY(s.files().isEmpty());
    s.f.TxtPort->setText(QStringLiteral("99999"));
    s.p.expectContaining(QStringLiteral("رقم منفذ الخادم"));
    s.f.CmdTestConnection->click();
    WB_VERIFY_PROMPTS(s.p);
}

void TestFirstRun::serverConnectionString() {
    FirstRunAnswers a;
    a.database = FirstRunAnswers::Database::Server;
    a.host = QStringLiteral("db.site");
    a.port = QStringLiteral("5433");
    a.serverDatabase = QStringLiteral("weigh;bridge");
    a.user = QStringLiteral("scale");
    // The semicolon separates the parts of the string, so a value containing one is quoted;
    // unquoted, the database name would end at "weigh". No password is set in a, so the closing
    // DBPassword is not taken from the answers.
    QCOMPARE(FirstRunSetup::connectionString(a),
             QStringLiteral("Driver=QPSQL;Host=db.site;Port=5433;Database=\"weigh;bridge\";User=scale;Password=DBPassword"));
}

void TestFirstRun::cancelWritesNothing() {
    Site s;
    // The form is complete and would be accepted, so the empty folder is due to the cancel and not
    // to a refusal.
    s.fillNew();
    s.f.CmdCancel->click();
    WB_VERIFY_PROMPTS(s.p);
    QCOMPARE(s.f.result(), int(QDialog::Rejected));
    QVERIFY(s.files().isEmpty());
}

QTEST_MAIN(TestFirstRun)
#include "test_firstrun.moc"
