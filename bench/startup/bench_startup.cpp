// Start-up to the login dialog, as the operator sees it: a fresh process that
// runs exactly what main() runs (settings.ini, the file check, the connection,
// the splash), a key on the splash, then the login dialog painted. The times
// are read on the system-wide monotonic clock, from just before the process
// is spawned. Beside it, what any Qt widgets process costs: a bare one that
// shows and paints an empty window, and one that returns from main() at once.
#include "common/appsession.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "data/dbfilecheck.h"
#include "screens.h"
#include "shell/application.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/screencontext.h"
#include "shell/shellrun.h"
#include "recordgen.h"
#include "ticketgen.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

qint64 nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Calls back once, right after the first paint of a window of that name
// has been handled (the watch is on the application: a paint may come
// before the window is known here).
class FirstPaint : public QObject {
public:
    FirstPaint(const char* name, std::function<void()> then) : name_(name), then_(std::move(then)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && then_ && o->objectName() == QLatin1String(name_))
            QTimer::singleShot(0, qApp, std::exchange(then_, {}));
        return false;
    }

private:
    const char* name_;
    std::function<void()> then_;
};

[[noreturn]] void report(const QList<qint64>& stamps) {
    QStringList parts;
    for (qint64 s : stamps) parts << QString::number(s);
    std::printf("%s\n", parts.join(u' ').toLatin1().constData());
    std::fflush(stdout);
    _exit(0);  // the background check of a large file is not part of the start-up
}

// main() of the application, with the splash answered at once.
int childRun(int argc, char** argv, const QString& dir) {
    const qint64 atMain = nowNs();
    wb::Application app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(wb::kAppTitle));
    QApplication::setOrganizationName(QString::fromLatin1(wb::kAppTitle));
    wb::applyApplicationLook(app);
    wb::QtPrompter prompter;
    app.setPrompter(&prompter);
    wb::setDamageWarningHandler([&prompter](const QString& warning) { prompter.critical(warning); });
    wb::AppSession session;
    wb::ShellRun run(session, prompter, [&prompter](wb::FrmMain& w, const wb::ScreenContext& context) {
        prompter.setParent(&w);
        wb::registerScreens(w, context);
    });
    QObject::connect(&run, &wb::ShellRun::finished, &app, [](int code) { QApplication::exit(code); });
    qint64 splashShown = 0;
    FirstPaint loginWatch("FrmLogin", [&] { report({atMain, splashShown, nowNs()}); });
    FirstPaint splashWatch("frmSplash", [&] {
        splashShown = nowNs();
        // The operator's key: the login dialog is built and shown from here.
        QCoreApplication::postEvent(run.splash(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    });
    // The splash is painted while start() shows it.
    if (!run.start(dir)) return 1;
    return app.exec();
}

// A widgets program that only shows an empty window.
int childBare(int argc, char** argv) {
    const qint64 atMain = nowNs();
    QApplication app(argc, argv);
    QWidget w;
    w.setObjectName(QStringLiteral("bare"));
    w.resize(400, 300);
    FirstPaint watch("bare", [&] { report({atMain, nowNs()}); });
    w.show();
    return app.exec();
}

// Runs this program as a child; the child's stamps, less the spawn time, in ms.
QList<double> spawn(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 t0 = nowNs();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(60000)) return {};
    QList<double> out;
    for (const QByteArray& s : p.readAllStandardOutput().trimmed().split(' '))
        if (!s.isEmpty()) out << double(s.toLongLong() - t0) / 1e6;
    return out;
}

// The program folder: settings.ini as delivered, the cached database linked in
// (its weighing record begun, as every start after the first finds it) and the
// station key that record knows, so that no start registers a key of its own.
struct AppFolder {
    QTemporaryDir dir;
    explicit AppFolder(int tickets) {
        const QDir cache(wb::bench::cachedRecordDatabase(tickets));
        QFile::link(cache.filePath(QStringLiteral("bench.db")), dir.filePath(QStringLiteral("weighbridge.db")));
        QFile::copy(cache.filePath(QStringLiteral("stationkey")), dir.filePath(QStringLiteral("stationkey")));
        QFile ini(dir.filePath(QStringLiteral("settings.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\nDBName=weighbridge.db\n"
                  "[credit]\nfirm=Weighbridge Systems\nphones=0100 000 0000\nauthor=Weighbridge\n");
    }
};

void BM_StartupToLogin(benchmark::State& state) {
    const int tickets = wb::bench::benchTicketCount(1000000);
    AppFolder folder(tickets);
    spawn({QStringLiteral("--child-run"), folder.dir.path()});  // the file in the page cache, as on a used machine
    for (auto _ : state) {
        const QList<double> t = spawn({QStringLiteral("--child-run"), folder.dir.path()});
        if (t.size() != 3) {
            state.SkipWithError("the child did not reach the login dialog");
            return;
        }
        state.SetIterationTime(t[2] / 1000.0);
        state.counters["exec_to_main_ms"] = t[0];
        state.counters["main_to_splash_ms"] = t[1] - t[0];
        state.counters["splash_to_login_ms"] = t[2] - t[1];
    }
    state.counters["tickets"] = tickets;
}
BENCHMARK(BM_StartupToLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_BareWidgetsProcess(benchmark::State& state) {
    for (auto _ : state) {
        const QList<double> t = spawn({QStringLiteral("--child-bare")});
        if (t.size() != 2) {
            state.SkipWithError("the bare child failed");
            return;
        }
        state.SetIterationTime(t[1] / 1000.0);
        state.counters["exec_to_main_ms"] = t[0];
    }
}
BENCHMARK(BM_BareWidgetsProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child-run") == 0) {
        int one = 1;
        return childRun(one, argv, QString::fromLocal8Bit(argv[2]));
    }
    if (argc >= 2 && std::strcmp(argv[1], "--child-bare") == 0) {
        int one = 1;
        return childBare(one, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
