/*
 * Fetches still pictures from network cameras without blocking, and turns each request into one
 * Snapshot that carries either the bytes and their hash or an Arabic error. A request is entered
 * in inFlight_ under its reply; the challenge, certificate, size and time-out handlers only mark
 * that entry, and finish() takes it out and chooses the result. report() then sends the answer and
 * counts down its batch. An event loop must run on the object's thread for answers to arrive.
 */
#include "devices/camera.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include "common/bidi.h"

namespace wb::devices {

namespace {

// Far above any snapshot: a camera sending more is not sending a picture.
constexpr qint64 kPictureLimit = 32 * 1024 * 1024;

// A camera without a name is identified by its address, so the error sentence never has a gap.
QString named(const Device& d) { return firstStrongIsolate(d.name.isEmpty() ? d.address : d.name); }

}  // namespace

CameraClient::CameraClient(PasswordSource passwords, QObject* parent)
    : QObject(parent), passwords_(std::move(passwords)), net_(new QNetworkAccessManager(this)) {
    // The device's credentials, given when its camera asks (Qt keeps them in
    // memory for that address's next requests, never on disk).
    connect(net_, &QNetworkAccessManager::authenticationRequired, this, [this](QNetworkReply* reply, QAuthenticator* auth) {
        // The manager's signals serve all requests, so the reply is the key to the right device.
        auto it = inFlight_.find(reply);
        if (it == inFlight_.end()) return;
        // A second challenge means the first answer was refused: leave the
        // authenticator empty so the request ends as refused.
        if (++it->authAsked > 1 || it->device.user.isEmpty()) return;
        // The password is fetched only here, on a first challenge for a device with a user;
        // without a source it is empty.
        auth->setUser(it->device.user);
        auth->setPassword(passwords_ ? passwords_(it->device) : QString());
    });
    connect(net_, &QNetworkAccessManager::sslErrors, this, [this](QNetworkReply* reply, const QList<QSslError>& errors) {
        auto it = inFlight_.find(reply);
        if (it == inFlight_.end()) return;
        // Qt takes this permission only while the signal is being handled; otherwise the handshake
        // fails. The flag keeps the cause for finish().
        if (it->device.option(QStringLiteral("insecure")) == QLatin1String("1")) reply->ignoreSslErrors(errors);
        else it->sslRefused = true;
    });
}

CameraClient::~CameraClient() {
    // Requests still out end without a report.
    const auto replies = inFlight_.keys();
    // Emptied and disconnected before abort(), which emits finished at once and would otherwise
    // call finish() during destruction.
    inFlight_.clear();
    for (QNetworkReply* r : replies) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

int CameraClient::take(const Device& camera) { return start(camera, 0); }

int CameraClient::takeAll(const QList<Device>& devices) {
    QList<Device> cameras;
    for (const Device& d : devices)
        if (d.kind == Kind::Camera && d.enabled) cameras.append(d);
    if (cameras.isEmpty()) return 0;
    // Numbers start at 1, leaving 0 free for single takes. The full count is stored before the
    // first request starts: two enabled cameras and one disabled give 2.
    const int batch = ++nextBatch_;
    batchLeft_.insert(batch, int(cameras.size()));
    for (const Device& d : cameras) start(d, batch);
    return batch;
}

int CameraClient::start(const Device& camera, int batch) {
    InFlight f;
    f.device = camera;
    f.result.request = ++nextRequest_;
    f.result.batch = batch;
    f.result.deviceId = camera.id;
    f.result.scale = camera.scale;
    f.result.camera = camera.name;
    const int request = f.result.request;

    // An address without a scheme, such as "camera/snap.jpg", is refused here rather than guessed
    // to be HTTP.
    const QUrl url(camera.address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        f.result.error = QStringLiteral("عنوان الكاميرا %1 غير صالح").arg(named(camera));
        // Reported from the event loop, as every other answer is.
        QTimer::singleShot(0, this, [this, s = f.result] { report(s); });
        return request;
    }
    QNetworkRequest rq(url);
    // A cached picture would show an earlier moment. The redirect policy below follows HTTP to
    // HTTPS but not the reverse.
    rq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    rq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = net_->get(rq);
    inFlight_.insert(reply, f);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        auto it = inFlight_.find(reply);
        // The count is cumulative, so exactly 32 MiB still passes and one byte more aborts.
        if (it == inFlight_.end() || received <= kPictureLimit) return;
        it->tooLarge = true;
        reply->abort();
    });
    // The whole exchange, challenge included, gets one time-out.
    QTimer::singleShot(timeoutMs_, reply, [this, reply] {
        auto it = inFlight_.find(reply);
        if (it == inFlight_.end()) return;
        // The flag goes first: abort() runs finish() before it returns, and that erases the entry,
        // so the iterator must not be used afterwards.
        it->timedOut = true;
        reply->abort();
    });
    return request;
}

void CameraClient::finish(QNetworkReply* reply) {
    reply->deleteLater();
    auto it = inFlight_.find(reply);
    if (it == inFlight_.end()) return;
    // Copied out and erased before reporting, so pending() no longer counts it and a receiver may
    // start another request. The flags are tested before the reply's error because an abort of
    // ours looks there like a plain cancellation.
    InFlight f = *it;
    inFlight_.erase(it);
    Snapshot& s = f.result;
    const QString who = named(f.device);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (f.timedOut) {
        s.error = QStringLiteral("الكاميرا %1 لم ترد خلال ثانيتين").arg(who);
    } else if (f.tooLarge) {
        s.error = QStringLiteral("الكاميرا %1 أرسلت ردًا أكبر من أن يكون صورة").arg(who);
    } else if (f.sslRefused) {
        s.error = QStringLiteral("شهادة الكاميرا %1 غير موثوقة، فلم تؤخذ صورتها").arg(who);
    } else if (status == 401 || reply->error() == QNetworkReply::AuthenticationRequiredError) {
        s.error = QStringLiteral("الكاميرا %1 رفضت اسم المستخدم أو كلمة المرور").arg(who);
    } else if (reply->error() != QNetworkReply::NoError) {
        // Status 0 means no HTTP answer arrived; a 404, for example, is reported with its number.
        s.error = status ? QStringLiteral("الكاميرا %1 ردت بخطأ (HTTP %2)").arg(who).arg(status)
                         : QStringLiteral("تعذر الاتصال بالكاميرا %1").arg(who);
    } else {
        s.bytes = reply->readAll();
        // An empty body counts as an error and gets no hash, but the flag lets callers tell it
        // from a failed connection.
        s.empty = s.bytes.isEmpty();
        if (s.empty) s.error = QStringLiteral("الكاميرا %1 لم ترسل صورة").arg(who);
        else s.sha256 = QString::fromLatin1(QCryptographicHash::hash(s.bytes, QCryptographicHash::Sha256).toHex());
    }
    report(s);
}

void CameraClient::report(const Snapshot& s) {
    emit snapshotTaken(s);
    if (!s.batch) return;
    auto left = batchLeft_.find(s.batch);
    // With two cameras the count goes 2, 1, 0, and batchDone follows the last snapshotTaken. The
    // entry is gone before the signal is emitted.
    if (left != batchLeft_.end() && --*left == 0) {
        batchLeft_.erase(left);
        emit batchDone(s.batch);
    }
}

}  // namespace wb::devices
