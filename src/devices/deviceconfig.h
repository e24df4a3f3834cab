#pragma once
#include <QList>
#include <QMap>
#include <QString>

namespace wb::devices {

// The devices around one scale's deck, as a level-3 operator sets them in
// "الأجهزة" and the database keeps them (table devices). With none
// configured, nothing about the weighing changes.
enum class Kind {
    Camera,   // a snapshot address (http/https), basic or digest authentication
    Plate,    // a plate-reading camera: pushes to our listener, or is polled
    Modbus,   // a relay and input module: lights, barriers, beams (TCP or RTU)
    Display,  // a large display repeating the live weight (serial line or TCP)
};
QString kindName(Kind k);                   // "camera", "plate", "modbus", "display" (as stored)
bool kindFromName(const QString& s, Kind* k);

struct Device {
    qint64 id = 0;        // 0 until stored
    int scale = 1;        // the scale's port number (AppSession::ScalePort)
    Kind kind = Kind::Camera;
    QString name;         // shown to the operator ("كاميرا المدخل")
    QString address;      // camera: URL; plate: listen host:port or poll URL; modbus: host:port or serial device;
                          // display: serial device or host:port
    QString user;         // camera / plate poll: the account (its password is a secret kept apart, never here)
    // Everything else a kind needs, as key=value pairs stored in one text
    // column, e.g. modbus: "unit=1;entry_green=0;entry_red=1;exit_green=2;exit_red=3;entry_barrier=4;
    // exit_barrier=5;beams=0,1;threshold=200"; display: "shape=<indicator row name>;rate_ms=200;settings=9600,n,8,1".
    QMap<QString, QString> options;
    bool enabled = true;

    QString option(const QString& key, const QString& fallback = QString()) const { return options.value(key, fallback); }
};

// "a=1;b=2" <-> map (keys and values trimmed; ';' and '=' inside a value are not allowed).
QString encodeOptions(const QMap<QString, QString>& options);
QMap<QString, QString> decodeOptions(const QString& text);

}  // namespace wb::devices
