/*
 * Runs the typed, still unsaved scale settings against the real port. start checks them, opens the
 * line and prepares a fresh reading cycle; the timer then calls tick and emits each result as a
 * signal until stop closes the line.
 */
#include "admin/scaletest.h"

#include "scale/errors.h"
#include "scale/textescape.h"

namespace wb {

ScaleTest::ScaleTest(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(scale::kMinTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Ticks that did not run are emitted too, as an empty Reading.
        const Reading r = tick();
        emit reading(r);
    });
}

ScaleTest::~ScaleTest() { stop(); }

bool ScaleTest::start(const ScaleSettingsText& typed, QString* why) {
    // Ends a previous run first, so a start that fails leaves the test stopped and not still
    // reading with the old settings.
    stop();
    short digits = 0, port = 0;
    if (!ScaleSettings::digitsAndPort(typed, &digits, &port, why)) return false;
    try {
        line_.setSettings(typed.settings);
        line_.setCommPort(port);
    } catch (const scale::PropertyError& e) {
        *why = QStringLiteral("تعذر ضبط المنفذ للاختبار:\n%1").arg(e.description());
        return false;
    }
    short decimalDigit = 0, checkSum = 0;
    // Checked before the line is opened, so a refusal here has no port to close.
    if (!ScaleSettings::frameSteps(typed, &decimalDigit, &checkSum, why)) return false;
    QString error;
    if (!line_.open(&error)) {
        *why = QStringLiteral("تعذر فتح المنفذ للاختبار:\n%1").arg(error);
        return false;
    }
    // The markers, digit count and unit as typed; no yields: the test shows
    // what is cut out, not how long a tick waits.
    cycle_ = scale::ReadingCycle();
    // Only the settings assigned here come from the boxes; the stability and trade boxes are not
    // passed on, so the cycle keeps its own defaults for them.
    cycle_.settings.beforWeight = typed.before;
    cycle_.settings.afterWeight = typed.after;
    cycle_.settings.weightUnit = typed.unit;
    cycle_.settings.digiLen = digits;
    cycle_.settings.waitBuffer = 0;
    cycle_.settings.decimalDigit = decimalDigit;
    cycle_.settings.checkSum = checkSum;
    timer_.start();
    return true;
}

void ScaleTest::stop() {
    timer_.stop();
    line_.close();
}

ScaleTest::Reading ScaleTest::tick() {
    Reading out;
    // The display callbacks of this host are empty; what was read is taken from the result and
    // from the cycle's inputData.
    const scale::TickResult r = cycle_.tick(&line_, *this);
    if (r.status != scale::TickResult::Status::Ran) return out;
    out.received = scale::escapeText(cycle_.inputData);
    out.extracted = r.extracted;
    out.weightText = r.weightText;
    out.value = r.value;
    out.silent = r.suffix == scale::TickResult::Suffix::Dc;
    return out;
}

}  // namespace wb
