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

void ReadingCycle::setStability(Stability before, CycleHost& host, TickResult& r) {
    r.stability = judge.state();
    if (r.stability != before) host.stabilityChanged(r.stability);
}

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

    const Stability before = judge.state();
    const qint64 now = clock ? clock() : steadyMs();
    bool weighed = false;
    if (const auto t = extractWeight(inputData, settings.beforWeight, settings.afterWeight, settings.digiLen)) {
        std::optional<int> places = 0;
        if (settings.decimalDigit > 0 || settings.checkSum > 0) {
            const QStringView in(inputData);
            qsizetype start = t->data() - in.data();
            if (!settings.beforWeight.isEmpty()) start -= settings.beforWeight.size();
            places = frameDecimals(in, *t, start, settings.decimalDigit, settings.checkSum);
        }
        if (places) {
            const qsizetype weightStart = t->data() - QStringView(inputData).data();
            const FrameMark mark = frameMark(inputData, weightStart);
            r.extracted = true;
            r.weightText = t->toString();
            r.value = numericValue(*t, &r.overflow);
            if (*places > 0 && !r.overflow) r.value /= std::pow(10.0, *places);
            host.getWeight(r.value);
            host.showNumber(r.value);
            r.judged = judge.weight(r.value, mark, now);
            weighed = true;
            setStability(before, host, r);
            host.judged(r.value, r.judged);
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
        judge.lost();
    } else if (!weighed) {
        judge.idle(now);
    }
    if (!weighed) setStability(before, host, r);
    busy_ = false;
    return r;
}

}  // namespace wb::scale
