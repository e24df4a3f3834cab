#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include "devices/camera.h"
#include "devices/deviceconfig.h"

class QTimer;

namespace wb::devices {

// Plate cameras asked for their reading at their own address (a plate device
// whose address is an http(s) URL), every poll_ms (default 1000), with the
// device's account as a snapshot is. The answer is the plate as plain text or
// {"plate":"..."}; a reading is reported when it is new and not empty. A
// camera is asked again only once it has answered or been given up (2 s),
// and a failing camera is said once until it answers again.
class PlatePoller : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPollMs = 1000;
    static constexpr int kMinPollMs = 20;

    explicit PlatePoller(CameraClient::PasswordSource passwords = {}, QObject* parent = nullptr);

    // A plate device read by polling rather than by its own pushes.
    static bool isPolled(const Device& d);
    // Starts polling the enabled polled plate devices of the list; returns how many.
    int start(const QList<Device>& devices);
    void stop();

    // The messages say two seconds; other values are for trying things out.
    void setTimeoutMs(int ms);
    // Polls answered or given up since start.
    qint64 pollsDone() const { return done_; }

signals:
    void plateRead(int scale, const QString& plate);
    void status(const QString& text);

private:
    struct Polled {
        Device device;
        QTimer* timer = nullptr;
        int request = 0;  // the poll still out (0: none)
        QString last;     // the last reading reported
        bool failing = false;
    };
    void poll(int index);
    void answered(const Snapshot& s);

    CameraClient* client_;
    QList<Polled> polled_;
    qint64 done_ = 0;
};

}  // namespace wb::devices
