// The scale link's costs: one tick's own work (read, extract, display update)
// and the CPU share of an open control ticking at Interval 1 while the
// simulated indicator streams at 9600 baud, against a silent line.
#include "common/numeric.h"
#include "scale/digitext.h"
#include "scale/extraction.h"
#include "scale/mycomm.h"
#include "scale/readingcycle.h"
#include "scale/serialline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace wb;
using namespace wb::scale;

namespace {

const QByteArray kFrame("ST,GS,+012500kg\r\n");

class FramePort : public LinePort {
public:
    QByteArray frame = kFrame;
    bool isOpen() const override { return true; }
    QByteArray take() override { return frame; }
};

class NullHost : public CycleHost {
public:
    double n = 0;
    void showNumber(double v) override { n = v; }
    void showSuffix(const QString&) override {}
};

// What MyComm does with the cycle's calls: straight to its display.
class DisplayHost : public CycleHost {
public:
    explicit DisplayHost(DiGiText* d) : d_(d) {}
    void showNumber(double v) override { d_->setDiGiNumber(v); }
    void showSuffix(const QString& s) override { d_->setFixedChar(s); }

private:
    DiGiText* d_;
};

void BM_NumericValue(benchmark::State& state) {
    const QString t = QStringLiteral("+012500");
    for (auto _ : state) benchmark::DoNotOptimize(numericValue(t));
}
BENCHMARK(BM_NumericValue);

void BM_Extract(benchmark::State& state) {
    const QString in = QString::fromLatin1(kFrame);
    const QString before = QStringLiteral("GS,");
    for (auto _ : state) benchmark::DoNotOptimize(extractWeight(in, before, QString(), 7));
}
BENCHMARK(BM_Extract);

// The cycle alone: Latin-1 text from the read, extraction, conversion, silence rule.
void BM_TickCycleOnly(benchmark::State& state) {
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("GS,");
    cycle.settings.digiLen = 7;
    FramePort port;
    NullHost host;
    for (auto _ : state) benchmark::DoNotOptimize(cycle.tick(&port, host));
}
BENCHMARK(BM_TickCycleOnly);

// The cycle with a real display (shown offscreen); arg 0: the same weight
// every tick (the usual case), 1: a new weight every tick.
void BM_TickWithDisplay(benchmark::State& state) {
    QWidget screen;
    auto* d = new DiGiText(&screen);
    d->setDIGICOUNT(7);
    d->setFixedChar(QStringLiteral("kg"));
    screen.show();
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("GS,");
    cycle.settings.digiLen = 7;
    FramePort port;
    DisplayHost host(d);
    const QByteArray frames[2] = {QByteArray("ST,GS,+012500kg\r\n"), QByteArray("ST,GS,+012520kg\r\n")};
    int k = 0;
    for (auto _ : state) {
        if (state.range(0)) port.frame = frames[++k & 1];
        cycle.tick(&port, host);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_TickWithDisplay)->Arg(0)->Arg(1);

// The real control on a pseudo-terminal: QSerialPort read, cycle, display.
// The frame is written and delivered outside the timed part.
void BM_TickMyCommPty(benchmark::State& state) {
    int master = -1, slave = -1;
    char name[256] = {};
    termios tio{};
    cfmakeraw(&tio);
    if (openpty(&master, &slave, name, &tio, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    QWidget screen;
    auto* c = new MyComm(&screen);
    c->line()->setDevicePath(QString::fromLocal8Bit(name));
    c->setBeforWeight(QStringLiteral("GS,"));
    c->setDigiLen(7);
    c->setOpenPort(true);
    c->timer()->stop();  // ticks by hand
    screen.show();
    SerialLine* line = c->line();
    for (auto _ : state) {
        state.PauseTiming();
        if (::write(master, kFrame.constData(), size_t(kFrame.size())) != kFrame.size()) {
            state.SkipWithError("write");
            break;
        }
        // A frame that never arrives must not spin forever.
        QElapsedTimer waited;
        waited.start();
        while (line->available() < kFrame.size() && !waited.hasExpired(5000)) {
        }
        if (line->available() < kFrame.size()) {
            state.SkipWithError("frame not delivered");
            break;
        }
        state.ResumeTiming();
        c->tick();
    }
    c->setOpenPort(false);
    ::close(master);
    ::close(slave);
}
BENCHMARK(BM_TickMyCommPty);

// What PauseTiming/ResumeTiming alone add to the figure above.
void BM_PauseResumeOverhead(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PauseResumeOverhead);

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// An open control with Interval 1 on a weighing screen, for a few seconds of
// wall time; arg 1: the simulator streams back to back at 9600 baud, 0: silent.
void BM_OpenControlCpuShare(benchmark::State& state) {
    const bool streaming = state.range(0) != 0;
    const int seconds = qEnvironmentVariableIntValue("WB_BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("WB_BENCH_SECONDS") : 10;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("scale"));
    QProcess sim;
    QStringList args{QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("9600")};
    if (!streaming) args << QStringLiteral("--silent");
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/indicator-sim"), args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        state.SkipWithError("indicator-sim did not start");
        return;
    }
    QWidget screen;
    auto* c = new MyComm(&screen);
    c->line()->setDevicePath(link);
    c->setInterval(1);
    c->setBeforWeight(QStringLiteral("GS,"));
    c->setDigiLen(7);
    screen.show();
    long ticks = 0, weights = 0;
    QObject::connect(c, &MyComm::Getdata, c, [&](QString&) { ++ticks; });
    QObject::connect(c, &MyComm::GetWeight, c, [&](double) { ++weights; });
    if (!qEnvironmentVariableIsSet("WB_BENCH_IDLE")) c->setOpenPort(true);
    // First paint, font loading and the port's start-up are not the steady state.
    QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    ticks = weights = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        const double cpu0 = cpuSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        const double w = double(wall.nsecsElapsed()) * 1e-9;
        const double cpu = cpuSeconds() - cpu0;
        state.SetIterationTime(w);
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / w;
        state.counters["ticks_per_s"] = double(ticks) / w;
        state.counters["weights_per_s"] = double(weights) / w;
    }
    c->setOpenPort(false);
    sim.write("quit\n");
    sim.waitForFinished(3000);
}
BENCHMARK(BM_OpenControlCpuShare)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
