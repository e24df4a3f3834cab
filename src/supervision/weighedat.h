#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace wb {
class Database;
}

namespace wb::supervision {

// A weighing's moment as its row stores it: the date column and the time
// text ("hh:mm" with the locale's or an English morning/evening mark).
// Invalid when the date is.
QDateTime storedDateTime(const QVariant& date, const QString& time);

// When a pending vehicle was first weighed: its entry of the weighing record,
// else its stored date and time.
QDateTime firstWeighedAt(Database& db, qint64 ticket, const QVariant& date, const QString& time);

// A vehicle pending now and when it was weighed in.
struct WeighedIn {
    qint64 ticket = 0;
    QString carNo;
    QDateTime since;  // invalid when neither its entry nor its row tells
};
// Every pending vehicle (Tempweight is small), in ticket order.
QList<WeighedIn> pendingVehicles(Database& db);

}  // namespace wb::supervision
