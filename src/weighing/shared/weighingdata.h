#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QLocale;
class QTime;

namespace wb {

class Database;
class Prompter;
struct AppSession;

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

// The weight boxes as the operator's messages name them.
inline const QString kTruckWeightBox = QStringLiteral("وزن السيارة");
inline const QString kTrailerWeightBox = QStringLiteral("وزن المقطورة");

// A weight box read once, where a screen hands its entry to its service.
struct BoxWeight {
    double value = 0;     // what is saved, netted and printed
    double captured = 0;  // the scale's last weight put in the box
    // Typed by hand: the number is not the scale's.
    bool typed() const { return value != captured; }
};

// A box still holding the text the capture put there holds the scale's own
// weight, converted as its frames are (numericValue); any other text was
// typed and must pass parseTypedWeight within the scale's range. Under the
// trade profile either must be one the scale may show (a multiple of d, not
// above Max + 9 d). Refused: nothing, after the message naming the box (none
// without a prompter).
std::optional<BoxWeight> readWeightBox(const QString& text, const QString& captured, const QString& boxName,
                                       const AppSession& session, Prompter* prompter);

// A vehicle's two weight boxes, the truck's and the trailer's, each read once.
struct VehicleWeights {
    BoxWeight car, mak;
    // Either box typed by hand (the ticket's Field1 / Field2).
    bool typed() const { return car.typed() || mak.typed(); }
};
// Both boxes by readWeightBox, the truck's first: nothing after the first refusal.
std::optional<VehicleWeights> readVehicleWeights(const QString& carText, const QString& carCaptured,
                                                 const QString& makText, const QString& makCaptured,
                                                 const AppSession& session, Prompter* prompter);

// The truck's time of day as stored: hours on the 12-hour clock, minutes and
// the locale's AM/PM designator ("03:07 PM").
QString carTimeText(const QTime& t, const QLocale& locale);

}  // namespace wb
