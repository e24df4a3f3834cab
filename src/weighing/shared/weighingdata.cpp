/*
 * Supplies the weighing screens with their choice lists, the question before a filled weight box
 * is overwritten, and the numbers read from the box texts. A box text is either the captured one
 * or is parsed as typed, and both then meet the same scale limits. An empty optional means the
 * entry was refused, with the message already shown when a prompter was given.
 */
#include "weighing/shared/weighingdata.h"

#include "common/appsession.h"
#include "common/numeric.h"
#include "common/typedweight.h"
#include "common/prompter.h"
#include "data/database.h"
#include "data/distinctvalues.h"

#include <QLocale>
#include <QSqlQuery>
#include <QTime>
#include <limits>

namespace wb {

namespace {
// Takes the first column in the order the rows arrive. Duplicates stay unless the statement drops
// them, so the cargo, city and container lists can repeat a value.
QStringList column(Database& db, const char* sql) {
    QStringList out;
    for (QSqlQuery q = db.query(QString::fromLatin1(sql)); q.next();) {
        const QString v = q.value(0).isNull() ? QString() : q.value(0).toString();
        if (!v.isEmpty()) out << v;
    }
    return out;
}
}  // namespace

ChoiceLists readChoiceLists(Database& db) {
    ChoiceLists l;
    l.customers = column(db, "select distinct Name from custmers");
    l.drivers = column(db, "select distinct Name from Drivers");
    l.carTypes = distinctAlongIndex(db, QStringLiteral("weight"), QStringLiteral("Car_Type"));
    l.cargo = column(db, "select cargo from cargo");
    l.cities = column(db, "select City from ComboTbl order by city");
    l.containers = column(db, "select FContainer from TblContainer ");
    return l;
}

// No upper limit here: a typed number beyond the scale's range is still an entry the operator may
// not want to lose, so it must lead to the question.
bool confirmCapture(Prompter& prompter, VehiclePart part, const QString& boxText) {
    // A weight typed in Arabic-Indic digits is a weight too.
    const std::optional<double> typed = parseTypedWeight(boxText, std::numeric_limits<double>::infinity());
    // Both readings must come to 0 before the box counts as empty. Text that parseTypedWeight
    // refuses counts as 0 on its side, which leaves the decision to numericValue.
    if (numericValue(boxText) == 0 && typed.value_or(0) == 0) return true;
    const QString question = part == VehiclePart::Truck ? QStringLiteral("هل تريد تعديل وزن السيارة")
                                                         : QStringLiteral("هل تريد تعديل وزن المقطورة");
    return prompter.ask(question, Prompter::Buttons::YesNo, Prompter::Icon::Question, QString()) ==
           Prompter::Answer::Yes;
}

std::optional<BoxWeight> readWeightBox(const QString& text, const QString& captured, const QString& boxName,
                                       const AppSession& session, Prompter* prompter) {
    BoxWeight w;
    w.captured = numericValue(captured);
    // The texts are compared, not the numbers. An edited text is parsed even if it comes to the
    // captured number, and BoxWeight::typed is then still false because it compares the values.
    if (text == captured) {
        w.value = w.captured;
    } else {
        // The limit from the digit count applies to typed text only; a captured text skips it and
        // meets just the limits below.
        const double maximum = scaleMaximum(session.ScaleDigits);
        TypedWeightFault fault = TypedWeightFault::None;
        const std::optional<double> typed = parseTypedWeight(text, maximum, &fault);
        if (!typed) {
            if (prompter)
                prompter->ask(typedWeightMessage(boxName, fault, maximum), Prompter::Buttons::Ok, Prompter::Icon::None,
                              QString::fromLatin1(kAppTitle));
            return std::nullopt;
        }
        w.value = *typed;
    }
    // Under the trade profile no weight the scale could not show is saved,
    // captured or typed; one under the minimum is saved and its ticket says so.
    const auto verdict = session.ScaleLimits.judge(w.value);
    if (verdict == WeighingLimits::Verdict::NotMultiple || verdict == WeighingLimits::Verdict::OverCapacity) {
        if (prompter)
            prompter->ask(QStringLiteral("%1: %2").arg(boxName, session.ScaleLimits.refusal(w.value, verdict)),
                          Prompter::Buttons::Ok, Prompter::Icon::None, QString::fromLatin1(kAppTitle));
        return std::nullopt;
    }
    return w;
}

std::optional<VehicleWeights> readVehicleWeights(const QString& carText, const QString& carCaptured,
                                                 const QString& makText, const QString& makCaptured,
                                                 const AppSession& session, Prompter* prompter) {
    const auto car = readWeightBox(carText, carCaptured, kTruckWeightBox, session, prompter);
    if (!car) return std::nullopt;
    const auto mak = readWeightBox(makText, makCaptured, kTrailerWeightBox, session, prompter);
    // A refused trailer box discards the truck's accepted value too, so the caller gets both
    // weights or none.
    if (!mak) return std::nullopt;
    return VehicleWeights{*car, *mak};
}

QString carTimeText(const QTime& t, const QLocale& locale) {
    // Hour 15 gives 3, written "03". Hours 0 and 12 both give 0 and become 12, so 00:05 and 12:05
    // both read "12:05" and only the AM/PM text tells them apart.
    int h = t.hour() % 12;
    if (h == 0) h = 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? locale.amText() : locale.pmText());
}

}  // namespace wb
