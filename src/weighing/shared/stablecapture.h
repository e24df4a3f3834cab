#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "weighing/shared/capturerules.h"

class QLabel;

namespace wb {

class Prompter;
struct AppSession;
namespace scale {
class MyComm;
}

// The capture of a weighing screen when only a stable weight may be taken:
// the take runs at once when the rule is off, else with the first weight the
// scale reports stable, or gives way to a message when none comes in time.
// The window stays usable while it waits. Under the trade profile the weight
// must also pass CaptureRules, or the take gives way to its message.
class StableCapture : public QObject {
    Q_OBJECT
public:
    // hint: the caption under the capture picture, which says that it waits.
    StableCapture(scale::MyComm& comm, const AppSession& session, Prompter& prompter, QLabel* hint,
                  QObject* parent = nullptr);

    // take reads the shown weight into its box. A request while one waits is
    // ignored: the first click's box stays the one filled.
    void request(std::function<void()> take);
    bool waiting() const { return waiting_; }
    // Drops a waiting take without a message (the screen clears or closes).
    void cancel();

    // A further reason a capture may not be taken now (the deck's beams); ""
    // when it may. Asked right before the take.
    void setRefusal(std::function<QString()> refusal) { refusal_ = std::move(refusal); }

    static QString timeoutMessage(int seconds);
    static QString noScaleMessage();

signals:
    void waitingChanged(bool waiting);
    // A weight was taken into its box.
    void taken();

private:
    void onJudged(double weight, bool stable);
    void onTimeout();
    void finish();
    bool admit(double weight, qint64 ageMs);

    scale::MyComm& comm_;
    const AppSession& session_;
    Prompter& prompter_;
    CaptureRules rules_;
    QPointer<QLabel> hint_;
    QString hintText_;
    QTimer deadline_;
    std::function<void()> take_;
    std::function<QString()> refusal_;
    bool waiting_ = false;
};

}  // namespace wb
