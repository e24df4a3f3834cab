/*
 * Copies the database into the folder named in settings.ini, once a day or on request. Both
 * entries meet in take(), which lets one copy run at a time, chooses a file copy on a worker
 * thread or a pg_dump process by engine, and turns a failure into a message. Either way a local
 * event loop runs during the wait, so the windows keep responding and a second request can arrive;
 * g_running turns that one away.
 */
#include "shell/sitebackup.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/inimodule.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/sharedfiles.h"
#include "data/backup.h"
#include "data/connectionstring.h"
#include "data/database.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <memory>
#include <sys/stat.h>

namespace wb {

namespace {
// Reaches the operator on a menu request; runIfDue() returns quietly when no folder is set.
const QString kNoDir = QStringLiteral(
    "لم يحدد مجلد النسخ الاحتياطية: اكتب المجلد في ملف settings.ini في القسم [backup] بالمفتاح dir=");
// One copy at a time in a run (the day's copy and the menu's may meet).
bool g_running = false;
}  // namespace

QString SiteBackup::busyText() { return QStringLiteral("جار أخذ النسخة الاحتياطية لقاعدة البيانات... يمكن متابعة العمل"); }

QString SiteBackup::alreadyRunningText() {
    return QStringLiteral("النسخة الاحتياطية جارية الآن، انتظر حتى تنتهى ثم اعد المحاولة");
}

// The source is worked out before the thread starts, so the worker uses a path and not the
// connection. An exception must not leave the thread function, so its text travels in error and is
// thrown again on the calling thread.
QString SiteBackup::copyOnWorker(const QString& dir, const QDateTime& now) {
    const QString source = backupSource(db_);
    QString made, error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            made = backupDatabaseFile(source, dir, now);
        } catch (...) {
            error = failureText(std::current_exception());
        }
    }));
    QEventLoop loop;
    // Connected before start(): the signal comes from the worker, so the quit is queued and still
    // ends the loop when the copy finishes before exec().
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The run may be told to end meanwhile: the copy still finishes whole.
    worker->wait();
    if (!error.isEmpty()) throw Failure(error);
    return made;
}

SiteBackup::Settings SiteBackup::settings() const {
    Settings s;
    const QString ini = settingsIniPath(session_.AppDir);
    const QString dir = ReadIniString(QStringLiteral("backup"), QStringLiteral("dir"), ini).trimmed();
    // A relative folder counts from the program folder: ../copies under /opt/wb becomes
    // /opt/copies.
    if (!dir.isEmpty()) s.dir = QDir::cleanPath(QDir(session_.AppDir).absoluteFilePath(dir));
    bool ok = false;
    const int keep = ReadIniString(QStringLiteral("backup"), QStringLiteral("keep"), ini).trimmed().toInt(&ok);
    // Text that is no number, or a negative one, leaves the default of 30; 0 is accepted.
    if (ok && keep >= 0) s.keep = keep;
    return s;
}

bool SiteBackup::runIfDue(const QDateTime& now) {
    const Settings s = settings();
    // The daily copy is for SQLite only; a PostgreSQL database is dumped on request.
    if (s.dir.isEmpty() || db_.engine() != Database::Engine::Sqlite) return false;
    // The name is cut after its day, so the pattern finds a copy made at any hour of today, one
    // from the menu included.
    const QString today = backup::fileName(now).left(QStringLiteral("weighbridge-backup-yyyyMMdd").size());
    if (!QDir(s.dir).entryList({today + QStringLiteral("-*.db")}, QDir::Files).isEmpty()) return false;
    return take(now, false);
}

bool SiteBackup::runNow(const QDateTime& now) { return take(now, true); }

// True only when a copy was made. announce adds the success and already-running messages; a
// failure is shown either way.
bool SiteBackup::take(const QDateTime& now, bool announce) {
    if (g_running) {
        if (announce) prompter_.ask(alreadyRunningText());
        return false;
    }
    g_running = true;
    // The status is cleared before any message, and at the latest on the way out.
    bool busy = false;
    // Reports changes only, so the call before a message and the one in Done clear the status
    // once.
    const auto say = [&](bool on) {
        if (busy == on) return;
        busy = on;
        if (status_) status_(on ? busyText() : QString());
    };
    // Runs on every way out from here, so g_running cannot stay set and block later copies. It is
    // declared after busy, which say refers to, and so is destroyed before it.
    struct Done {
        std::function<void(bool)> say;
        ~Done() {
            say(false);
            g_running = false;
        }
    } done{say};
    const Settings s = settings();
    try {
        if (s.dir.isEmpty()) throw Failure(kNoDir);
        QString made;
        say(true);
        if (db_.engine() == Database::Engine::Sqlite) {
            made = copyOnWorker(s.dir, now);
            // Reached only when the copy succeeded, so a failed one removes no older copies.
            pruneBackups(s.dir, s.keep, now);
        } else {
            // The server's own dump tool; the password goes through the environment, never the command line.
            const QString tool = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
            if (tool.isEmpty())
                throw Failure(QStringLiteral("أداة النسخ الاحتياطي لخادم PostgreSQL (pg_dump) غير مثبتة على هذا الجهاز.\n"
                                             "ثبت الحزمة postgresql-client ثم أعد المحاولة"));
            QString err;
            const ConnectionString cs = ConnectionString::parse(session_.ConStr, &err);
            if (!err.isEmpty()) throw Failure(err);
            // Lives to the end of this branch, covering the dump, the rename and the removal of a
            // failed part.
            const BackupFolderLock held(s.dir);
            made = QDir(s.dir).filePath(backup::fileName(now).replace(QStringLiteral(".db"), QStringLiteral(".dump")));
            // The dump gets its final name only when complete, so a broken-off one cannot pass for
            // a backup.
            const QString part = made + QStringLiteral(".part");
            // The dump is the site's tickets: its folder's access from its first byte.
            if (!createNewFile(part, FileUse::Data))
                throw Failure(QStringLiteral("تعذر انشاء ملف النسخة الاحتياطية:\n%1").arg(QDir::toNativeSeparators(part)));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (!cs.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), cs.password);
            p.setProcessEnvironment(env);
            // Runs in the child before the tool starts: a file it creates with mode 0666 ends as
            // 0600. The part file exists already and keeps its own access.
            p.setChildProcessModifier([] { ::umask(077); });
            QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), part};
            if (!cs.host.isEmpty()) args << QStringLiteral("-h") << cs.host;
            if (cs.port > 0) args << QStringLiteral("-p") << QString::number(cs.port);
            if (!cs.user.isEmpty()) args << QStringLiteral("-U") << cs.user;
            // The -- ends the options, so a database name beginning with a dash is still read as a
            // name.
            args << QStringLiteral("--") << cs.database;
            // The windows stay usable while the server writes its dump.
            QEventLoop loop;
            QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
            QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
            p.start(tool, args);
            // A failed start may be signalled before the loop runs; entering it then would wait
            // for a quit that has already gone by.
            if (p.state() != QProcess::NotRunning) loop.exec();
            // An error may end the loop before the process ends (a crash, a lost pipe): only then
            // is it waited for. Its end is read from it, never from a second wait's answer.
            if (p.state() != QProcess::NotRunning) p.waitForFinished(-1);
            QString why;
            // Tested first, because a process that never ran has no meaningful exit status or
            // code.
            if (p.error() == QProcess::FailedToStart) {
                why = p.errorString();
            } else if (p.exitStatus() != QProcess::NormalExit) {
                why = QStringLiteral("توقفت الأداة قبل أن تنتهى");
            } else if (p.exitCode() != 0) {
                why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().left(500);
                if (why.isEmpty()) why = QStringLiteral("انتهت برمز %1").arg(p.exitCode());
            } else {
                // QFile::rename() does not overwrite, so a file already under the final name must
                // go first.
                QFile::remove(made);
                if (!QFile::rename(part, made)) why = QStringLiteral("تعذرت تسمية النسخة");
            }
            if (!why.isEmpty()) {
                QFile::remove(part);
                throw Failure(QStringLiteral("لم تنجح أداة pg_dump:\n%1").arg(why));
            }
        }
        say(false);
        if (announce) prompter_.ask(QStringLiteral("تم أخذ النسخة الاحتياطية:\n%1").arg(QDir::toNativeSeparators(made)));
        return true;
    } catch (...) {
        say(false);
        prompter_.critical(QStringLiteral("تعذر أخذ النسخة الاحتياطية، ويمكن متابعة العمل:\n%1")
                               .arg(failureText(std::current_exception())));
    }
    return false;
}

}  // namespace wb
