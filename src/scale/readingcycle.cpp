#include "scale/readingcycle.h"

#include "common/numeric.h"
#include "scale/extraction.h"

namespace wb::scale {

TickResult ReadingCycle::tick(LinePort* port, CycleHost& host) {
    TickResult r;
    if (busy_) {
        r.status = TickResult::Status::Skipped;
        return r;
    }
    busy_ = true;
    // The counter never passes the wrap value, so it stays within 16 bits.
    silence_ = qint16(silence_ + 1);

    for (qint32 k = 0; k < settings.waitBuffer; ++k) {
        if (!host.yieldToUi()) {
            r.status = TickResult::Status::Abandoned;
            return r;  // *this may be destroyed: touch nothing
        }
    }

    if (port && port->isOpen()) {
        inputData = QString::fromLatin1(port->take());
        r.read = true;
    }
    host.getdata(inputData);

    if (const auto t = extractWeight(inputData, settings.beforWeight, settings.afterWeight, settings.digiLen)) {
        r.extracted = true;
        r.weightText = t->toString();
        r.value = numericValue(*t, &r.overflow);
        host.getWeight(r.value);
        host.showNumber(r.value);
    }

    if (!inputData.isEmpty() || silence_ == kSilenceWrap) {
        silence_ = 0;
        host.showSuffix(settings.weightUnit);
        r.suffix = TickResult::Suffix::Unit;
    } else if (int(silence_) > int(settings.timeOut) * 20) {
        host.showSuffix(kSilenceMarker);
        host.showNumber(0);
        r.suffix = TickResult::Suffix::Dc;
    }
    busy_ = false;
    return r;
}

}  // namespace wb::scale
