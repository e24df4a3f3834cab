/*
 * Polls each plate camera on a timer of its own and passes on readings that differ from the last
 * one reported. start() makes one entry per device, poll() sends a request through the shared
 * CameraClient and notes its number, and answered() finds the entry again by that number. Entries
 * are known by their index in polled_, so the list may only be rebuilt as a whole.
 */
#include "devices/platepoller.h"

#include <QTimer>

#include "common/bidi.h"
#include "devices/platelistener.h"

namespace wb::devices {

PlatePoller::PlatePoller(CameraClient::PasswordSource passwords, QObject* parent)
    : QObject(parent), client_(new CameraClient(std::move(passwords), this)) {
    connect(client_, &CameraClient::snapshotTaken, this, &PlatePoller::answered);
}

bool PlatePoller::isPolled(const Device& d) {
    return d.kind == Kind::Plate && d.address.contains(QLatin1String("://"));
}

void PlatePoller::setTimeoutMs(int ms) { client_->setTimeoutMs(ms); }

int PlatePoller::start(const QList<Device>& devices) {
    stop();
    for (const Device& d : devices) {
        if (!d.enabled || !isPolled(d)) continue;
        bool ok = false;
        int ms = d.option(QStringLiteral("poll_ms")).toInt(&ok);
        // Text that is no number, zero or a negative figure gives the default; a value such as 5
        // is lifted to 20 below.
        if (!ok || ms <= 0) ms = kDefaultPollMs;
        Polled p;
        p.device = d;
        p.timer = new QTimer(this);
        p.timer->setInterval(std::max(ms, kMinPollMs));
        const int index = int(polled_.size());
        connect(p.timer, &QTimer::timeout, this, [this, index] { poll(index); });
        polled_ << p;
        p.timer->start();
        // The first poll comes from the event loop, not a whole interval later. With the timer as
        // context, stop() also cancels this call.
        QTimer::singleShot(0, p.timer, [this, index] { poll(index); });
    }
    return int(polled_.size());
}

void PlatePoller::stop() {
    for (Polled& p : polled_) delete p.timer;
    polled_.clear();
    done_ = 0;
}

void PlatePoller::poll(int index) {
    if (index >= polled_.size()) return;
    Polled& p = polled_[index];
    // A camera slower than the interval is not asked twice at once.
    if (p.request) return;
    p.request = client_->take(p.device);
}

void PlatePoller::answered(const Snapshot& s) {
    for (Polled& p : polled_) {
        if (p.request != s.request) continue;
        p.request = 0;
        ++done_;
        QString plate;
        // An empty answer is no failure: it ends a failing spell and reports nothing.
        QString problem = s.empty ? QString() : s.error;
        if (problem.isEmpty() && !s.empty && !PlateListener::readPlate(s.bytes, QByteArray(), &plate))
            problem = QStringLiteral("كاميرا اللوحات %1 أرسلت ردا لا يحمل رقم لوحة")
                          .arg(firstStrongIsolate(p.device.name.isEmpty() ? p.device.address : p.device.name));
        if (!problem.isEmpty()) {
            if (!p.failing) emit status(problem);
            p.failing = true;
            return;
        }
        p.failing = false;
        // An empty reading leaves last alone, so the readings A, empty, A report A once.
        if (plate.isEmpty() || plate == p.last) return;
        p.last = plate;
        emit plateRead(p.device.scale, plate);
        return;
    }
}

}  // namespace wb::devices
