#include "support/testdb.h"

#include "data/initdb.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace wb::test {

TestDb::TestDb(const QString& adminName, const QString& adminPassword) {
    if (!tmp_.isValid()) throw std::runtime_error("no temporary folder");
    dirPath_ = tmp_.path();
    file_ = QDir(dirPath_).filePath(QStringLiteral("weighbridge.db"));
    NewDatabase spec;
    spec.path = file_;
    spec.adminName = adminName;
    spec.adminPassword = adminPassword;
    spec.companyName = QStringLiteral("شركة الاختبار");
    spec.companyName2 = QStringLiteral("قسم الموازين");
    const QString err = createDeliveredDatabase(spec);
    if (!err.isEmpty()) throw std::runtime_error(err.toStdString());
    db_ = Database::open(QStringLiteral("Driver=QSQLITE;Database=weighbridge.db"), dirPath_);
}

void TestDb::writeSettingsIni(const QString& body) const {
    QFile f(QDir(dirPath_).filePath(QStringLiteral("settings.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write settings.ini");
    f.write(body.toUtf8());
}

void TestDb::installPdfReports() const {
    writeSettingsIni(QStringLiteral("[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\n"
                                    "DBName=weighbridge.db\n[report]\ndestination=pdf\npdfdir=out\n"));
    const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
    QDir(dirPath_).mkpath(QStringLiteral("layouts"));
    for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
        QFile::copy(src.filePath(f), QDir(dirPath_).filePath(QStringLiteral("layouts/") + f));
}

void TestDb::addWeighing(const QString& table, int id, const QVariantMap& columns) {
    QStringList names{QStringLiteral("ID")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{id};
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    db_->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                 values);
}

}  // namespace wb::test
