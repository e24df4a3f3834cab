// weighbridge-scale-probe: the scale link's own reading cycle, printed tick
// by tick, so marker settings can be checked against a real indicator (or a
// replayed capture) before they are saved.

#include "common/numeric.h"
#include "common/paths.h"
#include "scale/errors.h"
#include "scale/readingcycle.h"
#include "scale/serialline.h"
#include "scale/textescape.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace wb;
using namespace wb::scale;

namespace {

// One line of standard input is the text of one read.
class ReplayPort : public LinePort {
public:
    // The program feeds a ReadingCycle from one of two ports and prints what each tick made of the
    // text. A replay runs the ticks back to back, one for each input line, while a real line is
    // opened first and ticked by a timer inside Qt's event loop. In both cases ReplayPort or
    // SerialLine supplies the bytes, and PrintingHost stands in for the display and reports the
    // result. Options are checked before any line is opened.
    bool isOpen() const override { return true; }
    // The text is not cleared here, so advance() has to run before every tick to replace it.
    QByteArray take() override { return next_; }
    bool advance() {
        std::string line;
        // Only the end of input returns false. An empty line is still a tick, one with no text,
        // which is how a replay plays silence.
        if (!std::getline(std::cin, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Latin-1 maps each byte to one character, so bytes above 0x7F typed directly into the
        // input are not altered.
        next_ = unescapeText(QString::fromLatin1(line.data(), qsizetype(line.size())));
        return true;
    }

private:
    QByteArray next_;
};

// Prints what each tick received and extracted; "Dc" once per silence.
class PrintingHost : public CycleHost {
public:
    bool yieldToUi() override {
        // Running the event loop here lets the serial line and the signal notifier work while a
        // tick waits. The timer may fire during that time too, which is why its handler checks the
        // status before it prints or counts.
        QCoreApplication::processEvents();
        return true;
    }
    void showNumber(double) override {}
    void showSuffix(const QString&) override {}

    // Has to be called after each tick, in order, since the text comes from the cycle's current
    // inputData and inDc_ remembers the earlier ticks.
    void report(const ReadingCycle& cycle, const TickResult& r) {
        if (r.read && !cycle.inputData.isEmpty()) {
            const QString value = r.extracted ? shortestNumber(r.value) : QStringLiteral("none");
            out_ << escapeText(cycle.inputData) << '\t' << escapeText(r.weightText) << '\t' << value << '\n';
        }
        if (r.suffix == TickResult::Suffix::Dc && !inDc_) out_ << "Dc\n";
        // Unchanged leaves the memory alone: Dc, Unchanged, Dc prints one "Dc", but Dc, another
        // suffix, Dc prints two.
        if (r.suffix != TickResult::Suffix::Unchanged) inDc_ = r.suffix == TickResult::Suffix::Dc;
        // Flushed each tick, so that output sent through a pipe keeps up with the line.
        out_.flush();
    }

private:
    QTextStream out_{stdout};
    bool inDc_ = false;
};

int fail(const QString& message, int code = 1) {
    QTextStream(stderr) << "weighbridge-scale-probe: " << message << '\n';
    return code;
}

// Signals only write a byte; the event loop reads it and quits.
int g_signalPipe[2] = {-1, -1};
void onSignal(int) {
    // write may be called from a signal handler, whereas Qt's functions may not; hence the detour
    // through the pipe.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("weighbridge-scale-probe"));

    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral(
        "Runs the scale link's reading cycle and prints, for each tick that received text, the text, the "
        "extracted weight text and its value (or none), separated by tabs; \"Dc\" when the silence limit is "
        "reached. Texts use the escapes \\r \\n \\t \\\\ \\xNN. With --stdin each input line is the text of "
        "one read, in the same escapes; an empty line is a tick that received nothing."));
    cl.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port number, through the [ports] map of settings.ini."), QStringLiteral("N"));
    const QCommandLineOption deviceOpt(QStringLiteral("device"), QStringLiteral("Serial device path."), QStringLiteral("PATH"));
    const QCommandLineOption stdinOpt(QStringLiteral("stdin"), QStringLiteral("Replay reads from standard input, one line a tick."));
    const QCommandLineOption beforeOpt(QStringLiteral("before"), QStringLiteral("Marker before the weight."), QStringLiteral("TEXT"));
    const QCommandLineOption afterOpt(QStringLiteral("after"), QStringLiteral("Marker after the weight."), QStringLiteral("TEXT"));
    const QCommandLineOption digitsOpt(QStringLiteral("digits"), QStringLiteral("Characters taken as the weight (default 6)."), QStringLiteral("N"), QStringLiteral("6"));
    const QCommandLineOption settingsOpt(QStringLiteral("settings"), QStringLiteral("Line settings (default 9600,n,8,1)."), QStringLiteral("TEXT"), SerialLine::kDefaultSettings);
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Silence limit in units of 20 ticks (default 10)."), QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption ticksOpt(QStringLiteral("ticks"), QStringLiteral("Stop after N ticks (default: until interrupted or input ends)."), QStringLiteral("N"));
    const QCommandLineOption waitOpt(QStringLiteral("wait"), QStringLiteral("Event-loop yields before each read (default 0)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption intervalOpt(QStringLiteral("interval"), QStringLiteral("Timer interval in ms, as the control's Interval (default 1: a tick every 16 ms)."), QStringLiteral("MS"), QStringLiteral("1"));
    cl.addOptions({portOpt, deviceOpt, stdinOpt, beforeOpt, afterOpt, digitsOpt, settingsOpt, timeoutOpt, ticksOpt, waitOpt, intervalOpt});
    cl.process(app);

    const int sources = int(cl.isSet(portOpt)) + int(cl.isSet(deviceOpt)) + int(cl.isSet(stdinOpt));
    if (sources != 1) return fail(QStringLiteral("give exactly one of --port, --device, --stdin"), 2);

    // Defaults go through the same check as given values. out is written even when the check
    // fails, so the callers stop at once.
    auto number = [&](const QCommandLineOption& o, long lo, long hi, long& out) {
        bool ok = false;
        out = cl.value(o).toLong(&ok);
        return ok && out >= lo && out <= hi;
    };
    // ticks stays -1, meaning no limit, unless --ticks is given.
    long digits = 0, timeOut = 0, ticks = -1, wait = 0, interval = 0, port = 0;
    if (!number(digitsOpt, 0, 32767, digits)) return fail(QStringLiteral("--digits must be 0 to 32767"), 2);
    // The limit counts in units of 20 ticks: 1638 * 20 = 32760 still fits a signed 16-bit number,
    // and 1639 * 20 = 32780 would not.
    if (!number(timeoutOpt, -32768, 1638, timeOut)) return fail(QStringLiteral("--timeout must be at most 1638"), 2);
    if (cl.isSet(ticksOpt) && !number(ticksOpt, 0, LONG_MAX, ticks)) return fail(QStringLiteral("--ticks must be a count"), 2);
    if (!number(waitOpt, 0, 1000000, wait)) return fail(QStringLiteral("--wait must be a count"), 2);
    if (!number(intervalOpt, 1, 1000000, interval)) return fail(QStringLiteral("--interval must be at least 1"), 2);

    SerialLine line;
    try {
        // The settings are checked for a replay too, although it opens no line.
        line.setSettings(cl.value(settingsOpt));
    } catch (const PropertyError& e) {
        return fail(e.description());
    }

    ReadingCycle cycle;
    // Markers take the same escapes as the replay text, and each resulting byte becomes the
    // character with the same code.
    cycle.settings.beforWeight = QString::fromLatin1(unescapeText(cl.value(beforeOpt)));
    cycle.settings.afterWeight = QString::fromLatin1(unescapeText(cl.value(afterOpt)));
    // The ranges checked above make these narrowing casts lossless.
    cycle.settings.digiLen = qint16(digits);
    cycle.settings.timeOut = qint16(timeOut);
    cycle.settings.waitBuffer = qint32(wait);
    PrintingHost host;
    long done = 0;

    if (cl.isSet(stdinOpt)) {
        ReplayPort replay;
        // The limit is tested before advance(), so no input line is consumed beyond the last tick,
        // and --ticks 0 reads nothing.
        while ((ticks < 0 || done < ticks) && replay.advance()) {
            host.report(cycle, cycle.tick(&replay, host));
            ++done;
        }
        return 0;
    }

    try {
        if (cl.isSet(portOpt)) {
            if (!number(portOpt, 1, 32767, port)) return fail(QStringLiteral("--port must be 1 to 32767"), 2);
            line.setPortMapFile(settingsIniPath());
            line.setCommPort(qint16(port));
        } else {
            line.setDevicePath(cl.value(deviceOpt));
        }
    } catch (const PropertyError& e) {
        return fail(e.description());
    }
    QString error;
    if (!line.open(&error)) return fail(error);

    // If no pipe can be made the handlers are not installed, and the signals keep their default
    // effect of ending the program.
    if (::pipe(g_signalPipe) == 0) {
        auto* wake = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(wake, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        const TickResult r = cycle.tick(&line, host);
        // A tick that did not run is neither printed nor counted towards --ticks.
        if (r.status != TickResult::Status::Ran) return;
        host.report(cycle, r);
        // done is counted only under a limit. quit ends exec() once control is back in the event
        // loop.
        if (ticks >= 0 && ++done >= ticks) QCoreApplication::quit();
    });
    // With --ticks 0 the program only shows that the line can be opened.
    if (ticks == 0) return 0;
    timer.start(tickSpacingMs(qint32(interval)));
    return app.exec();
}
