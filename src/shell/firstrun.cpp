/*
 * Turns the answers of the first-run form into a working program folder. The checks write nothing;
 * finish() runs them again, then writes the settings and the password to temporary files, creates
 * a new database if one was chosen, obtains the station's key and moves the two files into place.
 * settings.ini is moved last because needed() judges the folder by it. A relative database path is
 * resolved against the program folder when the file is checked, opened or created here, but
 * settings.ini gets it as typed.
 */
#include "shell/firstrun.h"

#include "common/accountname.h"
#include "common/bidi.h"
#include "common/inimodule.h"
#include "common/paths.h"
#include "common/sharedfiles.h"
#include "record/stationkey.h"
#include "common/failure.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "data/initdb.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb {

namespace {
const QString kPackageDataDir = QStringLiteral("/var/lib/weighbridge");
// Compared with QString::size(), which counts UTF-16 units: five are refused, six pass.
constexpr int kMinPassword = 6;

// Finds the control characters 0x00 to 0x1F and 0x7F. The answers end up in single lines of
// settings.ini, where a line break inside a value would start another line.
bool hasControl(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// A relative path counts from the program folder, not from the working directory. With appDir
// /opt/wb, "data/../w.db" gives /opt/wb/w.db; an absolute path is only trimmed and cleaned.
QString absolute(const QString& appDir, const QString& path) {
    return QDir::cleanPath(QDir(appDir).absoluteFilePath(path.trimmed()));
}

// Writes a new file beside its final name, with what its folder decides for
// its use, and syncs it.
bool writeTemp(const QString& path, FileUse use, const QByteArray& bytes, QString* tmp) {
    // mkstemp() overwrites the six X characters in this buffer with the name it chose, so the
    // buffer holds the real path afterwards. Using the target's own folder keeps the later
    // rename() on one file system.
    QByteArray name = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    // Access is set while the file is still empty, so no password byte is written before it.
    if (!applyAccess(fd, QFileInfo(path).absolutePath(), use)) {
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    // write() may take fewer bytes than offered: if 60 of 100 are written, the next round offers
    // the other 40. Empty input skips the loop and leaves an empty file.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t k = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (k <= 0) {
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        done += k;
    }
    // A write error can surface as late as fsync() or close(), so the file counts only when both
    // succeed.
    const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0;
    *tmp = QFile::decodeName(name);
    if (!ok) ::unlink(name.constData());
    return ok;
}

// Replaces target by tmp. Where the folder refuses replacing a file it does
// not own (a shared program folder), an existing writable file is rewritten
// in place instead.
bool moveInto(const QString& tmp, const QString& target) {
    // rename() swaps the file in one step: a reader finds the old content or the new, not a
    // mixture.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) == 0) return true;
    QFile in(tmp), out(target);
    // The order matters: tmp must be open for reading before Truncate empties the target. Writing
    // an empty password file returns 0, hence the test for >= 0.
    const bool ok = QFileInfo(target).isFile() && in.open(QIODevice::ReadOnly) &&
                    out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(in.readAll()) >= 0 && out.flush();
    out.close();
    QFile::remove(tmp);
    return ok;
}
}  // namespace

FirstRunSetup::FirstRunSetup(QString appDir) : appDir_(std::move(appDir)) {}

bool FirstRunSetup::needed(const QString& appDir) {
    const QString ini = settingsIniPath(appDir);
    // One this account may not read is there all the same: the start says so, and no second copy is made.
    if (reach(ini, false) == FileReach::Denied) return false;
    if (!QFileInfo(ini).isFile()) return true;
    // Blanks alone count as no connection string.
    return ReadIniString(QStringLiteral("provider"), QStringLiteral("constring"), ini).trimmed().isEmpty();
}

QString FirstRunSetup::defaultDatabaseFile(const QString& appDir) {
    const QFileInfo shared(kPackageDataDir);
    // The shared folder must be writable for this account, not merely present, to be suggested.
    const QString dir = shared.isDir() && shared.isWritable() ? kPackageDataDir : appDir;
    return QDir(dir).filePath(QStringLiteral("weighbridge.db"));
}

QStringList FirstRunSetup::serialDevices() {
    QStringList out;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) out << p.systemLocation();
    // Plain string order, so ttyUSB10 comes before ttyUSB2.
    out.sort();
    return out;
}

QString FirstRunSetup::checkFolder() const {
    const QFileInfo dir(appDir_);
    const QFileInfo ini(settingsIniPath(appDir_));
    // The folder must be writable even when settings.ini exists, because dbpassword is created and
    // moved there.
    const bool canWrite = ini.exists() ? ini.isWritable() && dir.isWritable() : dir.isWritable();
    if (!canWrite)
        return QStringLiteral("لا يمكن الكتابة فى مجلد البرنامج:\n%1\nاطلب من مدير الجهاز اضافتك الى مجموعة weighbridge "
                              "او شغل الاعداد بحساب يملك المجلد.")
            .arg(ltrIsolate(QDir::toNativeSeparators(appDir_)));
    return {};
}

QString FirstRunSetup::checkDatabase(const FirstRunAnswers& a) const {
    using D = FirstRunAnswers::Database;
    if (a.database == D::Server) {
        if (a.host.trimmed().isEmpty()) return QStringLiteral("اكتب اسم او عنوان خادم قاعدة البيانات");
        // The port goes into the connection string unquoted, so it has to be a plain number.
        if (!ConnectionString::portNumber(a.port.trimmed())) return QStringLiteral("رقم منفذ الخادم يجب ان يكون رقما من 1 الى 65535");
        if (a.serverDatabase.trimmed().isEmpty()) return QStringLiteral("اكتب اسم قاعدة البيانات على الخادم");
        if (a.user.trimmed().isEmpty()) return QStringLiteral("اكتب اسم مستخدم قاعدة البيانات");
        if (a.serverPassword.isEmpty()) return QStringLiteral("اكتب كلمة سر مستخدم قاعدة البيانات");
        // Looks at the text as typed: a tab after the host name is refused although trimming would
        // drop it.
        for (const QString& v : {a.host, a.port, a.serverDatabase, a.user, a.serverPassword})
            if (hasControl(v)) return QStringLiteral("بيانات الخادم تحتوى على حروف غير مسموح بها");
        // DBPassword is the token that testConnection() replaces by the password, so the password
        // may not contain it.
        if (a.serverPassword.contains(u'\n') || a.serverPassword.contains(QStringLiteral("DBPassword")))
            return QStringLiteral("كلمة سر الخادم غير مقبولة");
        return {};
    }
    if (a.file.trimmed().isEmpty()) return QStringLiteral("اكتب مسار ملف قاعدة البيانات");
    if (hasControl(a.file)) return QStringLiteral("مسار ملف قاعدة البيانات يحتوى على حروف غير مسموح بها");
    const QFileInfo f(absolute(appDir_, a.file));
    if (a.database == D::ExistingFile) {
        if (!f.isFile()) return QStringLiteral("ملف قاعدة البيانات غير موجود:\n%1").arg(ltrIsolate(f.filePath()));
        return {};
    }
    // exists() follows links and is false for a link whose target is gone; isSymLink() refuses
    // that name too.
    if (f.exists() || f.isSymLink())
        return QStringLiteral("يوجد ملف بهذا الاسم بالفعل، ولن يُستبدل:\n%1\nاختر \"ملف قاعدة بيانات موجود\" لاستخدامه")
            .arg(ltrIsolate(f.filePath()));
    const QFileInfo dir(f.absolutePath());
    if (!dir.isDir() || !dir.isWritable())
        return QStringLiteral("لا يمكن انشاء ملف فى المجلد:\n%1").arg(ltrIsolate(dir.filePath()));
    const QString name = a.adminName.trimmed();
    if (name.isEmpty()) return QStringLiteral("اكتب اسم حساب مدير النظام");
    if (const AccountNameFault fault = accountNameFault(name); fault != AccountNameFault::None)
        return accountNameMessage(fault);
    if (a.adminPassword.size() < kMinPassword)
        return QStringLiteral("كلمة سر مدير النظام يجب الا تقل عن %1 حروف").arg(ltrIsolate(QString::number(kMinPassword)));
    // Passwords are not trimmed, unlike the account name, so a trailing blank counts.
    if (a.adminPassword != a.adminPassword2) return QStringLiteral("كلمتا السر غير متطابقتين، اكتبها مرتين كما هى");
    return {};
}

QString FirstRunSetup::checkDevice(const FirstRunAnswers& a) const {
    const QString d = a.device.trimmed();
    if (d.isEmpty()) return QStringLiteral("اختر منفذ الميزان او اكتب مسار الجهاز (مثل /dev/ttyUSB0)");
    if (hasControl(d) || !d.startsWith(u'/')) return QStringLiteral("مسار منفذ الميزان يجب ان يبدأ بـ / مثل /dev/ttyUSB0");
    // Only existence is tested. The port is not opened, so one in use elsewhere passes.
    if (!QFileInfo::exists(d)) return QStringLiteral("منفذ الميزان غير موجود على هذا الجهاز:\n%1").arg(ltrIsolate(d));
    return {};
}

// All values go into one arg() call, which fills the markers in a single pass: a %2 typed in a
// host name stays plain text.
QString FirstRunSetup::connectionString(const FirstRunAnswers& a) {
    if (a.database == FirstRunAnswers::Database::Server)
        return QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4;Password=DBPassword")
            .arg(ConnectionString::quoteValue(a.host.trimmed()), a.port.trimmed(),
                 ConnectionString::quoteValue(a.serverDatabase.trimmed()), ConnectionString::quoteValue(a.user.trimmed()));
    return QStringLiteral("Driver=QSQLITE;Database=%1").arg(ConnectionString::quoteValue(a.file.trimmed()));
}

QString FirstRunSetup::testConnection(const FirstRunAnswers& a) const {
    if (const QString why = checkDatabase(a); !why.isEmpty()) return why;
    // A new file has nothing to connect to yet, so passing the checks is enough.
    if (a.database == FirstRunAnswers::Database::NewFile) return {};
    QString con = connectionString(a);
    if (a.database == FirstRunAnswers::Database::ExistingFile)
        con = QStringLiteral("Driver=QSQLITE;Database=%1").arg(ConnectionString::quoteValue(absolute(appDir_, a.file)));
    else
        con = ConnectionString::replaceToken(con, QStringLiteral("DBPassword"), a.serverPassword);
    try {
        auto db = Database::open(con, appDir_);
        // Opening alone proves little, since the name may belong to another program's database;
        // these two tables must be there as well.
        if (!db->hasTable(QStringLiteral("users")) || !db->hasTable(QStringLiteral("TblScaleSetting")))
            return QStringLiteral("قاعدة البيانات لا تحتوى على جداول البرنامج");
    } catch (const DbError& e) {
        QString m = e.message();
        // An error text may repeat the password, so it is masked. An empty one must be skipped,
        // because replacing an empty string would put **** between the characters.
        if (!a.serverPassword.isEmpty()) m.replace(a.serverPassword, QStringLiteral("****"));
        return QStringLiteral("تعذر الاتصال بقاعدة البيانات:\n%1").arg(m);
    }
    return {};
}

// Holds the token instead of the server password. With file w.db and device /dev/ttyUSB0 the text
// has DBName=w.db and, under [ports], 1=/dev/ttyUSB0.
QString FirstRunSetup::settingsText(const FirstRunAnswers& a) const {
    const bool server = a.database == FirstRunAnswers::Database::Server;
    const QString dbName = server ? a.serverDatabase.trimmed() : a.file.trimmed();
    return QStringLiteral("[provider]\nconstring=%1\nDBName=%2\n\n[ports]\n1=%3\n\n[report]\ndestination=preview\n")
        .arg(connectionString(a), dbName, a.device.trimmed());
}

QString FirstRunSetup::finish(const FirstRunAnswers& a) {
    if (const QString why = checkFolder(); !why.isEmpty()) return why;
    // An existing database is checked by connecting to it (which checks the answers first).
    if (const QString why = a.database == FirstRunAnswers::Database::NewFile ? checkDatabase(a) : testConnection(a);
        !why.isEmpty())
        return why;
    if (const QString why = checkDevice(a); !why.isEmpty()) return why;

    // The files first, beside their final names; nothing visible changes yet.
    // A packaged folder links settings.ini to its configuration file: write that.
    QString iniPath = settingsIniPath(appDir_);
    // Renaming onto the link would replace the link itself and leave the configuration file
    // unchanged.
    if (QFileInfo(iniPath).isSymLink()) iniPath = QFileInfo(iniPath).symLinkTarget();
    const QString pwPath = QDir(appDir_).filePath(QString::fromLatin1(kDbPasswordFile));
    QString iniTmp, pwTmp;
    // For a SQLite database the password file is written empty, so it replaces the content of an
    // earlier one.
    const QByteArray password = a.database == FirstRunAnswers::Database::Server ? a.serverPassword.toUtf8() + '\n' : QByteArray();
    if (!writeTemp(pwPath, FileUse::Secret, password, &pwTmp) ||
        !writeTemp(iniPath, FileUse::Data, settingsText(a).toUtf8(), &iniTmp)) {
        // When only the second write failed, the finished password file is still there and has to
        // go.
        if (!pwTmp.isEmpty()) QFile::remove(pwTmp);
        return QStringLiteral("تعذرت الكتابة فى مجلد البرنامج:\n%1").arg(ltrIsolate(appDir_));
    }
    QString createdDb;
    if (a.database == FirstRunAnswers::Database::NewFile) {
        NewDatabase spec;
        spec.path = absolute(appDir_, a.file);
        spec.adminName = a.adminName.trimmed();
        spec.adminPassword = a.adminPassword;
        if (const QString error = createDeliveredDatabase(spec); !error.isEmpty()) {
            QFile::remove(pwTmp);
            QFile::remove(iniTmp);
            return QStringLiteral("تعذر انشاء قاعدة البيانات:\n%1").arg(error);
        }
        // Set only after creation succeeded, so the later clean-up can delete a database made here
        // but not one the operator chose as existing.
        createdDb = spec.path;
    }
    // The station's key, for the weighing record the first start begins.
    try {
        // The result is not used. It runs before the moves, so a Failure leaves settings.ini as it
        // was.
        record::StationKey::of(appDir_);
    } catch (const Failure& f) {
        QFile::remove(pwTmp);
        QFile::remove(iniTmp);
        if (!createdDb.isEmpty()) QFile::remove(createdDb);
        return f.message();
    }
    // settings.ini last: once it is there, the folder is set up.
    if (!moveInto(pwTmp, pwPath) || !moveInto(iniTmp, iniPath)) {
        // A temporary file may already be renamed or removed by moveInto(); remove() then just
        // returns false.
        QFile::remove(pwTmp);
        QFile::remove(iniTmp);
        if (!createdDb.isEmpty()) QFile::remove(createdDb);
        return QStringLiteral("تعذرت كتابة ملف الاعدادات فى مجلد البرنامج:\n%1").arg(ltrIsolate(appDir_));
    }
    return {};
}

}  // namespace wb
