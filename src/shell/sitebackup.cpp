#include "shell/sitebackup.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/inimodule.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "data/backup.h"
#include "data/connectionstring.h"
#include "data/database.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace wb {

namespace {
const QString kNoDir = QStringLiteral(
    "لم يحدد مجلد النسخ الاحتياطية: اكتب المجلد في ملف settings.ini في القسم [backup] بالمفتاح dir=");
}

SiteBackup::Settings SiteBackup::settings() const {
    Settings s;
    const QString ini = settingsIniPath(session_.AppDir);
    const QString dir = ReadIniString(QStringLiteral("backup"), QStringLiteral("dir"), ini).trimmed();
    if (!dir.isEmpty()) s.dir = QDir::cleanPath(QDir(session_.AppDir).absoluteFilePath(dir));
    bool ok = false;
    const int keep = ReadIniString(QStringLiteral("backup"), QStringLiteral("keep"), ini).trimmed().toInt(&ok);
    if (ok && keep >= 0) s.keep = keep;
    return s;
}

bool SiteBackup::runIfDue(const QDateTime& now) {
    const Settings s = settings();
    if (s.dir.isEmpty() || db_.engine() != Database::Engine::Sqlite) return false;
    const QString today = backup::fileName(now).left(QStringLiteral("weighbridge-backup-yyyyMMdd").size());
    if (!QDir(s.dir).entryList({today + QStringLiteral("-*.db")}, QDir::Files).isEmpty()) return false;
    return take(now, false);
}

bool SiteBackup::runNow(const QDateTime& now) { return take(now, true); }

bool SiteBackup::take(const QDateTime& now, bool announce) {
    const Settings s = settings();
    try {
        if (s.dir.isEmpty()) throw Failure(kNoDir);
        QString made;
        if (db_.engine() == Database::Engine::Sqlite) {
            made = backupDatabase(db_, s.dir, now);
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
            if (!QDir().mkpath(s.dir))
                throw Failure(QStringLiteral("مجلد النسخ الاحتياطية غير موجود ولا يمكن إنشاؤه:\n%1").arg(s.dir));
            made = QDir(s.dir).filePath(backup::fileName(now).replace(QStringLiteral(".db"), QStringLiteral(".dump")));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (!cs.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), cs.password);
            p.setProcessEnvironment(env);
            QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), made};
            if (!cs.host.isEmpty()) args << QStringLiteral("-h") << cs.host;
            if (cs.port > 0) args << QStringLiteral("-p") << QString::number(cs.port);
            if (!cs.user.isEmpty()) args << QStringLiteral("-U") << cs.user;
            args << QStringLiteral("--") << cs.database;
            p.start(tool, args);
            if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                throw Failure(QStringLiteral("لم تنجح أداة pg_dump:\n%1").arg(QString::fromLocal8Bit(p.readAllStandardError()).left(500)));
        }
        if (announce) prompter_.ask(QStringLiteral("تم أخذ النسخة الاحتياطية:\n%1").arg(QDir::toNativeSeparators(made)));
        return true;
    } catch (const Failure& f) {
        prompter_.critical(QStringLiteral("تعذر أخذ النسخة الاحتياطية، ويمكن متابعة العمل:\n%1").arg(f.message()));
    } catch (const std::exception& e) {
        prompter_.critical(QStringLiteral("تعذر أخذ النسخة الاحتياطية، ويمكن متابعة العمل:\n%1").arg(QString::fromUtf8(e.what())));
    }
    return false;
}

}  // namespace wb
