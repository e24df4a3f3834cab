#include "data/schema.h"

#include "data/database.h"

namespace wb {

const QStringList& weighingColumns() {
    static const QStringList cols = {
        QStringLiteral("ID"),          QStringLiteral("Cust_Name"),     QStringLiteral("Driver_Name"),
        QStringLiteral("Car_Type"),    QStringLiteral("Cargo"),         QStringLiteral("City"),
        QStringLiteral("Rmk"),         QStringLiteral("Car_No"),        QStringLiteral("Mak_No"),
        QStringLiteral("In_Out_ext"),  QStringLiteral("Car_W1"),        QStringLiteral("Car_Date1"),
        QStringLiteral("Car_Time1"),   QStringLiteral("Mak_W1"),        QStringLiteral("Mak_Date1"),
        QStringLiteral("Mak_Time1"),   QStringLiteral("Car_W2"),        QStringLiteral("Car_Date2"),
        QStringLiteral("Car_Time2"),   QStringLiteral("Mak_W2"),        QStringLiteral("Mak_Date2"),
        QStringLiteral("Mak_Time2"),   QStringLiteral("Car_Net"),       QStringLiteral("Mak_Net"),
        QStringLiteral("Total"),       QStringLiteral("ContainerName"), QStringLiteral("ContainerCount"),
        QStringLiteral("FIRST_USER"),  QStringLiteral("SECOND_USER"),   QStringLiteral("del"),
        QStringLiteral("WNow"),        QStringLiteral("Field1"),        QStringLiteral("Field2"),
    };
    return cols;
}

void copyPendingToCompleted(Database& db, int ticketId) {
    db.execute(QStringLiteral("INSERT INTO weight SELECT * FROM tempweight where id=%1;").arg(ticketId));
}

}  // namespace wb
