#pragma once
#include <QString>
#include <QStringList>

class QLocale;
class QTime;

namespace wb {

class Database;
class Prompter;

// The values the weighing screens' choice lists offer, read with the
// screens' own statements; empty and null values are skipped.
struct ChoiceLists {
    QStringList customers, drivers, carTypes, cargo, cities, containers;
};
ChoiceLists readChoiceLists(Database& db);

// Which part of the vehicle a capture or a weight is for.
enum class VehiclePart { Truck, Trailer };

// Whether the capture may replace what the weight box holds: at once when it
// holds no weight, otherwise only when the operator answers Yes.
bool confirmCapture(Prompter& prompter, VehiclePart part, const QString& boxText);

// The truck's time of day as stored: hours on the 12-hour clock, minutes and
// the locale's AM/PM designator ("03:07 PM").
QString carTimeText(const QTime& t, const QLocale& locale);

}  // namespace wb
