#include "scale/readingcycle.h"

#include "common/numeric.h"
#include "scale/extraction.h"

#include <QElapsedTimer>
#include <cmath>

namespace wb::scale {

namespace {
qint64 steadyMs() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
}  // namespace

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

    const bool judging = settings.judgeStability;
    const Stability before = judge.state();
    const qint64 now = judging ? (clock ? clock() : steadyMs()) : 0;
    if (const auto t = extractWeight(inputData, settings.beforWeight, settings.afterWeight, settings.digiLen)) {
        const qsizetype weightStart = t->data() - QStringView(inputData).data();
        std::optional<int> places = 0;
        if (settings.decimalDigit > 0 || settings.checkSum > 0) {
            const qsizetype markerStart = settings.beforWeight.isEmpty() ? weightStart : weightStart - settings.beforWeight.size();
            places = frameDecimals(inputData, *t, markerStart, settings.decimalDigit, settings.checkSum);
        }
        if (places) {
            r.extracted = true;
            r.weightText = t->toString();
            r.value = numericValue(*t, &r.overflow);
            if (*places > 0 && !r.overflow) r.value /= std::pow(10.0, *places);
            host.getWeight(r.value);
            host.showNumber(r.value);
            if (judging) r.judged = judge.weight(r.value, frameMark(inputData, weightStart), now);
        }
    }

    if (!inputData.isEmpty() || silence_ == kSilenceWrap) {
        silence_ = 0;
        host.showSuffix(settings.weightUnit);
        r.suffix = TickResult::Suffix::Unit;
    } else if (int(silence_) > int(settings.timeOut) * 20) {
        host.showSuffix(kSilenceMarker);
        host.showNumber(0);
        r.suffix = TickResult::Suffix::Dc;
        if (judging) judge.lost();
    } else if (judging && !r.extracted) {
        judge.idle(now);
    }
    if (judging) {
        r.stability = judge.state();
        if (r.stability != before) host.stabilityChanged(r.stability);
        if (r.extracted) host.judged(r.value, r.judged);
    }
    busy_ = false;
    return r;
}

}  // namespace wb::scale
