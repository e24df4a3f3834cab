#include "scale/readingcycle.h"

#include "common/numeric.h"
#include "scale/extraction.h"

#include <QElapsedTimer>
#include <cmath>
#include <limits>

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

// One frame cut out of a text: its weight, where its marker starts, and its
// decimal places (nothing when it fails a step).
struct ReadingCycle::Cut {
    QStringView weight;
    qsizetype weightStart = 0;
    qsizetype markerStart = 0;
    std::optional<int> places = 0;
};

std::optional<ReadingCycle::Cut> ReadingCycle::cut(QStringView text) const {
    const auto t = extractWeight(text, settings.beforWeight, settings.afterWeight, settings.digiLen);
    if (!t) return std::nullopt;
    Cut c;
    c.weight = *t;
    c.weightStart = t->data() - text.data();
    c.markerStart = settings.beforWeight.isEmpty() ? c.weightStart : c.weightStart - settings.beforWeight.size();
    if (settings.decimalDigit > 0 || settings.checkSum > 0)
        c.places = frameDecimals(text, *t, c.markerStart, settings.decimalDigit, settings.checkSum);
    return c;
}

qint64 ReadingCycle::weightAgeMs() const {
    if (!haveWeight_) return std::numeric_limits<qint64>::max();
    return (clock ? clock() : steadyMs()) - weightAt_;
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

    const bool judging = settings.judgeStability;
    const Stability before = judge.state();
    std::optional<qint64> nowMs;  // read once, only when needed
    auto now = [&] {
        if (!nowMs) nowMs = clock ? clock() : steadyMs();
        return *nowMs;
    };
    // Each weight taken, at most two: a joined frame's, then this read's own.
    struct Taken {
        double value;
        Stability judged;
    } taken[2];
    int takenCount = 0;
    auto take = [&](QStringView text, const Cut& c) {
        r.extracted = true;
        r.weightText = c.weight.toString();
        r.value = numericValue(c.weight, &r.overflow);
        if (*c.places > 0 && !r.overflow) r.value /= std::pow(10.0, *c.places);
        host.getWeight(r.value);
        host.showNumber(r.value);
        r.judged = judging ? judge.weight(r.value, frameMark(text, c.weightStart), now()) : Stability::Unknown;
        taken[takenCount++] = {r.value, r.judged};
        if (r.read) {
            haveWeight_ = true;
            weightAt_ = now();
        }
    };

    // A frame begun in the carry is taken first; this read's own frames are
    // then read after it, as they would be without the carry.
    QString joined;
    QStringView own = inputData;
    if (!settings.joinFrames || !r.read) {
        if (!carry_.isEmpty()) carry_.clear();
    } else if (!carry_.isEmpty()) {
        joined = carry_ + inputData;
        if (const auto c = cut(joined); c && c->markerStart < carry_.size()) {
            const qsizetype end = c->weightStart + c->weight.size();
            // Another marker inside the weight: the read does not continue the
            // carry (bytes were lost between them), so the carry goes.
            const qsizetype next = settings.beforWeight.isEmpty()
                                       ? -1
                                       : joined.indexOf(settings.beforWeight, c->markerStart + 1, Qt::CaseInsensitive);
            const bool broken = next >= 0 && next < end;
            if (broken) {
                joined.clear();
            } else {
                if (c->places) {
                    take(joined, *c);
                    r.joined = true;
                }
                // Behind `after` the next frame begins after this one's marker.
                own = QStringView(joined).sliced(settings.beforWeight.isEmpty() ? end + settings.afterWeight.size()
                                                                                : end);
            }
        }
    }
    if (const auto c = cut(own); c && c->places) take(own, *c);
    if (settings.joinFrames && r.read && !inputData.isEmpty()) {
        const QStringView seen = joined.isEmpty() ? QStringView(inputData) : QStringView(joined);
        const qsizetype keep = unfinishedFrame(seen, settings.beforWeight, settings.afterWeight, settings.digiLen,
                                               settings.decimalDigit, settings.checkSum);
        carry_ = seen.last(keep).toString();
    }

    if (!inputData.isEmpty() || silence_ == kSilenceWrap) {
        silence_ = 0;
        host.showSuffix(settings.weightUnit);
        r.suffix = TickResult::Suffix::Unit;
    } else if (int(silence_) > int(settings.timeOut) * 20) {
        host.showSuffix(kSilenceMarker);
        host.showNumber(0);
        r.suffix = TickResult::Suffix::Dc;
        carry_.clear();
        if (judging) judge.lost();
    } else if (judging && !r.extracted) {
        judge.idle(now());
    }
    if (judging) {
        r.stability = judge.state();
        if (r.stability != before) host.stabilityChanged(r.stability);
        for (int k = 0; k < takenCount; ++k) host.judged(taken[k].value, taken[k].judged);
    }
    busy_ = false;
    return r;
}

}  // namespace wb::scale
