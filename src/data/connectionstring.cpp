#include "data/connectionstring.h"

namespace wb {

ConnectionString ConnectionString::parse(const QString& text, QString* error) {
    ConnectionString cs;
    error->clear();
    if (text.trimmed().isEmpty()) {
        *error = QStringLiteral("نص الاتصال بقاعدة البيانات فارغ");
        return cs;
    }
    const QStringList parts = text.split(u';', Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf(u'=');
        if (eq <= 0) {
            *error = QStringLiteral("نص الاتصال بقاعدة البيانات غير سليم: \"%1\"").arg(part);
            return cs;
        }
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == u"driver") cs.driver = value.toUpper();
        else if (key == u"database" || key == u"data source") cs.database = value;
        else if (key == u"host") cs.host = value;
        else if (key == u"port") cs.port = value.toInt();
        else if (key == u"user" || key == u"user id") cs.user = value;
        else if (key == u"password") cs.password = value;
        else {
            *error = QStringLiteral("مفتاح غير معروف في نص الاتصال بقاعدة البيانات: \"%1\"").arg(part.left(eq).trimmed());
            return cs;
        }
    }
    if (cs.driver.isEmpty()) {
        *error = QStringLiteral("نص الاتصال بقاعدة البيانات لا يحدد المشغل (Driver)");
    } else if (cs.driver != u"QSQLITE" && cs.driver != u"QPSQL") {
        *error = QStringLiteral("مشغل قاعدة البيانات غير معروف: \"%1\"").arg(cs.driver);
    } else if (cs.database.isEmpty()) {
        *error = QStringLiteral("نص الاتصال بقاعدة البيانات لا يحدد قاعدة البيانات (Database)");
    }
    return cs;
}

}  // namespace wb
