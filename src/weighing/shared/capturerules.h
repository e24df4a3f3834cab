#pragma once
#include <QString>
#include <QtGlobal>

namespace wb {

struct AppSession;

// What the trade profile asks of a capture, on top of the stable-weight rule:
// a reading younger than the set time, a weight the scale may show (a
// multiple of d, not above Max + 9 d) and, with a zero band set, the weight
// back within it since the last capture on that scale (the next truck really
// drove on). Off, it asks nothing.
class CaptureRules {
public:
    explicit CaptureRules(const AppSession& session) : session_(session) {}

    // Why the weight shown, read ageMs ago, may not be taken; "" when it may.
    QString refusal(double weight, qint64 ageMs) const;
    // A capture was taken on the session's scale.
    void taken() const;
    // Every weight read on the session's scale.
    void observe(double weight) const;

    static QString noZeroReturnMessage();

private:
    const AppSession& session_;
};

}  // namespace wb
