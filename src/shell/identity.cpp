/*
 * Gathers what identifies the running program: version, build date, SHA-256 sums of the executable
 * and three libraries, the station key's fingerprint, the database and its counters. collect()
 * fills a ProgramIdentity and records failures to read the key or the counters as text, so one
 * unreadable part does not hide the rest. complete() tells whether the essential parts were
 * obtained, lines() renders the full list and reportLines() a short form for printed reports.
 */
#include "shell/identity.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "data/connectionstring.h"
#include "data/passwordhash.h"
#include "record/stationkey.h"
#include "scale/extraction.h"
#include "shell/builddate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace wb {

namespace {

// The file the dynamic loader took a function from: the library itself,
// wherever $ORIGIN or the system found it.
QString loadedFrom(const void* function) {
    // dladdr() returns 0 when the address belongs to no loaded object. The empty path then yields
    // an empty sum, which makes complete() false.
    Dl_info info{};
    if (dladdr(function, &info) == 0 || info.dli_fname == nullptr) return {};
    const QString path = QString::fromLocal8Bit(info.dli_fname);
    // Resolves symbolic links, so the real library file is named. canonicalFilePath() is empty
    // when the file does not exist, and the loader's own path is kept then.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

// applicationFilePath() needs an application object. Without one, the kernel's link to the running
// executable gives the same answer.
QString programPath() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ltr(const QString& value) { return ltrIsolate(value); }

QString labelled(const QString& label, const QString& value) { return label + QStringLiteral(": ") + value; }

}  // namespace

QString IdentifiedFile::name() const { return QFileInfo(path).fileName(); }

// Returns an empty string when the path is empty, is not a file or cannot be read. Failures are
// not remembered, so the next call tries again.
QString sha256OfFile(const QString& path) {
    // A program file changes only when it is replaced: hashed once per
    // version of it seen (size and time), not on every report.
    struct Seen {
        qint64 size;
        QDateTime modified;
        QString sha256;
    };
    static QMutex mutex;
    static QHash<QString, Seen> seen;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return {};
    {
        // The lock covers only the lookup and is released before the file is read, so a long hash
        // does not hold up other threads. Two threads may then hash the same file at once, and the
        // later insert simply replaces the earlier.
        const QMutexLocker lock(&mutex);
        const auto it = seen.constFind(path);
        if (it != seen.constEnd() && it->size == info.size() && it->modified == info.lastModified()) return it->sha256;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return {};
    const QString hex = QString::fromLatin1(h.result().toHex());
    const QMutexLocker lock(&mutex);
    seen.insert(path, {info.size(), info.lastModified(), hex});
    return hex;
}

ProgramIdentity ProgramIdentity::collect(const QString& appDir, const QString& conStr, Database* db,
                                         const QString& problem) {
    ProgramIdentity id;
    id.version = QStringLiteral(WB_PROGRAM_VERSION);
    id.buildDate = QStringLiteral(WB_BUILD_DATE);

    // One function from each library serves as its marker: the file that its address was loaded
    // from is the file to hash. A marker moved to another library would make its label name the
    // wrong file.
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("البرنامج"), programPath()},
        {QStringLiteral("مكتبة الميزان"), loadedFrom(reinterpret_cast<const void*>(&scale::extractWeight))},
        {QStringLiteral("مكتبة البيانات"), loadedFrom(reinterpret_cast<const void*>(&hashPassword))},
        {QStringLiteral("المكتبة المشتركة"), loadedFrom(reinterpret_cast<const void*>(&isolateNumbers))},
    };
    for (const auto& [label, path] : files) id.files << IdentifiedFile{label, path, sha256OfFile(path)};

    try {
        id.keyFingerprint = record::StationKey::of(appDir).fingerprint();
    } catch (...) {
        id.keyProblem = failureText(std::current_exception());
    }

    QString error;
    // An empty connection string is not parsed. Then, as after a parse error, databaseKind stays
    // empty, which lines() reports and complete() counts as missing.
    const ConnectionString cs = conStr.isEmpty() ? ConnectionString{} : ConnectionString::parse(conStr, &error);
    if (!conStr.isEmpty() && error.isEmpty()) {
        if (cs.driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0) {
            id.databaseKind = QStringLiteral("خادم PostgreSQL");
            const QString host = cs.host.isEmpty() ? QStringLiteral("localhost") : cs.host;
            // A missing host or port is filled in for display: with neither given, a database "w"
            // reads "localhost:5432/w".
            id.databaseWhere = QStringLiteral("%1:%2/%3").arg(host).arg(cs.port > 0 ? cs.port : 5432).arg(cs.database);
        } else {
            id.databaseKind = QStringLiteral("ملف SQLite");
            // A relative path is taken from appDir and an absolute one is kept: "/opt/app" with
            // "../data/w.db" gives "/opt/data/w.db".
            id.databaseWhere = QDir::cleanPath(QDir(appDir).absoluteFilePath(cs.database));
        }
    }
    // Kept apart from the counters, so lines() can tell a database that did not open from one
    // whose counters could not be read.
    id.databaseOpen = db != nullptr;
    if (db) {
        try {
            id.counters = record::readCounters(*db);
        } catch (...) {
            id.databaseProblem = failureText(std::current_exception());
        }
    } else {
        id.databaseProblem = problem.isEmpty() ? QStringLiteral("لم تفتح قاعدة البيانات") : problem;
    }
    return id;
}

bool ProgramIdentity::complete() const {
    for (const IdentifiedFile& f : files)
        if (f.sha256.isEmpty()) return false;
    return !keyFingerprint.isEmpty() && !databaseKind.isEmpty() && counters.has_value();
}

// Each file takes two lines, path and sum. With the four files from collect() that makes 14 lines
// with counters, or 13 when one problem line replaces both. Paths, numbers and sums are isolated
// left to right so that the Arabic text around them does not reorder their parts.
QStringList ProgramIdentity::lines() const {
    QStringList out;
    out << labelled(QStringLiteral("الإصدار"), ltr(version));
    out << labelled(QStringLiteral("تاريخ البناء"), ltr(buildDate));
    for (const IdentifiedFile& f : files) {
        const QString path = f.path.isEmpty() ? QStringLiteral("لم يعرف مكانه") : ltr(QDir::toNativeSeparators(f.path));
        const QString sum = f.sha256.isEmpty() ? QStringLiteral("تعذرت قراءة الملف") : ltr(f.sha256);
        out << labelled(f.label, path) << labelled(QStringLiteral("بصمة ") + ltr(QStringLiteral("SHA-256")), sum);
    }
    out << labelled(QStringLiteral("بصمة مفتاح المحطة"),
                    keyFingerprint.isEmpty() ? QStringLiteral("تعذرت قراءتها: ") + keyProblem.simplified() : ltr(keyFingerprint));
    out << labelled(QStringLiteral("قاعدة البيانات"), databaseKind.isEmpty()
                                                        ? QStringLiteral("لا يسمي ملف الإعدادات قاعدة بيانات")
                                                        : databaseKind + u' ' + ltr(databaseWhere));
    if (counters) {
        out << labelled(QStringLiteral("عداد الإعدادات"), ltr(QString::number(counters->configuration)));
        out << labelled(QStringLiteral("عداد المعايرة"), ltr(QString::number(counters->calibration)));
    } else {
        // A start-up message may run over lines: here it is one.
        out << labelled(databaseOpen ? QStringLiteral("تعذرت قراءة العدادين") : QStringLiteral("تعذر فتح قاعدة البيانات"),
                        databaseProblem.simplified());
    }
    return out;
}

// One heading and one line per file, so five lines after collect(). Missing counters are left out
// of the heading without a reason; lines() is where the problem text appears.
QStringList ProgramIdentity::reportLines() const {
    QString head = QStringLiteral("هوية البرنامج: الإصدار %1 بتاريخ %2، بصمة مفتاح المحطة %3")
                       .arg(ltr(version), ltr(buildDate),
                            keyFingerprint.isEmpty() ? QStringLiteral("غير معروفة") : ltr(keyFingerprint));
    if (counters)
        head += QStringLiteral("، عداد الإعدادات %1، عداد المعايرة %2")
                    .arg(ltr(QString::number(counters->configuration)), ltr(QString::number(counters->calibration)));
    QStringList out{head};
    // A whole SHA-256 a line: the file's name and its sum fit an A5 page.
    for (const IdentifiedFile& f : files)
        out << (f.sha256.isEmpty() ? ltr(f.name()) + QStringLiteral(": تعذرت قراءة الملف")
                                   : ltr(f.name() + QStringLiteral(" SHA-256 ") + f.sha256));
    return out;
}

}  // namespace wb
