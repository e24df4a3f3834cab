// The first weighing screen on a live scale line, on a database of many
// tickets: opening it; its CPU share while the simulated indicator streams at
// 9600 baud, beside a bare Qt program with one timer of the tick's interval;
// and the delay from the indicator starting a frame with a new weight to
// that weight being painted by the screen's display.
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/database.h"
#include "scale/digitext.h"
#include "scale/mycomm.h"
#include "scale/serialline.h"
#include "shell/screencontext.h"
#include "support/pty.h"
#include "ticketgen.h"
#include "weighing/first/frmfristweight.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

constexpr int kBaud = 9600;

class SilentPrompter : public wb::Prompter {
public:
    Answer ask(const QString& text, Buttons b, Icon, const QString&) override {
        std::fprintf(stderr, "prompt: %s\n", qPrintable(text));  // none is expected
        return b == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
};

qint64 nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

int seconds() {
    const int s = qEnvironmentVariableIntValue("WB_BENCH_SECONDS");
    return s > 0 ? s : 10;
}

// A local loop: the application's quit() would close the screen.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The cached database and a session with the demo scale fields.
struct Site {
    int tickets = wb::bench::benchTicketCount(1000000);
    QString dir = wb::bench::cachedTicketDatabase(tickets);
    std::unique_ptr<wb::Database> db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);
    wb::AppSession s;
    SilentPrompter p;
    wb::ScreenContext ctx{*db, s, p};
    QTemporaryDir tmp;
    Site() {
        s.AppDir = dir;
        s.DbFile = QStringLiteral("bench.db");
        s.ComName = QStringLiteral("شركة النيل للموازين");
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = QStringLiteral("3");
        s.ScaleUnit = QStringLiteral("kg");
        s.ScaleDigits = 7;
        s.ScalePort = 1;
        s.ScaleSettings = QStringLiteral("%1,n,8,1").arg(kBaud);
        s.ScaleBeforeText = QStringLiteral("GS,");
        wb::bench::waitForQuietProcess();
    }
    // A settings.ini whose port 1 is the given device.
    QString portMap(const QString& device) {
        const QString ini = tmp.filePath(QStringLiteral("settings.ini"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[provider]\nconstring=Driver=QSQLITE\n[ports]\n1=%1\n").arg(device).toLocal8Bit());
        return ini;
    }
    std::unique_ptr<wb::FrmFristWeight> open(const QString& device) {
        auto w = std::make_unique<wb::FrmFristWeight>(ctx);
        w->MyComm1->setPortMapFile(portMap(device));
        w->load();
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
};

Site& site() {
    static Site s;
    return s;
}

using wb::test::Pty;

// From the menu entry to the screen shown with its lists filled.
void BM_OpenWeighingScreen(benchmark::State& state) {
    Site& s = site();
    Pty line;
    for (auto _ : state) {
        auto w = s.open(line.path);
        state.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tickets"] = s.tickets;
}
BENCHMARK(BM_OpenWeighingScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// One tick of the open screen's scale control by hand, on a pseudo-terminal:
// the read, the cycle, the display and every listener of its events. The
// frame is written and delivered outside the timed part. Arg 0: the same
// weight every tick (the usual case); 1: a new weight every tick.
void BM_ScreenTick(benchmark::State& state) {
    Site& s = site();
    Pty line;
    auto w = s.open(line.path);
    wb::scale::MyComm* comm = w->MyComm1;
    comm->timer()->stop();  // ticks by hand
    runFor(200);
    const QByteArray frames[2] = {QByteArray("ST,GS,+012500kg\r\n"), QByteArray("ST,GS,+012520kg\r\n")};
    long events = 0;
    QObject::connect(comm, &wb::scale::MyComm::GetWeight, comm, [&](double) { ++events; });
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray& frame = frames[state.range(0) ? (++k & 1) : 0];
        if (::write(line.master, frame.constData(), size_t(frame.size())) != frame.size()) {
            state.SkipWithError("write");
            break;
        }
        QElapsedTimer waited;  // a frame that never arrives must not spin forever
        waited.start();
        while (comm->line()->available() < frame.size() && !waited.hasExpired(5000)) {
        }
        if (comm->line()->available() < frame.size()) {
            state.SkipWithError("frame not delivered");
            break;
        }
        state.ResumeTiming();
        comm->tick();
    }
    state.counters["weights_per_tick"] = double(events) / double(std::max<qint64>(1, state.iterations()));
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ScreenTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Paints of the weight display or any of its parts.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* display) {
        display->installEventFilter(this);
        for (QWidget* part : display->findChildren<QWidget*>()) part->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
    }
    long n = 0;
};

// The screen open on the simulator streaming back to back, its weight steady.
void BM_ScreenCpuShare(benchmark::State& state) {
    Site& s = site();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("scale"));
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/indicator-sim"),
              {QStringLiteral("--link"), link, QStringLiteral("--baud"), QString::number(kBaud)});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        state.SkipWithError("indicator-sim did not start");
        return;
    }
    auto w = s.open(link);
    long ticks = 0;
    QObject::connect(w->MyComm1, &wb::scale::MyComm::Getdata, w->MyComm1, [&](QString&) { ++ticks; });
    PaintCount paints(w->MyComm1->display());
    runFor(1500);  // first paints, fonts, the port's start-up
    for (auto _ : state) {
        ticks = 0;
        paints.n = 0;
        const double cpu0 = cpuSeconds();
        const qint64 t0 = nowNs();
        runFor(seconds() * 1000);
        const double wall = double(nowNs() - t0) * 1e-9;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        state.counters["ticks_per_s"] = double(ticks) / wall;
        state.counters["display_paints_per_s"] = double(paints.n) / wall;
    }
    state.counters["interval_ms"] = w->MyComm1->timer()->interval();
    w.reset();
    sim.write("quit\n");
    sim.waitForFinished(3000);
}
BENCHMARK(BM_ScreenCpuShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A bare Qt program whose only work is one timer of the same interval.
int bareTimer(int argc, char** argv, int intervalMs, int secs) {
    QCoreApplication app(argc, argv);
    QTimer t;
    t.setTimerType(Qt::PreciseTimer);
    long n = 0;
    QObject::connect(&t, &QTimer::timeout, [&] { ++n; });
    t.start(intervalMs);
    runFor(1500);
    n = 0;
    const double cpu0 = cpuSeconds();
    const qint64 t0 = nowNs();
    runFor(secs * 1000);
    const double wall = double(nowNs() - t0) * 1e-9;
    std::printf("%f %f\n", 100.0 * (cpuSeconds() - cpu0) / wall, double(n) / wall);
    return 0;
}

void BM_BareTimerCpuShare(benchmark::State& state) {
    const int interval = wb::scale::MyComm::tickSpacing(1);
    for (auto _ : state) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--bare-timer"), QString::number(interval), QString::number(seconds())});
        if (!p.waitForFinished(seconds() * 1000 + 30000)) {
            state.SkipWithError("bare timer program failed");
            return;
        }
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(seconds());
        state.counters["cpu_pct"] = v.value(0).toDouble();
        state.counters["ticks_per_s"] = v.value(1).toDouble();
    }
    state.counters["interval_ms"] = interval;
}
BENCHMARK(BM_BareTimerCpuShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// An indicator on the master end of a pty: frames back to back, each byte at
// its time on the line; now and then a new weight, whose first frame's start
// is remembered.
class Indicator {
public:
    explicit Indicator(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Indicator() {
        stop_ = true;
        thread_.join();
    }
    qint64 startOf(int weight) {
        std::lock_guard<std::mutex> l(m_);
        return starts_.value(weight, 0);
    }

private:
    void run() {
        const qint64 byteNs = 10LL * 1000000000 / kBaud;
        qint64 t = nowNs();
        int weight = 12000;
        unsigned seed = 7;
        while (!stop_) {
            seed = seed * 1103515245 + 12345;
            if ((seed >> 16) % 4 == 0) {  // a new weight about every fourth frame
                weight = 12000 + int((seed >> 8) % 20000);
                std::lock_guard<std::mutex> l(m_);
                starts_[weight] = t;
            }
            char frame[32];
            const int len = std::snprintf(frame, sizeof frame, "ST,GS,+%06dkg\r\n", weight);
            for (int i = 0; i < len && !stop_; ++i) {
                const qint64 at = t + i * byteNs;
                timespec ts{time_t(at / 1000000000), long(at % 1000000000)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
                if (::write(fd_, frame + i, 1) != 1) return;
            }
            t += len * byteNs;
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    QHash<int, qint64> starts_;
    std::thread thread_;
};

// Notes the moment the display (or a part of it) starts painting a number it
// has not painted yet.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(wb::scale::DiGiText* d) : display_(d) {}
    std::function<void(double)> onNewNumber;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && onNewNumber) {
            auto* w = qobject_cast<QWidget*>(o);
            const double n = display_->DiGiNumber();
            if (w && (w == display_ || display_->isAncestorOf(w)) && n != last_) {
                last_ = n;
                onNewNumber(n);
            }
        }
        return false;
    }

private:
    wb::scale::DiGiText* display_;
    double last_ = -1;
};

void BM_FrameToShownWeight(benchmark::State& state) {
    Site& s = site();
    Pty line;
    auto w = s.open(line.path);
    runFor(500);
    std::vector<double> delays;
    PaintWatch watch(w->MyComm1->display());
    for (auto _ : state) {
        Indicator indicator(line.master);
        watch.onNewNumber = [&](double n) {
            const qint64 start = indicator.startOf(int(n));
            if (start > 0) delays.push_back(double(nowNs() - start) / 1e6);
        };
        qApp->installEventFilter(&watch);
        runFor(seconds() * 2000);  // about 25 new weights a second
        qApp->removeEventFilter(&watch);
        watch.onNewNumber = {};
    }
    if (delays.size() < 20) {
        state.SkipWithError("too few weights shown");
        return;
    }
    delays.erase(delays.begin(), delays.begin() + 2);  // the first weight met the screen mid-frame
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    const double p99 = delays[std::min(delays.size() - 1, size_t(double(delays.size()) * 0.99))];
    const double frameMs = 17.0 * 10.0 * 1000.0 / kBaud;  // "ST,GS,+012500kg\r\n"
    const int tick = w->MyComm1->timer()->interval();
    state.SetIterationTime(median / 1000.0);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = delays.back();
    state.counters["samples"] = double(delays.size());
    state.counters["floor_ms"] = frameMs + tick;
    state.counters["frame_ms"] = frameMs;
    state.counters["tick_ms"] = tick;
}
BENCHMARK(BM_FrameToShownWeight)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--bare-timer") == 0) {
        int one = 1;
        return bareTimer(one, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
