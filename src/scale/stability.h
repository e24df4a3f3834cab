#pragma once
#include <QStringView>
#include <QtGlobal>

namespace wb::scale {

// Whether the weight on the scale has settled.
enum class Stability { Unknown, Stable, Motion };

// The mark an indicator puts at the start of the frame holding the weight:
// "ST" stable, "US" in motion, "OL" overload (never to be taken); None when
// the frame carries no mark.
enum class FrameMark { None, Stable, Motion };
// weightStart: index into input of the weight text cut out of it. The frame
// starts after the last CR, LF, STX or ETX before the weight.
FrameMark frameMark(QStringView input, qsizetype weightStart);

// Judges each weight read: a marked frame says for itself; where the
// indicator marks nothing, a weight counts as stable once it has stayed the
// same for holdMs. Once an indicator has marked a frame, a frame read without
// its mark (cut off in an earlier read) leaves the state as it was and is
// never itself taken as stable.
class StabilityJudge {
public:
    static constexpr int kDefaultHoldMs = 2000;

    void setHoldMs(int ms) { holdMs_ = ms < 0 ? 0 : ms; }
    int holdMs() const { return holdMs_; }

    // A weight read at nowMs (a monotonic clock). Returns the judgement of
    // this reading: Stable only when it may be taken as a stable weight.
    Stability weight(double value, FrameMark mark, qint64 nowMs);
    // A tick without a weight: an unmarked weight may settle meanwhile.
    Stability idle(qint64 nowMs);
    // The line fell silent: nothing is known until the next weight.
    Stability lost();
    Stability state() const { return state_; }

private:
    Stability unmarked(qint64 nowMs) const;

    int holdMs_ = kDefaultHoldMs;
    Stability state_ = Stability::Unknown;
    bool have_ = false;
    bool marking_ = false;  // the indicator marks its frames
    double value_ = 0;
    qint64 since_ = 0;  // when the weight took its present value
};

}  // namespace wb::scale
