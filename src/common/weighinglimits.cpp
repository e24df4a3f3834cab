/*
 * Checks weights against a trade scale's interval, capacity and minimum. fromTexts() builds a
 * consistent set of limits from settings text, judge() sorts a weight into a verdict, and
 * refusal() and format() produce the text for the operator. With the limits off, judge() accepts
 * every weight and format() falls back to general notation.
 */
#include "common/weighinglimits.h"

#include "common/numeric.h"
#include "common/typedweight.h"

#include <cmath>
#include <limits>

namespace wb {

namespace {
// Weights are judged in whole millionths of the unit: every weight a scale
// shows has fewer places, and a million tonnes still fits.
constexpr double kScale = 1e6;
// Whole numbers make the remainder tests exact: 12.3 becomes 12300000 and 0.02 becomes 20000,
// remainder 0, where doubles can leave a stray fraction.
qint64 units(double v) { return std::llround(v * kScale); }
}  // namespace

WeighingLimits::Verdict WeighingLimits::judge(double weight) const {
    if (!on || interval <= 0) return Verdict::Ok;
    const qint64 w = units(weight), d = units(interval);
    // An interval under half a millionth rounds to 0 and would divide by zero below.
    if (d <= 0) return Verdict::Ok;
    if (w % d != 0) return Verdict::NotMultiple;
    // With Max 60000 and d 20, weights up to 60180 still pass.
    if (w > units(max) + 9 * d) return Verdict::OverCapacity;
    if (w < units(min)) return Verdict::BelowMin;
    return Verdict::Ok;
}

int WeighingLimits::places() const { return on && interval > 0 ? decimalPlaces(interval) : 0; }

QString WeighingLimits::format(double weight) const {
    if (!on || interval <= 0) return generalNumber(weight);
    return QString::number(weight, 'f', places());
}

bool WeighingLimits::fromTexts(bool on, const QString& interval, const QString& max, const QString& min,
                               WeighingLimits* out, QString* why) {
    // Filled locally, so *out stays unchanged when a text is refused.
    WeighingLimits r;
    r.on = on;
    const double big = std::numeric_limits<double>::max();
    auto read = [&](const QString& text, const QString& name, double* v) {
        TypedWeightFault fault = TypedWeightFault::None;
        const auto n = parseTypedWeight(text, big, &fault);
        if (!n) {
            *why = QStringLiteral("قيمة %1 يجب ان تكون رقما موجبا").arg(name);
            return false;
        }
        *v = *n;
        return true;
    };
    if (!read(interval, QStringLiteral("فترة الميزان"), &r.interval) || !read(max, QStringLiteral("سعة الميزان"), &r.max))
        return false;
    if (min.trimmed().isEmpty()) {
        // 0.07 * 20 comes out as 1.4000000000000001; decimalSum() counts it in billionths and
        // gives 1.4.
        r.min = decimalSum({r.interval * 20});
    } else if (!read(min, QStringLiteral("الحد الأدنى"), &r.min)) {
        return false;
    }
    if (on) {
        if (r.interval <= 0 || r.max <= 0) {
            *why = QStringLiteral("حدد فترة الميزان وسعته قبل تشغيل وضع الميزان التجاري");
            return false;
        }
        // Typed values have at most three decimals, so a positive interval is at least 0.001 and d
        // at least 1000, never 0.
        const qint64 d = units(r.interval);
        if (units(r.max) % d != 0 || units(r.min) % d != 0) {
            *why = QStringLiteral("سعة الميزان والحد الأدنى يجب ان يكونا من مضاعفات فترة الميزان");
            return false;
        }
        if (r.min > r.max) {
            *why = QStringLiteral("الحد الأدنى يجب ان يكون اقل من سعة الميزان");
            return false;
        }
    }
    *out = r;
    return true;
}

QString WeighingLimits::refusal(double weight, Verdict v) const {
    switch (v) {
    case Verdict::NotMultiple:
        return QStringLiteral("الوزن %1 ليس من مضاعفات فترة الميزان %2").arg(generalNumber(weight), generalNumber(interval));
    case Verdict::OverCapacity:
        return kOverCapacityText;
    case Verdict::BelowMin:
        return kBelowMinimumText;
    case Verdict::Ok:
        break;
    }
    return QString();
}

}  // namespace wb
