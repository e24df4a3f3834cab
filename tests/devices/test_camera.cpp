// Snapshots from the simulated cameras over HTTP on 127.0.0.1.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "devices/camera.h"
#include "devicesim.h"

using wb::devices::CameraClient;
using wb::devices::Device;
using wb::devices::Kind;
using wb::devices::Snapshot;
using wb::test::DeviceSim;

namespace {

// Exercises CameraClient against a simulator process that serves snapshots on the local machine.
// take and takeAll return a number at once, and the results come later as signals, which Answers
// collects while the QTRY macros keep the event loop running. Answers therefore has to be
// connected before a request goes out. Tests that need a camera start their own simulator and
// build devices from the addresses it printed, so no simulator state passes from one test to the
// next.
Device camera(const QString& name, const QString& url, const QString& user = {}) {
    Device d;
    d.kind = Kind::Camera;
    d.name = name;
    d.address = url;
    d.user = user;
    return d;
}

// Every answer the client reports, in order.
struct Answers {
    QList<Snapshot> got;
    QList<int> batches;
    // The lambdas keep a pointer to this object, so it must not be copied or moved while the
    // client can still emit.
    explicit Answers(CameraClient& c) {
        QObject::connect(&c, &CameraClient::snapshotTaken, [this](const Snapshot& s) { got << s; });
        QObject::connect(&c, &CameraClient::batchDone, [this](int b) { batches << b; });
    }
};

// Messages Qt and we log while a test runs, to prove a password is never among them.
QStringList g_log;
// Qt takes a plain function pointer as message handler, which is why the log is a global and not a
// captured local.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& m) { g_log << m; }

}  // namespace

class TestCamera : public QObject {
    Q_OBJECT
private slots:
    void authentication_data();
    void authentication();
    void hangingCameraIsGivenUp();
    void twoCamerasAtOnce();
    void badAddress();
    void https_data();
    void https();
};

// The password column is what the client offers; the simulator is always started with the right
// one. The wrong ones are distinctive strings, so finding one in the log cannot be chance.
void TestCamera::authentication_data() {
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << "none" << "" << true;
    QTest::newRow("basic, right password") << "basic" << "s3cret-basic" << true;
    QTest::newRow("basic, wrong password") << "basic" << "wrong-basic" << false;
    QTest::newRow("digest, right password") << "digest" << "s3cret-digest" << true;
    QTest::newRow("digest, wrong password") << "digest" << "wrong-digest" << false;
}

void TestCamera::authentication() {
    QFETCH(QString, auth);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    DeviceSim sim;
    QStringList args{QStringLiteral("--auth"), auth};
    if (auth != QLatin1String("none"))
        args << QStringLiteral("--user") << QStringLiteral("operator") << QStringLiteral("--password")
             << (auth == QLatin1String("basic") ? QStringLiteral("s3cret-basic") : QStringLiteral("s3cret-digest"));
    // start() returns once the simulator reports ready, so the camera addresses are filled in by
    // then.
    QVERIFY(sim.start(args));

    const Device dev = camera(QStringLiteral("كاميرا المدخل"), sim.cameras.value(0),
                              auth == QLatin1String("none") ? QString() : QStringLiteral("operator"));
    int asked = 0;
    // The client asks for the password through this callback, and the count shows whether it did.
    CameraClient client([&](const Device& d) {
        ++asked;
        return d.name == dev.name ? password : QString();
    });
    Answers answers(client);
    g_log.clear();
    // Messages are kept only around the request, where a password could slip into them, and the
    // former handler is put back once the answer is in.
    const auto previous = qInstallMessageHandler(keepLog);
    const int request = client.take(dev);
    QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), 1, 5000);
    qInstallMessageHandler(previous);

    const Snapshot s = answers.got.first();
    QCOMPARE(s.request, request);
    QCOMPARE(s.camera, dev.name);
    QVERIFY2(s.ok() == accepted, qPrintable(s.error));
    // Asked for exactly when the camera demands a login: with "none" the count has to stay 0.
    QCOMPARE(asked > 0, auth != QLatin1String("none"));
    if (accepted) {
        QVERIFY(s.bytes.startsWith("\xff\xd8"));  // a JPEG
        QVERIFY(!QImage::fromData(s.bytes, "JPG").isNull());
        // The hash is recomputed from the delivered bytes, so it must cover exactly the image
        // handed on, as lower-case hex: 32 bytes give 64 characters.
        QCOMPARE(s.sha256, QString::fromLatin1(QCryptographicHash::hash(s.bytes, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(s.sha256.size(), 64);
    } else {
        QVERIFY2(s.error.contains(QStringLiteral("رفضت اسم المستخدم أو كلمة المرور")), qPrintable(s.error));
        QVERIFY(s.error.contains(dev.name));
        // A refusal must not pass on the body of the error response as if it were a picture.
        QVERIFY(s.bytes.isEmpty() && s.sha256.isEmpty());
    }
    // Every string contains the empty string, so the row without a password has to be let through
    // first.
    for (const QString& m : g_log) QVERIFY2(password.isEmpty() || !m.contains(password), qPrintable(m));
    QCOMPARE(client.pending(), 0);
}

void TestCamera::hangingCameraIsGivenUp() {
    DeviceSim sim;
    QVERIFY(sim.start());
    // Waiting for the acknowledgement makes sure the camera already hangs when the request
    // arrives.
    QCOMPARE(sim.send("hang on"), QByteArray("ok hang on"));
    CameraClient client;
    Answers answers(client);
    QElapsedTimer t;
    t.start();
    client.take(camera(QStringLiteral("كاميرا المخرج"), sim.cameras.value(0)));
    QCOMPARE(client.pending(), 1);  // asked, not waited for
    QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), 1, 5000);
    // The message promises two seconds; the bound allows one more for a slow machine. The 5000 ms
    // above are only the patience of the test.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    const Snapshot s = answers.got.first();
    QVERIFY(!s.ok());
    // The invisible characters U+2068 and U+2069 isolate the camera name, so that its writing
    // direction does not disturb the sentence around it. They are part of the expected text.
    QCOMPARE(s.error, QStringLiteral("الكاميرا %1 لم ترد خلال ثانيتين").arg(QStringLiteral("\u2068كاميرا المخرج\u2069")));
}

void TestCamera::twoCamerasAtOnce() {
    DeviceSim sim;
    // The delay keeps both requests open long enough for the pending count to show 2.
    QVERIFY(sim.start({QStringLiteral("--cameras"), QStringLiteral("2"), QStringLiteral("--delay-ms"), QStringLiteral("300")}));
    QCOMPARE(sim.cameras.size(), 2);
    Device plate;
    plate.kind = Kind::Plate;  // not a camera: not asked
    Device off = camera(QStringLiteral("معطلة"), sim.cameras.value(0));
    off.enabled = false;
    CameraClient client;
    Answers answers(client);
    // Four devices go in and two are asked: one drops out for its kind, the other because it is
    // disabled.
    const int batch = client.takeAll({camera(QStringLiteral("أمامية"), sim.cameras.value(0)), plate, off,
                                      camera(QStringLiteral("خلفية"), sim.cameras.value(1))});
    QVERIFY(batch > 0);
    QCOMPARE(client.pending(), 2);  // both out together
    // Waiting for the batch signal rather than the snapshots also proves that it comes once, and
    // the next line that both answers were in by then.
    QTRY_COMPARE_WITH_TIMEOUT(answers.batches, QList<int>{batch}, 5000);
    QCOMPARE(answers.got.size(), 2);
    QStringList names;
    for (const Snapshot& s : answers.got) {
        QVERIFY2(s.ok(), qPrintable(s.error));
        QCOMPARE(s.batch, batch);
        names << s.camera;
    }
    // The cameras answer in either order, so the names are sorted before comparing.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("أمامية"), QStringLiteral("خلفية")}));
    QVERIFY(answers.got[0].sha256 != answers.got[1].sha256);  // each draws its own name
    // With nothing to ask there is no batch, and 0 says so; real batches are above 0.
    QCOMPARE(client.takeAll({plate, off}), 0);
}

// An empty address and a file address are both turned down with an error, and the batch still
// finishes, so a caller waiting for it is not left hanging. No simulator is needed.
void TestCamera::badAddress() {
    CameraClient client;
    Answers answers(client);
    const QList<Device> bad{camera(QStringLiteral("بلا عنوان"), QString()),
                            camera(QStringLiteral("عنوان ملف"), QStringLiteral("file:///etc/passwd"))};
    const int batch = client.takeAll(bad);
    QTRY_COMPARE_WITH_TIMEOUT(answers.batches, QList<int>{batch}, 2000);
    for (const Snapshot& s : answers.got) QVERIFY2(s.error.contains(QStringLiteral("غير صالح")), qPrintable(s.error));
}

void TestCamera::https_data() {
    QTest::addColumn<QString>("insecure");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("untrusted certificate refused") << "" << false;
    QTest::newRow("insecure=1") << "1" << true;
}

void TestCamera::https() {
    QFETCH(QString, insecure);
    QFETCH(bool, accepted);
    // A certificate no authority signed, made for this run.
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem")), key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Only a missing program skips the test; an openssl that starts and then fails counts as a
    // failure.
    if (!openssl.waitForStarted(5000)) QSKIP("openssl is not installed");
    QVERIFY(openssl.waitForFinished(10000) && openssl.exitCode() == 0);
    DeviceSim sim;
    QVERIFY(sim.start({QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}));
    QVERIFY(sim.cameras.value(0).startsWith(QLatin1String("https://")));

    Device dev = camera(QStringLiteral("كاميرا آمنة"), sim.cameras.value(0));
    // The option is left out altogether in the first row, so that row tests what happens by
    // default.
    if (!insecure.isEmpty()) dev.options.insert(QStringLiteral("insecure"), insecure);
    CameraClient client;
    Answers answers(client);
    client.take(dev);
    QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), 1, 5000);
    const Snapshot s = answers.got.first();
    QVERIFY2(s.ok() == accepted, qPrintable(s.error));
    if (accepted) QVERIFY(s.bytes.startsWith("\xff\xd8"));
    else QVERIFY2(s.error.contains(QStringLiteral("غير موثوقة")), qPrintable(s.error));
}

QTEST_MAIN(TestCamera)
#include "test_camera.moc"
