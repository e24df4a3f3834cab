#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "devices/deviceconfig.h"
#include "devices/photostore.h"
#include "scale/stability.h"

namespace wb {
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::devices {

class CameraClient;
class DeckController;
class PlateListener;
class PlatePoller;
class RemoteDisplay;
struct Snapshot;

// The devices of one scale for the whole run, as the serial line is: the
// weighing screens subscribe to it. Made from the scale's stored devices the
// first time a screen asks; with none stored it does nothing at all. Every
// device call is asynchronous: nothing here waits for a device.
class DeviceHub : public QObject {
    Q_OBJECT
public:
    // The hub of the session's scale (made and started on first use).
    static DeviceHub& of(Database& db, AppSession& session, Prompter& prompter);
    // Forgets every hub (the devices were changed, or the run ends).
    static void resetAll();

    bool hasDevices() const { return !devices_.isEmpty(); }
    DeckController* deck() const { return deck_; }
    bool hasDisplays() const { return !displays_.isEmpty(); }

    // A capture of the truck's or the trailer's weight: every camera takes its
    // picture, each reported by photoTaken with the returned batch as it comes
    // (0: no camera).
    int capture(bool trailer);
    // Why a capture may not be taken now (a beam broken); "" when it may.
    QString captureRefusal() const;
    // The step of the vehicle on the deck was saved.
    void ticketSaved();

public slots:
    void weight(double w, scale::Stability s = scale::Stability::Unknown);

signals:
    // A line for the status bar (a camera that failed, a lost module).
    void status(const QString& text);
    // A plate camera read this number.
    void plateRead(const QString& plate);
    void photoTaken(int batch, const wb::devices::Photo& photo);
    void deckChanged();

private:
    DeviceHub(QList<Device> devices, QHash<qint64, QString> passwords, QObject* parent = nullptr);
    void later(const QString& text);
    void onSnapshot(const Snapshot& s);

    QList<Device> devices_;
    CameraClient* cameras_ = nullptr;
    DeckController* deck_ = nullptr;
    PlateListener* plates_ = nullptr;
    PlatePoller* poller_ = nullptr;
    QList<RemoteDisplay*> displays_;
    QHash<int, bool> trailerOfBatch_;
};

}  // namespace wb::devices
