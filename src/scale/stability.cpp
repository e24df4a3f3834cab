/*
 * Judges weight readings as stable, moving or unknown. frameMark reads the mark in front of the
 * weight, and weight combines it with the value and the clock; between readings idle lets an
 * unmarked value settle, and lost forgets the value and that frames were marked.
 */
#include "scale/stability.h"

namespace wb::scale {

FrameMark frameMark(QStringView input, qsizetype weightStart) {
    if (weightStart < 0 || weightStart > input.size()) return FrameMark::None;
    qsizetype start = 0;
    for (qsizetype i = weightStart - 1; i >= 0; --i) {
        const char16_t c = input[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0x02 || c == 0x03) {
            start = i + 1;
            break;
        }
    }
    while (start < weightStart && input[start] == u' ') ++start;
    const QStringView head = input.sliced(start, weightStart - start);
    if (head.startsWith(u"ST")) return FrameMark::Stable;
    if (head.startsWith(u"US") || head.startsWith(u"OL")) return FrameMark::Motion;
    return FrameMark::None;
}

Stability StabilityJudge::unmarked(qint64 nowMs) const {
    // With holdMs_ at 2000 and since_ at 1000, a time of 2999 still gives Motion and 3000 gives
    // Stable.
    return nowMs - since_ >= holdMs_ ? Stability::Stable : Stability::Motion;
}

Stability StabilityJudge::weight(double value, FrameMark mark, qint64 nowMs) {
    if (!have_ || value != value_) {
        value_ = value;
        since_ = nowMs;
        have_ = true;
    }
    if (mark == FrameMark::None) {
        // Only this reading is Unknown; state_ is left alone, so state() may differ from the
        // returned value.
        if (marking_) return Stability::Unknown;
        state_ = unmarked(nowMs);
        return state_;
    }
    marking_ = true;
    state_ = mark == FrameMark::Stable ? Stability::Stable : Stability::Motion;
    return state_;
}

Stability StabilityJudge::idle(qint64 nowMs) {
    if (have_ && !marking_) state_ = unmarked(nowMs);
    return state_;
}

Stability StabilityJudge::lost() {
    have_ = false;
    marking_ = false;
    state_ = Stability::Unknown;
    return state_;
}

}  // namespace wb::scale
