#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "devices/deviceconfig.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace wb::devices {

// One camera's answer to one snapshot request.
struct Snapshot {
    int request = 0;      // what take() returned
    int batch = 0;        // what takeAll() returned (0: a single take)
    qint64 deviceId = 0;
    int scale = 1;
    QString camera;       // the camera's name
    QByteArray bytes;     // the picture as the camera sent it
    QString sha256;       // of bytes, lower-case hex
    QString error;        // an Arabic sentence naming the camera; empty when the picture came
    bool empty = false;   // the camera answered, with nothing (a plate camera with no reading)
    bool ok() const { return error.isEmpty(); }
};

// Snapshots over HTTP or HTTPS, on the calling thread's event loop: nothing
// here waits. Basic and digest authentication answer the camera's challenge
// with the device's user and the password the source gives (never logged or
// kept). A certificate the system does not trust is refused unless the
// device says insecure=1. A camera that has not answered within the
// time-out (2 s) is given up, so a capture never waits for it.
class CameraClient : public QObject {
    Q_OBJECT
public:
    using PasswordSource = std::function<QString(const Device&)>;
    explicit CameraClient(PasswordSource passwords = {}, QObject* parent = nullptr);
    ~CameraClient() override;

    // The messages say two seconds; other values are for trying things out.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }

    // One request; its answer comes as snapshotTaken with this number.
    int take(const Device& camera);
    // Every enabled camera of the list at once; each answer comes as it
    // arrives, then batchDone. Returns the batch's number (0: no camera).
    int takeAll(const QList<Device>& devices);
    // Requests still waiting for an answer.
    int pending() const { return int(inFlight_.size()); }

signals:
    void snapshotTaken(const wb::devices::Snapshot& snapshot);
    void batchDone(int batch);

private:
    struct InFlight {
        Snapshot result;
        Device device;
        bool timedOut = false;
        bool sslRefused = false;
        bool tooLarge = false;
        int authAsked = 0;
    };
    int start(const Device& camera, int batch);
    void finish(QNetworkReply* reply);
    void report(const Snapshot& s);

    PasswordSource passwords_;
    QNetworkAccessManager* net_;
    QHash<QNetworkReply*, InFlight> inFlight_;
    QHash<int, int> batchLeft_;
    int timeoutMs_ = 2000;
    int nextRequest_ = 0;
    int nextBatch_ = 0;
};

}  // namespace wb::devices
