#include "weighing/shared/capturerules.h"

#include "common/appsession.h"

#include <QHash>
#include <cmath>

namespace wb {

namespace {
// Per scale (its port) for the whole run, so both weighing screens share it.
// A scale not yet captured on counts as returned: a truck standing on the
// deck at start-up may still be weighed once.
QHash<int, bool>& returnedToZero() {
    static QHash<int, bool> m;
    return m;
}
bool zeroRuleOn(const AppSession& s) { return s.ScaleLimits.on && s.ScaleZeroBand > 0; }
}  // namespace

QString CaptureRules::noZeroReturnMessage() {
    return QStringLiteral("لم يعد الميزان الى الصفر منذ آخر وزنة عليه.\nانتظر حتى تنزل السيارة عن الميزان وتصعد السيارة "
                          "التالية ثم اعد المحاولة.");
}

QString CaptureRules::refusal(double weight, qint64 ageMs) const {
    const WeighingLimits& limits = session_.ScaleLimits;
    if (!limits.on) return QString();
    if (ageMs < 0 || ageMs > session_.ScaleFreshMs) return kNoFreshReadingText;
    const auto verdict = limits.judge(weight);
    if (verdict == WeighingLimits::Verdict::NotMultiple || verdict == WeighingLimits::Verdict::OverCapacity)
        return limits.refusal(weight, verdict);
    if (zeroRuleOn(session_) && !returnedToZero().value(session_.ScalePort, true)) return noZeroReturnMessage();
    return QString();
}

void CaptureRules::taken() const {
    if (zeroRuleOn(session_)) returnedToZero()[session_.ScalePort] = false;
}

void CaptureRules::observe(double weight) const {
    if (!zeroRuleOn(session_)) return;
    if (std::fabs(weight) <= session_.ScaleZeroBand) returnedToZero()[session_.ScalePort] = true;
}

}  // namespace wb
