/*
 * Runs a small HTTP server that takes plate readings pushed by known cameras and emits plateRead
 * with the scale, the plate and an optional picture. The first listen turns the device list into
 * one listening address and a list of peers, and the second opens the port. Each connection then
 * goes through accept, which turns unknown addresses away, and readMore, which collects the
 * request as it arrives and passes the body to readPlate. Each connection carries one request: its
 * progress and an "answered" mark are kept as properties of the socket, and answer closes it.
 */
#include "devices/platelistener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace wb::devices {

namespace {

// Bounds the buffer for as long as the blank line that ends the head has not come.
constexpr qsizetype kHeadLimit = 16 * 1024;

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    default: return "Error";
    }
}

// What one connection has read so far (kept on the socket).
struct Request {
    // Holds head and body together; the body starts 4 bytes after headEnd.
    QByteArray buffer;
    qsizetype headEnd = -1;  // index of the blank line, -1 until it came
    // Any negative value once the head is read leads to 400: -1 stands for no such header, -2 for
    // a value that cannot be used.
    qint64 length = -1;      // Content-Length
    QByteArray method, target, contentType;
};

}  // namespace

PlateListener::PlateListener(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) accept(s);
    });
}

PlateListener::~PlateListener() = default;

// Reads the body as JSON when the content type says so or the text starts with '{', otherwise as a
// plain UTF-8 plate. True does not promise a plate: JSON without "plate" gives an empty text,
// which the caller has to check. image may be null, and may already be filled when a plate that is
// too long makes the result false.
bool PlateListener::readPlate(const QByteArray& body, const QByteArray& contentType, QString* plate, QByteArray* image) {
    QString text;
    if (contentType.toLower().startsWith("application/json") || body.trimmed().startsWith('{')) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject()) return false;
        const QJsonObject o = doc.object();
        text = o.value(QStringLiteral("plate")).toString();
        if (o.contains(QStringLiteral("image"))) {
            // A single bad Base64 character refuses the whole request, so a damaged picture is not
            // passed on in part.
            const auto decoded = QByteArray::fromBase64Encoding(o.value(QStringLiteral("image")).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return false;
            if (image) *image = *decoded;
        }
    } else {
        text = QString::fromUtf8(body);
    }
    text = text.simplified();
    // A longer text is refused, not shortened, so a cut plate is never reported.
    if (text.size() > 64) return false;
    *plate = text;
    return true;
}

// Splits at the last colon so that IPv6 works: "[::1]:8080" gives host ::1 and port 8080. The host
// must be a numeric address, as setAddress does not look up names. Port 0 is accepted and lets the
// system choose one.
bool PlateListener::splitHostPort(const QString& text, QHostAddress* host, quint16* port) {
    const int colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    QString h = text.left(colon).trimmed();
    if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).trimmed().toUInt(&ok);
    if (!ok || p > 65535 || !host->setAddress(h)) return false;
    *port = quint16(p);
    return true;
}

// The first enabled reader that pushes sets the listening address; the addresses of later ones are
// not used, only their camera option and scale. A bad address or an empty list returns before the
// old port is closed, so an earlier listen stays in force.
bool PlateListener::listen(const QList<Device>& plates, QString* error) {
    QList<Peer> peers;
    QHostAddress host;
    quint16 port = 0;
    // -1 until a usable reader is found, so it also tells whether there was one.
    int firstScale = -1;
    for (const Device& d : plates) {
        // A camera polled at its own address does not push.
        if (d.kind != Kind::Plate || !d.enabled || d.address.contains(QLatin1String("://"))) continue;
        if (firstScale < 0 && !splitHostPort(d.address, &host, &port)) {
            if (error) *error = QStringLiteral("عنوان الاستماع لقارئ اللوحات %1 غير صالح").arg(d.name);
            return false;
        }
        // A camera option that is absent or not a numeric address gives a null address, and no
        // peer is added for that device.
        const QHostAddress camera(d.option(QStringLiteral("camera")));
        if (!camera.isNull()) peers.append({camera, d.scale});
        if (firstScale < 0) firstScale = d.scale;
    }
    // The simulator on this station, after the cameras (a camera at
    // 127.0.0.1 keeps its own scale).
    if (firstScale >= 0) peers.append({QHostAddress(QHostAddress::LocalHost), firstScale});
    if (firstScale < 0) {
        if (error) *error = QStringLiteral("لا يوجد قارئ لوحات مفعّل");
        return false;
    }
    return listen(host, port, peers, error);
}

bool PlateListener::listen(const QHostAddress& host, quint16 port, const QList<Peer>& peers, QString* error) {
    // QTcpServer refuses to listen while it is already listening, so the old port is closed first.
    // If the new one cannot be opened, nothing is listening afterwards.
    close();
    peers_ = peers;
    if (server_->listen(host, port)) return true;
    if (error)
        *error = QStringLiteral("تعذر الاستماع لقارئ اللوحات على %1:%2 (%3)").arg(host.toString()).arg(port).arg(server_->errorString());
    return false;
}

// Stops new connections only. Sockets already accepted are children of this object and run on, so
// a plateRead can still follow.
void PlateListener::close() { server_->close(); }

quint16 PlateListener::port() const { return server_->serverPort(); }

const PlateListener::Peer* PlateListener::peerOf(const QHostAddress& address) const {
    for (const Peer& p : peers_)
        if (p.address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4)) return &p;
    return nullptr;
}

void PlateListener::accept(QTcpSocket* s) {
    // Pending sockets belong to the server; from here on this object owns them, and each deletes
    // itself once disconnected.
    s->setParent(this);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    if (!peerOf(s->peerAddress())) {
        answer(s, 403);
        return;
    }
    // Lives exactly as long as the socket, which frees it when destroyed. The timer set below
    // covers the whole exchange and is not restarted by new data; having the socket as its
    // context, it lapses if the socket goes first.
    auto* request = new Request;
    connect(s, &QObject::destroyed, [request] { delete request; });
    s->setProperty("request", QVariant::fromValue(static_cast<void*>(request)));
    // A peer that stops half-way is dropped.
    QTimer::singleShot(readTimeoutMs_, s, [s] { s->abort(); });
    connect(s, &QTcpSocket::readyRead, this, [this, s] { readMore(s); });
    // Bytes that came before the connect above raise no further signal, so they are fetched at
    // once.
    readMore(s);
}

// Called for every arrival and picks up where the last call stopped. Once the request is answered,
// further bytes are read and thrown away.
void PlateListener::readMore(QTcpSocket* s) {
    auto* r = static_cast<Request*>(s->property("request").value<void*>());
    if (!r || s->property("answered").toBool()) {
        s->readAll();
        return;
    }
    r->buffer += s->readAll();
    if (r->headEnd < 0) {
        r->headEnd = r->buffer.indexOf("\r\n\r\n");
        if (r->headEnd < 0) {
            if (r->buffer.size() > kHeadLimit) answer(s, 400);
            return;
        }
        // Split at '\n'; the '\r' left at each line's end goes with the trims. From "POST
        // /plate?scale=2 HTTP/1.1" come the method POST and the target /plate?scale=2, and a
        // missing word gives an empty text.
        const QList<QByteArray> lines = r->buffer.left(r->headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r->method = first.value(0);
        r->target = first.value(1);
        for (const QByteArray& l : lines.mid(1)) {
            const int colon = l.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = l.left(colon).trimmed().toLower(), value = l.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                r->length = value.toLongLong(&ok);
                if (!ok || r->length < 0) r->length = -2;
            } else if (name == "content-type") {
                r->contentType = value.toLower();
            } else if (name == "transfer-encoding") {
                r->length = -2;  // chunked bodies are not taken
            }
        }
        // Checked once, as soon as the head is complete, so a request can be refused before its
        // body arrives. The order decides the status: a wrong path gives 404 whatever the method,
        // and GET on /plate gives 405 even without a length.
        const QUrl url = QUrl::fromEncoded(r->target);
        if (url.path() != QLatin1String("/plate")) return answer(s, 404);
        if (r->method != "POST") return answer(s, 405);
        if (r->length < 0) return answer(s, 400);
        if (r->length > bodyLimit_) return answer(s, 413);
    }
    const qsizetype bodyStart = r->headEnd + 4;
    // With headEnd at 100 and a length of 20, the body starts at 104 and the call returns until
    // 124 bytes are there. Bytes beyond the length are ignored.
    if (r->buffer.size() - bodyStart < r->length) return;
    const QByteArray body = r->buffer.mid(bodyStart, r->length);

    QString plate;
    QByteArray image;
    if (!readPlate(body, r->contentType, &plate, &image) || plate.isEmpty()) return answer(s, 400);

    // Looked up again because listen may have replaced the peers while the request was coming in;
    // an address no longer listed falls back to scale 1.
    const Peer* peer = peerOf(s->peerAddress());
    int scale = peer ? peer->scale : 1;
    const QUrlQuery query(QUrl::fromEncoded(r->target));
    // Only a peer on this machine may name the scale itself, as in /plate?scale=3. For a camera
    // the parameter has no effect, and a value that is not a positive number leaves the peer's
    // scale.
    if (peer && peer->address.isLoopback() && query.hasQueryItem(QStringLiteral("scale"))) {
        bool ok = false;
        const int n = query.queryItemValue(QStringLiteral("scale")).toInt(&ok);
        if (ok && n > 0) scale = n;
    }
    // The reply goes first, which also marks the socket as answered: a slot that runs an event
    // loop cannot have the same request reported twice.
    answer(s, 200);
    emit plateRead(scale, plate, image);
}

// The mark is set before anything is written, so readMore ignores what still arrives.
// disconnectFromHost waits until the reply is sent, where abort would drop it. The length counts
// the closing newline: "403 Forbidden" and '\n' make 14 bytes.
void PlateListener::answer(QTcpSocket* s, int status) {
    s->setProperty("answered", true);
    const QByteArray body = QByteArray::number(status) + ' ' + reason(status) + '\n';
    s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
             "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body);
    s->disconnectFromHost();
}

}  // namespace wb::devices
