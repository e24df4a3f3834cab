#include "data/initdb.h"

#include "data/passwordhash.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace wb {

namespace {
QAtomicInt g_counter;

// Splits the schema into statements on ";" at line ends, outside quotes.
QStringList statements(const QString& script) {
    QStringList out;
    QString cur;
    bool inQuote = false;
    for (const QString& raw : script.split(u'\n')) {
        QString line = raw;
        if (!inQuote) {
            const qsizetype c = line.indexOf(QLatin1String("--"));
            if (c >= 0) line.truncate(c);
        }
        for (QChar ch : line) {
            if (ch == u'\'') inQuote = !inQuote;
            if (ch == u';' && !inQuote) {
                if (!cur.trimmed().isEmpty()) out << cur.trimmed();
                cur.clear();
                continue;
            }
            cur += ch;
        }
        cur += u'\n';
    }
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}
}  // namespace

QString createDeliveredDatabase(const NewDatabase& spec) {
    if (QFileInfo::exists(spec.path)) return QStringLiteral("refusing to overwrite existing file %1").arg(spec.path);
    const QString name = QStringLiteral("wb-initdb-%1").arg(g_counter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(spec.path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            auto run = [&](const QString& sql, const QVariantList& params = {}) {
                if (!error.isEmpty()) return;
                q.prepare(sql);
                for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
                if (!q.exec()) error = q.lastError().text() + QStringLiteral(" in: ") + sql.left(80);
            };
            run(QStringLiteral("PRAGMA journal_mode=WAL"));
            db.transaction();
            for (const QString& s : statements(QString::fromUtf8(deliveredSchema()))) run(s);
            run(QStringLiteral("INSERT INTO setting (Com_Name, Com_Name2) VALUES (?, ?)"),
                {spec.companyName, spec.companyName2});
            run(QStringLiteral("INSERT INTO TblScaleSetting (Unit, DIGICOUNT, port, Scale_String, BeforeWeight, "
                               "AfterWeight, WaitBuffer) VALUES ('kg', 6, 1, '9600,n,8,1', '', '', 0)"));
            run(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES (?, ?, 3)"),
                {spec.adminName, hashPassword(spec.adminPassword)});
            if (error.isEmpty()) db.commit();
            else db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty()) {
        QFile::remove(spec.path);
        QFile::remove(spec.path + QStringLiteral("-wal"));
        QFile::remove(spec.path + QStringLiteral("-shm"));
    }
    return error;
}

QString applySqlScript(const QString& dbPath, const QString& script) {
    if (!QFileInfo::exists(dbPath)) return QStringLiteral("no such database file %1").arg(dbPath);
    const QString name = QStringLiteral("wb-initdb-%1").arg(g_counter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            db.transaction();
            QSqlQuery q(db);
            for (const QString& s : statements(script)) {
                if (!q.exec(s)) {
                    error = q.lastError().text() + QStringLiteral(" in: ") + s.left(80);
                    break;
                }
            }
            if (error.isEmpty()) db.commit();
            else db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

}  // namespace wb
