#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "scale/stability.h"

namespace wb::scale {

// Ticks never come closer than this, whatever the timer interval says: the
// silence limit counts ticks and was tuned where a 1 ms timer ticks every
// 15.625 ms. Timers take whole milliseconds, so 16.
constexpr int kMinTickMs = 16;
// Milliseconds between ticks for a timer interval (0 or less: no ticks).
constexpr int tickSpacingMs(qint32 interval) { return interval <= 0 ? 0 : (interval < kMinTickMs ? kMinTickMs : interval); }

// Where a tick reads from: a serial line, a replayed capture, a test buffer.
class LinePort {
public:
    virtual ~LinePort() = default;
    virtual bool isOpen() const = 0;
    // Takes what is buffered now (bounded by the port's own input length),
    // removing it from the buffer; "" when nothing came.
    virtual QByteArray take() = 0;
};

// What the cycle tells its owner, in the order it happens.
class CycleHost {
public:
    virtual ~CycleHost() = default;
    // One pass of the user-interface event loop. Returns false when the
    // owner of the cycle was destroyed meanwhile: the tick then stops at once.
    virtual bool yieldToUi() { return true; }
    // The text just read; a listener may rewrite it.
    virtual void getdata(QString& receivedData) { Q_UNUSED(receivedData); }
    virtual void getWeight(double receivedWeight) { Q_UNUSED(receivedWeight); }
    virtual void showNumber(double value) = 0;
    virtual void showSuffix(const QString& suffix) = 0;
    // The judgement of the weight just read (after showNumber), and a change
    // of the judgement (also on ticks without a weight).
    virtual void judged(double value, Stability s) { Q_UNUSED(value); Q_UNUSED(s); }
    virtual void stabilityChanged(Stability s) { Q_UNUSED(s); }
};

struct CycleSettings {
    QString beforWeight;
    QString afterWeight;
    QString weightUnit = QStringLiteral("kg");
    qint16 digiLen = 6;
    qint32 waitBuffer = 0;
    qint16 timeOut = 10;  // in units of 20 ticks
    // Optional steps some indicators need, off at 0 (see frameDecimals).
    qint16 decimalDigit = 0;
    qint16 checkSum = 0;
    // Judge each weight's stability (only where the site takes stable weights:
    // off, the tick does none of that work).
    bool judgeStability = false;
    // Join a frame cut between two reads: the end of a read that begins a
    // frame is kept and put in front of the next read (see unfinishedFrame).
    bool joinFrames = false;
};

struct TickResult {
    enum class Status { Ran, Skipped, Abandoned };
    enum class Suffix { Unchanged, Unit, Dc };
    Status status = Status::Ran;
    bool read = false;        // the port was open and was read
    bool extracted = false;   // a weight text was cut out
    // With joinFrames: a frame begun in an earlier read was taken first; a
    // whole frame of this read may follow it (the fields below are then its).
    bool joined = false;
    QString weightText;       // the extracted text, as received
    double value = 0;         // its numeric value
    bool overflow = false;    // the text's value is beyond a double (shown as 0)
    Suffix suffix = Suffix::Unchanged;
    // With judgeStability: the state after this tick, and this tick's weight's
    // own judgement (Stable when it may be taken).
    Stability stability = Stability::Unknown;
    Stability judged = Stability::Unknown;
};

// The reading cycle of one scale link: read, extract, convert, show, and the
// silence rule. Shared by the control and the scale probe.
class ReadingCycle {
public:
    static constexpr qint16 kSilenceWrap = 30000;
    static inline const QString kSilenceMarker = QStringLiteral("Dc");

    CycleSettings settings;
    QString inputData;  // the text of the latest tick

    // One tick. A tick that arrives while the previous one is still in its
    // yields is skipped whole. After Abandoned the cycle object may be gone.
    TickResult tick(LinePort* port, CycleHost& host);

    // Stability of the weights read; the clock is monotonic milliseconds
    // (a steady clock unless a test sets one).
    StabilityJudge judge;
    std::function<qint64()> clock;

    // Milliseconds on that clock since a weight was last taken from a read
    // (not from the text a closed port leaves); the largest qint64 when none yet.
    qint64 weightAgeMs() const;

    // The end of the last read kept for joining ("" when none), and forgetting it
    // (the line was opened or closed: what comes next does not continue it).
    const QString& carried() const { return carry_; }
    void dropCarry() { carry_.clear(); }

    qint16 silenceCount() const { return silence_; }
    void setSilenceCount(qint16 n) { silence_ = n; }
    bool busy() const { return busy_; }

private:
    struct Cut;
    std::optional<Cut> cut(QStringView text) const;

    qint16 silence_ = 0;
    bool busy_ = false;
    QString carry_;
    bool haveWeight_ = false;
    qint64 weightAt_ = 0;
};

}  // namespace wb::scale
