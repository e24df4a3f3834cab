#include "shell/startup.h"

#include "common/inimodule.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/sharedfiles.h"
#include "record/weighlog.h"
#include "data/auditlog.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "data/schema.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QFile>
#include <QFileInfo>

namespace wb {

namespace {
QString readDbPassword(const QString& appDir) {
    QFile f(QDir(appDir).filePath(QString::fromLatin1(kDbPasswordFile)));
    const FileReach r = reach(f.fileName(), false);
    if (r == FileReach::Missing) return QString();  // an SQLite file needs none
    if (r == FileReach::Denied)
        throw StartupError(deniedMessage(f.fileName(), QStringLiteral("ملف كلمة سر قاعدة البيانات dbpassword")));
    // A secret: readable by the site's group in its shared folder, else by its owner only.
    if (accessIn(appDir, FileUse::Secret).shared) {
        shareIfOurs(f.fileName(), FileUse::Secret);
    } else {
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (f.permissions() & others) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return readSecretLine(f.fileName()).value_or(QString());
}
}  // namespace

std::unique_ptr<Database> openFromSettings(AppSession& s, const QString& appDir,
                                           const std::function<void(qint64, qint64)>& progress) {
    const QString ini = settingsIniPath(appDir);
    if (reach(ini, false) == FileReach::Denied)
        throw StartupError(deniedMessage(ini, QStringLiteral("ملف الاعدادات settings.ini")));
    if (!QFileInfo(ini).isFile())
        throw StartupError(QStringLiteral("ملف الإعدادات settings.ini غير موجود في المجلد:\n%1")
                               .arg(QDir::toNativeSeparators(appDir)));
    s.AppDir = appDir;
    s.DbPassword = readDbPassword(appDir);

    const QString constring = ReadIniString(QStringLiteral("provider"), QStringLiteral("constring"), ini);
    if (constring.isEmpty())
        throw StartupError(QStringLiteral("المفتاح constring غير موجود في القسم [provider] من ملف settings.ini"));
    // Quoted as needed, so a password holding ";" or a quote stays one value.
    s.ConStr = ConnectionString::replaceToken(constring, QStringLiteral("DBPassword"), s.DbPassword);

    s.DbFile = ReadIniString(QStringLiteral("provider"), QStringLiteral("DBName"), ini);
    if (s.DbFile.isEmpty())
        throw StartupError(QStringLiteral("المفتاح DBName غير موجود في القسم [provider] من ملف settings.ini"));

    s.CreditFirm = ReadIniString(QStringLiteral("credit"), QStringLiteral("firm"), ini);
    s.CreditPhones = ReadIniString(QStringLiteral("credit"), QStringLiteral("phones"), ini);
    s.AuthorLine = ReadIniString(QStringLiteral("credit"), QStringLiteral("author"), ini);
    s.StationName = ReadIniString(QStringLiteral("station"), QStringLiteral("name"), ini);
    s.CreditLine = s.CreditFirm + u' ' + s.CreditPhones;

    try {
        auto db = Database::open(s.ConStr, appDir);
        // A database made before the audit trail existed gets it here, once.
        ensureAuditLog(*db);
        ensureDevices(*db);
        ensureExportQueue(*db);
        ensureSupervision(*db);
        // The weighing record, begun over what the database holds, and this station's key.
        record::startWeighLog(*db, s, progress);
        return db;
    } catch (const Failure& e) {
        // A password written where a shown value stands (Driver, Database) must not reach the screen.
        QString message = e.message();
        if (!s.DbPassword.isEmpty()) message.replace(s.DbPassword, QStringLiteral("****"));
        throw StartupError(message);
    }
}

std::unique_ptr<Database> startUp(AppSession& session, const QString& appDir, Prompter& prompter) {
    // Once per database, the record begins over every ticket already there:
    // on a large site that takes a while, so it is shown.
    std::unique_ptr<QProgressDialog> shown;
    const auto progress = [&shown](qint64 done, qint64 total) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (!shown) {
            shown = std::make_unique<QProgressDialog>(
                QStringLiteral("يبدأ سجل الوزن بتسجيل الوزنات الموجودة، مرة واحدة فقط، انتظر..."), QString(), 0, 1000);
            shown->setObjectName(QStringLiteral("DlgStartWeighLog"));
            shown->setWindowTitle(QStringLiteral("سجل الوزن"));
            shown->setLayoutDirection(Qt::RightToLeft);
            shown->setCancelButton(nullptr);
            shown->setMinimumDuration(0);
            shown->show();
        }
        shown->setValue(total > 0 ? int(std::min<qint64>(done, total) * 1000 / total) : 0);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
        return openFromSettings(session, appDir, progress);
    } catch (const StartupError& e) {
        prompter.critical(e.message());
    }
    return nullptr;
}

}  // namespace wb
