#include "ticketgen.h"

#include "data/database.h"
#include "data/initdb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

namespace wb::bench {

QString createDatabaseWithTickets(const QString& dir, int n) {
    const QString file = QDir(dir).filePath(QStringLiteral("bench.db"));
    QFile::remove(file);
    NewDatabase spec;
    spec.path = file;
    spec.adminName = QStringLiteral("admin");
    spec.adminPassword = QStringLiteral("admin");
    const QString err = createDeliveredDatabase(spec);
    if (!err.isEmpty()) throw std::runtime_error(err.toStdString());
    auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
    static const char* customers[] = {"شركة النيل", "مؤسسة الأمل", "مصنع الحديد", "شركة الرمال"};
    static const char* cargos[] = {"رمل", "زلط", "حديد", "أسمنت", "قمح"};
    QRandomGenerator rng(42);
    const QDateTime start(QDate(2020, 1, 1), QTime(6, 0));
    db->transaction([&] {
        QSqlQuery q(db->handle());
        q.prepare(QStringLiteral(
            "INSERT INTO weight (ID, Cust_Name, Driver_Name, Car_Type, Cargo, City, Rmk, Car_No, Mak_No, In_Out_ext, "
            "Car_W1, Car_Date1, Car_Time1, Mak_W1, Car_W2, Car_Date2, Car_Time2, Mak_W2, Car_Net, Mak_Net, Total, "
            "FIRST_USER, SECOND_USER, del, WNow, Field1, Field2) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 1; i <= n; ++i) {
            const QDateTime t1 = start.addSecs(qint64(i) * 97);
            const QDateTime t2 = t1.addSecs(1800 + rng.bounded(3600));
            const double w1 = 12000 + rng.bounded(4000);
            const double w2 = w1 + 5000 + rng.bounded(25000);
            const QVariantList v{i,
                                 QString::fromUtf8(customers[i % 4]),
                                 QStringLiteral("سائق %1").arg(i % 300),
                                 QStringLiteral("نقل ثقيل"),
                                 QString::fromUtf8(cargos[i % 5]),
                                 QStringLiteral("القاهرة"),
                                 QString(),
                                 QStringLiteral("%1 ن ق ل").arg(1000 + i % 5000),
                                 QString(),
                                 1 + i % 3,
                                 w1,
                                 t1.date().toString(Qt::ISODate),
                                 t1.time().toString(QStringLiteral("hh:mm AP")),
                                 0.0,
                                 w2,
                                 t2.date().toString(Qt::ISODate),
                                 t2.time().toString(QStringLiteral("hh:mm AP")),
                                 0.0,
                                 w2 - w1,
                                 0.0,
                                 w2 - w1,
                                 1,
                                 1,
                                 i % 97 == 0 ? 1 : 0,
                                 t2.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 QStringLiteral("0"),
                                 QStringLiteral("0")};
            for (int k = 0; k < v.size(); ++k) q.bindValue(k, v[k]);
            if (!q.exec()) throw std::runtime_error("insert failed");
        }
    });
    return file;
}

}  // namespace wb::bench
