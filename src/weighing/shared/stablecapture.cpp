/*
 * Holds a capture until the scale reports a stable weight, or runs it at once when the session
 * does not ask for stability. A waiting take ends with the first stable judgement, the deadline or
 * a cancel, and each of these goes through finish, which restores the idle state. Both routes to a
 * take pass admit first, then tell the rules and emit taken, in that order.
 */
#include "weighing/shared/stablecapture.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "scale/mycomm.h"

#include <QLabel>

namespace wb {

StableCapture::StableCapture(scale::MyComm& comm, const AppSession& session, Prompter& prompter, QLabel* hint,
                             QObject* parent)
    : QObject(parent), comm_(comm), session_(session), prompter_(prompter), rules_(session), hint_(hint) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &StableCapture::onTimeout);
    connect(&comm_, &scale::MyComm::Judged, this, &StableCapture::onJudged);
    // Not tied to a waiting take: the return to zero happens between captures, and the rules would
    // miss it if they only saw weights during a wait.
    connect(&comm_, &scale::MyComm::GetWeight, this, [this](double w) { rules_.observe(w); });
}

bool StableCapture::admit(double weight, qint64 ageMs) {
    QString why = rules_.refusal(weight, ageMs);
    // Asked only when the rules have no objection, so the operator gets one message at most.
    if (why.isEmpty() && refusal_) why = refusal_();
    if (why.isEmpty()) return true;
    prompter_.ask(why, Prompter::Buttons::Ok, Prompter::Icon::Critical, QString::fromLatin1(kAppTitle));
    return false;
}

QString StableCapture::timeoutMessage(int seconds) {
    return QStringLiteral("لم يستقر الوزن خلال %1 ثانية، ولم يسجل الوزن.\nانتظر حتى تقف السيارة تماما على الميزان ثم "
                          "اضغط على صورة الميزان مرة اخرى.")
        .arg(seconds);
}

QString StableCapture::noScaleMessage() {
    return QStringLiteral("لا يمكن تسجيل وزن مستقر: لا يوجد اتصال بالميزان.\nراجع اعدادات الميزان وتوصيله ثم اعد "
                          "المحاولة.");
}

void StableCapture::request(std::function<void()> take) {
    if (!session_.ScaleStableOnly) {
        if (!admit(numericValue(comm_.DiGiNumber()), comm_.lastWeightAgeMs())) return;
        take();
        rules_.taken();
        emit taken();
        return;
    }
    if (waiting_) return;
    if (!comm_.OpenPort()) {
        prompter_.ask(noScaleMessage(), Prompter::Buttons::Ok, Prompter::Icon::Critical, QString::fromLatin1(kAppTitle));
        return;
    }
    take_ = std::move(take);
    waiting_ = true;
    if (hint_) {
        hintText_ = hint_->text();
        hint_->setText(QStringLiteral("فى انتظار استقرار الوزن..."));
    }
    // A wait of zero or less still gives one second; a setting of 5 gives 5000 ms.
    deadline_.start(std::max<int>(1, session_.ScaleStableWait) * 1000);
    emit waitingChanged(true);
}

void StableCapture::onJudged(double value, bool stable) {
    if (!waiting_ || !stable) return;
    // Moved out first because finish empties take_. With waiting_ already false, a judgement
    // arriving while a message is open or the take runs is dropped.
    auto take = std::move(take_);
    finish();
    if (!admit(value, 0)) return;  // the weight just judged is as fresh as a reading gets
    // If take throws, the two lines after it are skipped and no capture is counted.
    guarded(prompter_, [&] {
        take();
        rules_.taken();
        emit taken();
    });
}

void StableCapture::onTimeout() {
    if (!waiting_) return;
    finish();
    prompter_.ask(timeoutMessage(std::max<int>(1, session_.ScaleStableWait)), Prompter::Buttons::Ok,
                  Prompter::Icon::Critical, QString::fromLatin1(kAppTitle));
}

void StableCapture::cancel() {
    if (waiting_) finish();
}

void StableCapture::finish() {
    waiting_ = false;
    take_ = nullptr;
    deadline_.stop();
    if (hint_) hint_->setText(hintText_);
    emit waitingChanged(false);
}

}  // namespace wb
