/*
 * Runs the stored devices of a scale behind one object that outlives the screens. DeviceHub::of
 * loads the enabled devices and their passwords, and the constructor sorts them by kind, starts
 * them and relays their signals as the hub's own. Weights flow the other way, from the screens to
 * the deck and the displays. A capture links its pictures to truck or trailer through the batch
 * number, kept in trailerOfBatch_ until the batch is done.
 */
#include "devices/devicehub.h"

#include "common/appsession.h"
#include "data/database.h"
#include "devices/camera.h"
#include "devices/deck.h"
#include "devices/devicestore.h"
#include "devices/platelistener.h"
#include "devices/platepoller.h"
#include "devices/remotedisplay.h"

#include <QHash>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace wb::devices {

namespace {
// One hub per scale for the run; deleted by resetAll.
QHash<int, DeviceHub*>& hubs() {
    static QHash<int, DeviceHub*> h;
    return h;
}
}  // namespace

DeviceHub& DeviceHub::of(Database& db, AppSession& session, Prompter& prompter) {
    // As the devices dialog stores them: a station without a scale port has scale 1.
    const int scale = session.ScalePort > 0 ? session.ScalePort : 1;
    // A kept hub is returned without reading the database again, so changed devices take effect
    // after resetAll.
    if (DeviceHub* h = hubs().value(scale)) return *h;
    QList<Device> devices;
    QHash<qint64, QString> passwords;
    DeviceStore store(db, session, prompter);
    // A database without the devices table weighs as if none were configured.
    // One that cannot be read now throws: the screen says so, and the next
    // screen asks again (nothing is kept).
    if (db.hasTable(QStringLiteral("devices"))) {
        for (const Device& d : store.forScale(scale)) {
            if (!d.enabled) continue;
            devices << d;
            if (!d.user.isEmpty()) passwords.insert(d.id, store.password(d.id));
        }
    }
    auto* hub = new DeviceHub(devices, std::move(passwords));
    // Kept only once the reads and the constructor have succeeded; an exception before this leaves
    // no entry, and the next call starts afresh.
    hubs().insert(scale, hub);
    return *hub;
}

void DeviceHub::resetAll() {
    // References and pointers obtained from of() are dangling after this; callers have to call
    // of() again.
    for (DeviceHub* h : std::as_const(hubs())) delete h;
    hubs().clear();
}

// A problem found while the devices start goes to the screens that subscribe
// once the event loop runs.
void DeviceHub::later(const QString& text) {
    // The hub is the timer's context object, so if it is deleted first the lambda does not run.
    QTimer::singleShot(0, this, [this, text] { emit status(text); });
}

DeviceHub::DeviceHub(QList<Device> devices, QHash<qint64, QString> passwords, QObject* parent)
    : QObject(parent), devices_(std::move(devices)) {
    // The passwords stay in memory only, for the cameras' challenges.
    auto kept = std::make_shared<QHash<qint64, QString>>(passwords);
    // The lambda shares ownership of the map, so the passwords live as long as a copy of it does.
    // The cameras and the poller both use it; an id without a password gives an empty string.
    const CameraClient::PasswordSource password = [kept](const Device& c) { return kept->value(c.id); };
    QList<Device> plates, polled;
    for (const Device& d : std::as_const(devices_)) {
        switch (d.kind) {
        case Kind::Camera:
            if (!cameras_) {
                cameras_ = new CameraClient(password, this);
                connect(cameras_, &CameraClient::snapshotTaken, this, &DeviceHub::onSnapshot);
                connect(cameras_, &CameraClient::batchDone, this, [this](int batch) { trailerOfBatch_.remove(batch); });
            }
            break;
        case Kind::Plate:
            if (PlatePoller::isPolled(d)) polled << d;
            else plates << d;
            break;
        case Kind::Modbus:
            // The first Modbus device becomes the deck and further ones are passed over; forScale
            // orders by id, so the lowest enabled id wins.
            if (!deck_) {
                deck_ = new DeckController(d, this);
                connect(deck_, &DeckController::linkLost, this, &DeviceHub::status);
                connect(deck_, &DeckController::linkRestored, this,
                        [this] { emit status(QStringLiteral("عاد الاتصال بوحدة الإشارات")); });
                connect(deck_, &DeckController::stateChanged, this, &DeviceHub::deckChanged);
                deck_->start();
            }
            break;
        case Kind::Display: {
            auto* display = new RemoteDisplay(d, this);
            QString why;
            if (display->start(&why)) {
                displays_ << display;
            } else {
                // Removed at once, so that hasDisplays and weight see just the displays that
                // started.
                delete display;
                later(why);
            }
            break;
        }
        }
    }
    // The listener and the poller each take their whole list in one call, so they start after the
    // loop has gathered it.
    if (!plates.isEmpty()) {
        plates_ = new PlateListener(this);
        QString why;
        if (plates_->listen(plates, &why)) {
            connect(plates_, &PlateListener::plateRead, this,
                    [this](int, const QString& text, const QByteArray&) { emit plateRead(text.trimmed()); });
        } else {
            later(why);
        }
    }
    if (!polled.isEmpty()) {
        poller_ = new PlatePoller(password, this);
        connect(poller_, &PlatePoller::plateRead, this, [this](int, const QString& text) { emit plateRead(text); });
        connect(poller_, &PlatePoller::status, this, &DeviceHub::status);
        poller_->start(polled);
    }
}

int DeviceHub::capture(bool trailer) {
    if (!cameras_) return 0;
    QList<Device> cameras;
    for (const Device& d : std::as_const(devices_))
        if (d.kind == Kind::Camera) cameras << d;
    const int batch = cameras_->takeAll(cameras);
    // The batch number is known only when takeAll returns. A picture delivered during that call
    // would find no flag here and count as the truck's.
    trailerOfBatch_.insert(batch, trailer);
    return batch;
}

void DeviceHub::onSnapshot(const Snapshot& s) {
    const bool trailer = trailerOfBatch_.value(s.batch);
    // A failed picture becomes a status line and no photoTaken, so a batch may yield fewer photos
    // than there are cameras.
    if (!s.ok()) {
        emit status(s.error);
        return;
    }
    emit photoTaken(s.batch, Photo{s.deviceId, s.camera, s.bytes, s.sha256, trailer});
}

QString DeviceHub::captureRefusal() const {
    QString why;
    if (deck_ && !deck_->beamsClear(&why)) return why;
    return QString();
}

void DeviceHub::ticketSaved() {
    if (deck_) deck_->ticketSaved();
}

void DeviceHub::weight(double w, scale::Stability s) {
    if (deck_) deck_->weight(w);
    for (RemoteDisplay* d : std::as_const(displays_)) d->weight(w, s);
}

}  // namespace wb::devices
