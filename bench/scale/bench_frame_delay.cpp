// From a frame on the line to its weight on the display, on a real
// pseudo-terminal: a writer thread paces frames back to back at 9600 baud,
// each with a new weight, while the scale control (set up as the weighing
// screens set it up, ticking on its own timer) reads them. For each weight:
// the time from the last byte of its first frame to the display changing to
// it, and whether it was shown at all; and the CPU time of each tick.
// Arguments: join 0 (a frame cut between two reads is lost, as before
// joining) or 1; frames 1 (every frame a new weight) or n (each weight sent
// in n frames in a row).
#include "scale/digitext.h"
#include "scale/mycomm.h"
#include "scale/readingcycle.h"
#include "scale/serialline.h"
#include "support/pty.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using namespace wb::scale;

namespace {

constexpr int kBaud = 9600;
constexpr qint64 kByteNs = 10LL * 1000000000 / kBaud;  // start, 8 data bits, stop
constexpr int kFirstWeight = 100000;

qint64 nowNs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int seconds() {
    const int s = qEnvironmentVariableIntValue("WB_BENCH_SECONDS");
    return s > 0 ? s : 10;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray frameOf(int weight) {
    char f[32];
    const int n = std::snprintf(f, sizeof f, "ST,GS,+%06dkg\r\n", weight);
    return QByteArray(f, n);
}

using wb::test::Pty;

// Frames back to back on the master end, each byte at its time on the line,
// weight k (kFirstWeight + k) in `repeat` frames in a row; notes when the
// last byte of each weight's first frame was written.
class Indicator {
public:
    Indicator(int fd, int repeat) : fd_(fd), repeat_(repeat), thread_([this] { run(); }) {}
    ~Indicator() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<qint64> lastBytes() {
        std::lock_guard<std::mutex> l(m_);
        return ends_;
    }

private:
    void run() {
        qint64 t = nowNs();
        for (int k = 0; !stop_; ++k) {
            const QByteArray frame = frameOf(kFirstWeight + k / repeat_);
            for (int i = 0; i < frame.size(); ++i) {
                const qint64 at = t + i * kByteNs;
                const timespec ts{time_t(at / 1000000000), long(at % 1000000000)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
                if (::write(fd_, frame.constData() + i, 1) != 1) return;
            }
            if (k % repeat_ == 0) {
                const qint64 end = nowNs();
                std::lock_guard<std::mutex> l(m_);
                ends_.push_back(end);
            }
            t += frame.size() * kByteNs;
        }
    }
    int fd_;
    int repeat_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<qint64> ends_;
    std::thread thread_;
};

// Thread CPU time of each tick: from the timer's event reaching the timer to
// the last slot on its timeout (connected after the control's own).
// Ticks that changed the display are kept apart (newWeight set meanwhile).
class TickClock : public QObject {
public:
    explicit TickClock(QTimer* t) {
        t->installEventFilter(this);
        QObject::connect(t, &QTimer::timeout, this, [this] {
            if (start_ >= 0) (newWeight ? cpuNsNew : cpuNs).push_back(nowNs(CLOCK_THREAD_CPUTIME_ID) - start_);
            start_ = -1;
        });
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) {
            newWeight = false;
            start_ = nowNs(CLOCK_THREAD_CPUTIME_ID);
        }
        return false;
    }
    std::vector<qint64> cpuNs, cpuNsNew;
    bool newWeight = false;

private:
    qint64 start_ = -1;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void BM_FrameDelay(benchmark::State& state) {
    const bool join = state.range(0) != 0;
    const int repeat = int(std::max<int64_t>(1, state.range(1)));
    Pty line;
    if (line.path.isEmpty()) {
        state.SkipWithError("openpty failed");
        return;
    }
    QWidget screen;
    auto* c = new MyComm(&screen);
    // As the weighing screens build and set it up (Interval 1: a tick every 16 ms).
    c->setInterval(1);
    QFont font(QStringLiteral("DigifaceWide"));
    font.setPointSizeF(20.25);
    font.setBold(true);
    c->setDisplayFont(font);
    c->line()->setDevicePath(line.path);
    c->setWeightUnit(QStringLiteral("kg"));
    c->setBeforWeight(QStringLiteral("GS,"));
    c->setAfterWeight(QString());
    c->setSettings(QStringLiteral("9600,n,8,1"));
    c->setDigiLen(7);
    c->setWaitBuffer(0);
    c->setJoinFrames(join);
    screen.show();
    c->setOpenPort(true);

    // When the display first changed to each weight.
    std::vector<qint64> shownAt;
    TickClock ticks(c->timer());
    double last = c->display()->DiGiNumber();
    QObject::connect(c->display(), &DiGiText::propertyChanged, c, [&](const QString& name) {
        const double v = c->display()->DiGiNumber();
        if (name != u"DiGiNumber" || v == last) return;
        last = v;
        ticks.newWeight = true;
        const qint64 k = qint64(v) - kFirstWeight;
        if (k < 0 || k > 10000000) return;
        if (shownAt.size() <= size_t(k)) shownAt.resize(size_t(k) + 1, 0);
        if (shownAt[size_t(k)] == 0) shownAt[size_t(k)] = nowNs();
    });

    for (auto _ : state) {
        Indicator indicator(line.master, repeat);
        runFor(1000);  // the line and the display settle; these frames are not counted
        const size_t from = indicator.lastBytes().size() + 1;
        ticks.cpuNs.clear();
        ticks.cpuNsNew.clear();
        runFor(seconds() * 1000);
        const std::vector<qint64> sameNs = ticks.cpuNs, newNs = ticks.cpuNsNew;
        const size_t to = indicator.lastBytes().size();  // weights begun in the window
        runFor(200 * repeat);                            // the last of them may still be shown
        indicator.stop();
        const std::vector<qint64> ends = indicator.lastBytes();

        std::vector<double> delays;
        size_t missed = 0;
        for (size_t k = from; k < to; ++k) {
            if (k < shownAt.size() && shownAt[k] != 0)
                delays.push_back(double(shownAt[k] - ends[k]) / 1e6);
            else
                ++missed;
        }
        const size_t weights = to > from ? to - from : 0;
        if (delays.size() < 20) {
            state.SkipWithError("too few weights shown");
            break;
        }
        auto us = [](const std::vector<qint64>& ns) {
            std::vector<double> out;
            for (qint64 n : ns) out.push_back(double(n) / 1e3);
            return out;
        };
        std::vector<double> cpuUs = us(sameNs), newUs = us(newNs);
        cpuUs.insert(cpuUs.end(), newUs.begin(), newUs.end());
        const double median = percentile(delays, 0.5);
        state.SetIterationTime(median / 1000.0);
        state.counters["median_ms"] = median;
        state.counters["p99_ms"] = percentile(delays, 0.99);
        state.counters["max_ms"] = percentile(delays, 1.0);
        state.counters["min_ms"] = percentile(delays, 0.0);
        state.counters["weights"] = double(weights);
        state.counters["shown"] = double(delays.size());
        state.counters["never_shown_pct"] = weights ? 100.0 * double(missed) / double(weights) : 0;
        state.counters["ticks"] = double(cpuUs.size());
        state.counters["tick_cpu_us_median"] = percentile(cpuUs, 0.5);
        state.counters["tick_cpu_us_p99"] = percentile(cpuUs, 0.99);
        double sum = 0;
        for (double u : cpuUs) sum += u;
        state.counters["tick_cpu_us_mean"] = cpuUs.empty() ? 0 : sum / double(cpuUs.size());
        // A tick that changed the display, and one that did not.
        state.counters["tick_cpu_us_new_median"] = percentile(newUs, 0.5);
        state.counters["tick_cpu_us_same_median"] = percentile(us(sameNs), 0.5);
        state.counters["new_weight_ticks_pct"] = cpuUs.empty() ? 0 : 100.0 * double(newUs.size()) / double(cpuUs.size());
        const double frameMs = double(frameOf(kFirstWeight).size() * kByteNs) / 1e6;
        state.counters["target_ms"] = frameMs + c->timer()->interval();
    }
    c->setOpenPort(false);
}
BENCHMARK(BM_FrameDelay)
    ->ArgNames({"join", "frames"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Reads of a continuous stream as the ticks meet it at 9600 baud: 15.36
// bytes every 16 ms, so 15 or 16 bytes a read, each frame a new weight.
class StreamPort : public LinePort {
public:
    StreamPort() {
        for (int k = 0; k < 4096; ++k) stream_ += frameOf(kFirstWeight + k);
    }
    bool isOpen() const override { return true; }
    QByteArray take() override {
        const qint64 next = (++ticks_ * 1536) / 100;  // bytes on the line by this tick
        const qint64 from = taken_ % stream_.size();
        const qint64 n = next - taken_;
        taken_ = next;
        if (from + n > stream_.size()) return stream_.mid(from) + stream_.left(from + n - stream_.size());
        return stream_.mid(from, n);
    }

private:
    QByteArray stream_;
    qint64 ticks_ = 0, taken_ = 0;
};

class NullHost : public CycleHost {
public:
    long weights = 0;
    void showNumber(double) override { ++weights; }
    void showSuffix(const QString&) override {}
};

// The reading cycle's own work on each of those reads, without the display.
void BM_CycleTick(benchmark::State& state) {
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("GS,");
    cycle.settings.digiLen = 7;
    cycle.settings.joinFrames = state.range(0) != 0;
    StreamPort port;
    NullHost host;
    for (auto _ : state) benchmark::DoNotOptimize(cycle.tick(&port, host));
    state.counters["weights_per_tick"] = double(host.weights) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_CycleTick)->ArgName("join")->Arg(0)->Arg(1);

// The same with the control's display, set up as on the weighing screens.
class DisplayHost : public CycleHost {
public:
    explicit DisplayHost(DiGiText* d) : d_(d) {}
    void showNumber(double v) override { d_->setDiGiNumber(v); }
    void showSuffix(const QString& s) override { d_->setFixedChar(s); }

private:
    DiGiText* d_;
};

void BM_CycleTickWithDisplay(benchmark::State& state) {
    QWidget screen;
    auto* c = new MyComm(&screen);
    QFont font(QStringLiteral("DigifaceWide"));
    font.setPointSizeF(20.25);
    font.setBold(true);
    c->setDisplayFont(font);
    c->setDigiLen(7);
    screen.show();
    QCoreApplication::processEvents();
    ReadingCycle cycle;
    cycle.settings.beforWeight = QStringLiteral("GS,");
    cycle.settings.digiLen = 7;
    cycle.settings.joinFrames = state.range(0) != 0;
    StreamPort port;
    DisplayHost host(c->display());
    for (auto _ : state) benchmark::DoNotOptimize(cycle.tick(&port, host));
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CycleTickWithDisplay)->ArgName("join")->Arg(0)->Arg(1);

}  // namespace
