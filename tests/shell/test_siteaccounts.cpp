// The accounts of one site share what the programs create: in a folder
// shared with a group, the set-up's settings.ini, dbpassword and database
// (with its journals) and the backups belong to that group; elsewhere they
// stay their owner's. An account outside the group, or one denied the
// database, is told which file and what to ask for, never sent to the set-up.
#include "common/appsession.h"
#include "common/paths.h"
#include "common/sharedfiles.h"
#include "data/backup.h"
#include "data/database.h"
#include "shell/accounts.h"
#include "shell/firstrun.h"
#include "shell/startup.h"
#include "support/scriptedprompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wb;
using wb::test::ScriptedPrompter;

namespace {
constexpr gid_t kSiteGroup = 4242;  // a group nobody below is given, unless named a member
constexpr uid_t kOtherAccount = 65534;

struct Mode {
    mode_t mode;
    gid_t group;
};
Mode modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, gid_t(-1)};
    return {mode_t(st.st_mode & 07777), st.st_gid};
}

// A set-up through the service, as the dialog's OK does it.
QString setUp(const QString& folder) {
    FirstRunAnswers a;
    a.database = FirstRunAnswers::Database::NewFile;
    a.file = QDir(folder).filePath(QStringLiteral("site.db"));
    a.adminName = QStringLiteral("مدير");
    a.adminPassword = a.adminPassword2 = QStringLiteral("s3cret-word");
    a.device = QStringLiteral("/dev/null");
    return FirstRunSetup(folder).finish(a);
}

// Runs fn as another account (with these groups) in a child process and
// returns what it returned.
QString asAccount(const std::vector<gid_t>& groups, const std::function<QString()>& fn) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        QString out;
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kOtherAccount) != 0 || ::setuid(kOtherAccount) != 0)
            out = QStringLiteral("cannot change account");
        else
            out = fn();
        const QByteArray bytes = out.toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], bytes.constData(), size_t(bytes.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(got);
}

// Opens the site, logs in and writes a row; "ok" or the message shown.
QString useSite(const QString& folder) {
    try {
        if (FirstRunSetup::needed(folder)) return QStringLiteral("set-up asked");
        AppSession s;
        ScriptedPrompter p;
        auto db = openFromSettings(s, folder);
        if (!Accounts(*db, s, p).login(QStringLiteral("مدير"), QStringLiteral("s3cret-word"))) return QStringLiteral("no login");
        db->execute(QStringLiteral("insert into weight (ID, Car_No) values (77, 'second account')"));
        return QStringLiteral("ok");
    } catch (const StartupError& e) {
        return e.message();
    } catch (const DbError& e) {
        return e.message();
    }
}
}  // namespace

class TestSiteAccounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void folderDecides_data();
    void folderDecides();
    void otherAccounts();
};

void TestSiteAccounts::folderDecides_data() {
    QTest::addColumn<bool>("shared");
    QTest::newRow("folder shared with a group") << true;
    QTest::newRow("private folder") << false;
}

void TestSiteAccounts::folderDecides() {
    QFETCH(bool, shared);
    QTemporaryDir tmp;
    const QString site = tmp.filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkdir(site));
    // Without root, the account's own group stands for the site's.
    const gid_t group = ::geteuid() == 0 ? kSiteGroup : ::getegid();
    if (shared) {
        QCOMPARE(::chown(QFile::encodeName(site).constData(), uid_t(-1), group), 0);
        QCOMPARE(::chmod(QFile::encodeName(site).constData(), 02770), 0);
    } else {
        QCOMPARE(::chmod(QFile::encodeName(site).constData(), 0755), 0);
    }
    QCOMPARE(setUp(site), QString());
    const QString db = QDir(site).filePath(QStringLiteral("site.db"));
    {
        AppSession s;
        auto opened = openFromSettings(s, site);
        const QString backups = QDir(site).filePath(QStringLiteral("backups/daily"));
        const QString copy = backupDatabase(*opened, backups, QDateTime::currentDateTime());
        const struct {
            QString path;
            mode_t sharedMode, privateMode;
        } want[] = {
            {settingsIniPath(site), 0660, 0600},
            {QDir(site).filePath(QStringLiteral("dbpassword")), 0640, 0600},
            {db, 0660, 0600},
            {db + QStringLiteral("-wal"), 0660, 0600},
            {db + QStringLiteral("-shm"), 0660, 0600},
            {copy, 0660, 0600},
        };
        for (const auto& w : want) {
            const Mode m = modeOf(w.path);
            QVERIFY2(m.mode == (shared ? w.sharedMode : w.privateMode),
                     qPrintable(QStringLiteral("%1: %2").arg(w.path).arg(m.mode, 0, 8)));
            if (shared) QCOMPARE(m.group, group);
        }
        if (shared) {
            QCOMPARE(modeOf(backups).mode, mode_t(02770));
            QCOMPARE(modeOf(backups).group, group);
        } else {
            QCOMPARE(modeOf(backups).mode & 077, mode_t(0777 & ~[] { const mode_t u = ::umask(0); ::umask(u); return u; }()) & 077);
        }
    }

    // A database an older version made owner-only is opened to the group by its owner's next start.
    QCOMPARE(::chmod(QFile::encodeName(db).constData(), 0600), 0);
    {
        AppSession s;
        auto opened = openFromSettings(s, site);
    }
    QCOMPARE(modeOf(db).mode, mode_t(shared ? 0660 : 0600));
}

void TestSiteAccounts::otherAccounts() {
    if (::geteuid() != 0) QSKIP("changing to another account needs root");
    QTemporaryDir tmp;
    QCOMPARE(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString site = tmp.filePath(QStringLiteral("site"));
    QVERIFY(QDir().mkdir(site));
    QCOMPARE(::chown(QFile::encodeName(site).constData(), 0, kSiteGroup), 0);
    QCOMPARE(::chmod(QFile::encodeName(site).constData(), 02770), 0);
    QCOMPARE(setUp(site), QString());

    // A member of the group uses the site as its owner does.
    QCOMPARE(asAccount({kSiteGroup}, [&] { return useSite(site); }), QStringLiteral("ok"));

    // An account outside it is told which file, and whom to ask; no set-up, no second copy.
    const QString refused = asAccount({}, [&] { return useSite(site); });
    QVERIFY2(refused.contains(QStringLiteral("settings.ini")) && refused.contains(QStringLiteral("sudo adduser")) &&
                 refused.contains(QStringLiteral("4242")),
             qPrintable(refused));

    // A settings.ini the account may read, in an open folder, but a database it may not.
    QCOMPARE(::chmod(QFile::encodeName(site).constData(), 02775), 0);
    QCOMPARE(::chmod(QFile::encodeName(settingsIniPath(site)).constData(), 0664), 0);
    QCOMPARE(::chmod(QFile::encodeName(QDir(site).filePath(QStringLiteral("dbpassword"))).constData(), 0644), 0);
    const QString noDb = asAccount({}, [&] { return useSite(site); });
    QVERIFY2(noDb.contains(QStringLiteral("ملف قاعدة البيانات")) && noDb.contains(QStringLiteral("site.db")) &&
                 noDb.contains(QStringLiteral("sudo adduser")),
             qPrintable(noDb));
    QCOMPARE(QDir(site).entryList({QStringLiteral("settings.ini*")}, QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_MAIN(TestSiteAccounts)
#include "test_siteaccounts.moc"
