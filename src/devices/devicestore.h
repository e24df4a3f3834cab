#pragma once
#include "devices/deviceconfig.h"

#include <QList>
#include <QMap>
#include <QString>

namespace wb {
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::devices {

// The devices of each scale as table devices holds them, and their
// passwords, which never enter the database: file devicesecrets beside
// dbpassword in the program folder, one line per device id, with the access
// of a secret.
class DeviceStore {
public:
    static constexpr const char* kSecretsFile = "devicesecrets";

    DeviceStore(Database& db, AppSession& session, Prompter& prompter)
        : db_(db), session_(session), prompter_(prompter) {}

    // The devices of one scale, in the order they were added.
    QList<Device> forScale(int scale);

    // New passwords given with a save, by the device's place in the list: a
    // text replaces the kept one, an empty text removes it. A device not named
    // keeps its own.
    using Passwords = QMap<int, QString>;

    // Makes the scale's devices what the list says (id 0: a new one; a stored
    // one missing from the list is removed). A device that cannot be stored is
    // refused with a message and nothing is written. One transaction: the
    // rows, an audit entry naming what changed (never a password) and one
    // configuration change of the weighing record per device added, removed
    // or changed. Throws Failure when the database or the secrets file refuses.
    bool save(int scale, QList<Device> devices, const Passwords& passwords = {});

    // The device's kept password; "" when it has none.
    QString password(qint64 id) const;

    // Why the device cannot be stored, as the operator reads it; "" when it can.
    static QString problem(const Device& d);
    // The same for options as typed ("unit=1;beams=0,1"): a part without a key
    // and '=' would be lost on the way to the map.
    static QString optionsProblem(const QString& deviceName, const QString& text);

private:
    QString secretsPath() const;
    QMap<qint64, QString> readSecrets() const;
    void writeSecrets(const QMap<qint64, QString>& secrets) const;

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
};

}  // namespace wb::devices
