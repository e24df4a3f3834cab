#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include "devices/deviceconfig.h"

class QTcpServer;
class QTcpSocket;

namespace wb::devices {

// A small HTTP listener for plate-reading cameras: POST /plate with
// {"plate":"...","image":"<base64>"} (image optional) or a plain-text body
// holding the plate alone. Only the cameras' own addresses are served (others
// get 403); a body over the limit gets 413, anything malformed 400, and a
// peer that stops sending within the read time-out is dropped.
class PlateListener : public QObject {
    Q_OBJECT
public:
    // A camera allowed to push, and the scale its readings belong to.
    struct Peer {
        QHostAddress address;
        int scale = 1;
    };

    explicit PlateListener(QObject* parent = nullptr);
    ~PlateListener() override;

    // The enabled plate devices listening at one address (their address,
    // host:port): their cameras (option camera=IP) and 127.0.0.1, the
    // simulator on this station, may push. Readings from 127.0.0.1 go to
    // the scale named by "?scale=N", else to the first device's.
    bool listen(const QList<Device>& plates, QString* error = nullptr);
    bool listen(const QHostAddress& host, quint16 port, const QList<Peer>& peers, QString* error = nullptr);
    void close();
    quint16 port() const;

    void setBodyLimit(qint64 bytes) { bodyLimit_ = bytes; }
    void setReadTimeoutMs(int ms) { readTimeoutMs_ = ms; }

    // "host:port" -> parts (port 0: any free one); false when it is not one.
    static bool splitHostPort(const QString& text, QHostAddress* host, quint16* port);
    // A camera's plate message, pushed or polled: JSON {"plate":..., "image":
    // base64} or the plate as plain text. False when malformed; *plate is
    // simplified and may be empty (no reading).
    static bool readPlate(const QByteArray& body, const QByteArray& contentType, QString* plate, QByteArray* image = nullptr);

signals:
    void plateRead(int scale, const QString& text, const QByteArray& image);

private:
    void accept(QTcpSocket* socket);
    void readMore(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status);
    const Peer* peerOf(const QHostAddress& address) const;

    QTcpServer* server_;
    QList<Peer> peers_;
    qint64 bodyLimit_ = 4 * 1024 * 1024;
    int readTimeoutMs_ = 5000;
};

}  // namespace wb::devices
