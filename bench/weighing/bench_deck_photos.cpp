// A first weighing on the screen, from the capture to the saved ticket, on a
// deck with no devices, with two cameras (the device simulator on 127.0.0.1),
// and with those two plus a camera that accepts the request and never answers.
// A save drops the pictures not yet come, so the operator saves the moment the
// answering cameras' pictures are in (without cameras: at once). Measured from
// the capture and from the save's click: the commit (with "حفظ": its "saved"
// message, asked right after the commit) and the ticket ready (with "حفظ
// وطباعة": the button's work done, the ticket printed to a PDF file), each on
// every other vehicle; and from the capture, each picture's arrival.
// Prints median and 99th percentile in ms.
//
//   bench_deck_photos [N]   N weighings per deck (default 100; a fifth of it with the silent camera)
#include "common/appsession.h"
#include "common/clock.h"
#include "devices/devicehub.h"
#include "devices/devicestore.h"
#include "devices/photostore.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/frmfristweight.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace wb;

namespace {

// Answers every prompt and notes when the "saved" message was asked.
class TimingPrompter : public test::ScriptedPrompter {
public:
    QElapsedTimer* clock = nullptr;
    qint64 savedAt = -1;
    QStringList others;
    Answer ask(const QString& text, Buttons b, Icon i, const QString& title) override {
        if (text.contains(QStringLiteral("تم الحفظ"))) savedAt = clock->nsecsElapsed();
        else others << text;
        return test::ScriptedPrompter::ask(text, b, i, title);
    }
};

struct Figures {
    QList<double> commit, ready, photo;  // from the capture
    QList<double> commitSave, readySave;  // from the save's click
};

double percentile(QList<double> v, double p) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    const qsizetype i = qMin(v.size() - 1, qsizetype(p * double(v.size() - 1) + 0.5));
    return v.at(i);
}

// The device simulator: its camera addresses, read from what it prints.
struct CameraSim {
    QProcess proc;
    QStringList cameras;
    bool start(const QStringList& args) {
        proc.start(test::binary("weighbridge-device-sim"), args);
        if (!proc.waitForStarted(5000)) return false;
        for (;;) {
            if (!proc.canReadLine() && !proc.waitForReadyRead(5000)) return false;
            const QString line = QString::fromUtf8(proc.readLine()).trimmed();
            if (line == QLatin1String("ready")) return true;
            if (line.startsWith(QLatin1String("camera "))) cameras << line.section(u' ', 2);
        }
    }
    ~CameraSim() {
        if (proc.state() != QProcess::NotRunning) {
            proc.write("quit\n");
            if (!proc.waitForFinished(3000)) proc.kill();
        }
    }
};

devices::Device camera(const QString& name, const QString& address) {
    devices::Device d;
    d.scale = 1;
    d.kind = devices::Kind::Camera;
    d.name = name;
    d.address = address;
    return d;
}

// One deck: n first weighings of new cars on a fresh database.
bool runDeck(const QStringList& answering, const QStringList& silent, int n, const QString& scaleLink, Figures* out,
             QString* error) {
    test::TestDb t;
    t.installPdfReports();
    AppSession s;
    s.AppDir = t.dir();
    s.DbFile = QStringLiteral("weighbridge.db");
    s.ComName = QStringLiteral("شركة القياس");
    s.CurUserID = QStringLiteral("1");
    s.CurUserName = QStringLiteral("admin");
    s.CurUserPerm = QStringLiteral("3");
    s.ScaleUnit = QStringLiteral("kg");
    s.ScaleDigits = 7;
    s.ScalePort = 1;
    s.ScaleSettings = QStringLiteral("9600,n,8,1");
    s.ScaleBeforeText = QStringLiteral("GS,");
    TimingPrompter p;
    p.allowAny();
    QElapsedTimer clock;
    clock.start();
    p.clock = &clock;
    ScreenContext ctx{t.db(), s, p};
    QList<devices::Device> list;
    for (const QString& url : answering + silent) list << camera(QStringLiteral("كاميرا %1").arg(list.size() + 1), url);
    if (!list.isEmpty() && !devices::DeviceStore(t.db(), s, p).save(1, list)) {
        *error = QStringLiteral("devices not stored: ") + p.others.join(u' ');
        return false;
    }
    devices::DeviceHub::resetAll();
    FixedClock day(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
    QTemporaryDir portMap;
    {
        FrmFristWeight w(ctx, &day);
        w.MyComm1->setPortMapFile(test::writePortMap(portMap, scaleLink));
        w.load();
        w.show();
        for (QElapsedTimer wait; !wait.isValid() || wait.elapsed() < 5000;) {
            if (!wait.isValid()) wait.start();
            if (w.MyComm1->DiGiNumber().trimmed() == QLatin1String("12500")) break;
            QTest::qWait(20);
        }
        devices::DeviceHub& hub = devices::DeviceHub::of(t.db(), s, p);
        // Each capture's pictures come before the next capture is taken.
        qint64 t0 = 0;
        int arrived = 0;
        QObject::connect(&hub, &devices::DeviceHub::photoTaken, &hub, [&](int, const devices::Photo&) {
            out->photo << double(clock.nsecsElapsed() - t0) / 1e6;
            ++arrived;
        });
        for (int i = 0; i < n; ++i) {
            w.txtCar_No->setText(QStringLiteral("ب ن %1").arg(i + 1));
            p.savedAt = -1;
            arrived = 0;
            t0 = clock.nsecsElapsed();
            QTest::mouseClick(w.Image1, Qt::LeftButton);
            if (w.TxtCar_W1->text().trimmed() != QLatin1String("12500")) {
                *error = QStringLiteral("capture not taken: ") + p.others.join(u' ');
                return false;
            }
            // The pictures still to come are dropped by a save, so the
            // operator saves once they are in (at once without cameras).
            QElapsedTimer wait;
            wait.start();
            while (arrived < answering.size() && wait.elapsed() < 5000) QTest::qWait(1);
            if (arrived < answering.size()) {
                *error = QStringLiteral("pictures missing");
                return false;
            }
            // Every other vehicle "حفظ" (its message comes right after the commit), the rest "حفظ وطباعة".
            const bool print = i % 2;
            const qint64 ts = clock.nsecsElapsed();
            QTest::mouseClick(print ? w.Image6 : w.Image3, Qt::LeftButton);
            const qint64 t1 = clock.nsecsElapsed();
            if (!w.TxtCar_W1->text().isEmpty() || (!print && p.savedAt < 0)) {
                *error = QStringLiteral("not saved: ") + p.others.join(u' ');
                return false;
            }
            if (print) {
                out->ready << double(t1 - t0) / 1e6;
                out->readySave << double(t1 - ts) / 1e6;
            } else {
                out->commit << double(p.savedAt - t0) / 1e6;
                out->commitSave << double(p.savedAt - ts) / 1e6;
            }
            // The silent camera given up before the next vehicle.
            if (!silent.isEmpty()) QTest::qWait(2200);
        }
        const qsizetype files = QDir(devices::PhotoStore(s).folder()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size();
        if (files != answering.size() * n) {
            *error = QStringLiteral("%1 photo files").arg(files);
            return false;
        }
        devices::DeviceHub::resetAll();
    }
    return true;
}

void print(const char* deck, const Figures& f) {
    const auto mp = [](const QList<double>& v) { return QByteArray::number(percentile(v, 0.5), 'f', 1) + " / " +
                                                       QByteArray::number(percentile(v, 0.99), 'f', 1); };
    std::printf("%-26s capture->commit %s  capture->ready %s  click->commit %s  click->ready %s", deck,
                mp(f.commit).constData(), mp(f.ready).constData(), mp(f.commitSave).constData(), mp(f.readySave).constData());
    if (!f.photo.isEmpty())
        std::printf("  capture->picture %s (%lld)", mp(f.photo).constData(), static_cast<long long>(f.photo.size()));
    std::printf("  ms, median / p99\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? qMax(2, atoi(argv[1])) : 100;

    test::Simulator scale;
    if (!scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")})) {
        std::fprintf(stderr, "indicator-sim did not start\n");
        return 1;
    }
    CameraSim cams, silent;
    if (!cams.start({QStringLiteral("--cameras"), QStringLiteral("2")}) || cams.cameras.size() != 2 ||
        !silent.start({QStringLiteral("--cameras"), QStringLiteral("1")}) || silent.cameras.size() != 1) {
        std::fprintf(stderr, "weighbridge-device-sim did not start\n");
        return 1;
    }
    silent.proc.write("hang on\n");
    silent.proc.waitForReadyRead(3000);

    struct Deck {
        const char* name;
        QStringList answering, silent;
        int n;
    };
    const QList<Deck> decks{{"no devices", {}, {}, n},
                            {"two cameras", cams.cameras, {}, n},
                            {"two cameras + one silent", cams.cameras, silent.cameras, qMax(4, n / 5)}};
    for (const Deck& d : decks) {
        Figures f;
        QString error;
        if (!runDeck(d.answering, d.silent, d.n, scale.link, &f, &error)) {
            std::fprintf(stderr, "%s: %s\n", d.name, qPrintable(error));
            return 1;
        }
        print(d.name, f);
    }
    return 0;
}
