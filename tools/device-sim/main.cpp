// weighbridge-device-sim: the devices around a deck, on 127.0.0.1.
//
// HTTP cameras serving a drawn JPEG (with basic or digest authentication, a
// delay, or a hang), plate readings pushed on demand, and a Modbus TCP relay
// module with coils and discrete inputs. Prints what it listens on, then
// "ready"; each command on standard input is answered with one line "ok ..."
// (or "error ...").

#include <QBuffer>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QModbusDataUnitMap>
#include <QModbusTcpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

const char* const kCommands =
    "Commands on standard input:\n"
    "  hang on|off                  cameras accept requests and never answer\n"
    "  delay MS                     cameras answer after MS milliseconds\n"
    "  plate [--image] TEXT [URL]   the cameras' reading (GET /plate/current); with URL also\n"
    "                               POST {\"plate\":TEXT} (with camera 1's picture) to it\n"
    "  input N 0|1                  set discrete input N (a beam)\n"
    "  coils                        print the 16 coils as a line of 0/1\n"
    "  modbus down|up               stop / start the Modbus server\n"
    "  quit\n";

// The flush matters when stdout is a pipe: the line would otherwise sit in the buffer while the
// program driving the simulator waits for it.
void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Gives lower-case hex, the form that Digest authentication hashes again and compares.
QByteArray md5Hex(const QByteArray& s) { return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex(); }

// The parameters of an Authorization: Digest header (quoted or bare values).
QMap<QByteArray, QByteArray> digestParams(const QByteArray& header) {
    QMap<QByteArray, QByteArray> out;
    int i = 0;
    const int n = header.size();
    while (i < n) {
        while (i < n && (header[i] == ' ' || header[i] == ',')) ++i;
        const int eq = header.indexOf('=', i);
        // Without another '=' no pair can follow, so trailing text is dropped and the loop ends.
        if (eq < 0) break;
        const QByteArray key = header.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray value;
        if (i < n && header[i] == '"') {
            ++i;
            while (i < n && header[i] != '"') {
                // A backslash is skipped and the character after it taken as it is, so an escaped
                // quote does not end the value.
                if (header[i] == '\\' && i + 1 < n) ++i;
                value += header[i++];
            }
            // Steps over the closing quote. If the quote was never closed, i ends at n + 1, which
            // still ends the outer loop.
            ++i;
        } else {
            // A bare value runs to the next comma or the end of the header. The comma itself is
            // left for the skip at the top of the loop.
            const int end = header.indexOf(',', i);
            value = header.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end;
        }
        out.insert(key, value);
    }
    return out;
}

// One instance is shared by the cameras through a pointer and read while requests are handled, so
// commands take effect on later requests.
struct Options {
    QByteArray user, password;
    QByteArray auth;  // "", "basic" or "digest"
    int delayMs = 0;
    bool hang = false;
    QString plate;  // the last reading, served at /plate/current
};

// One HTTP or HTTPS server that answers a single request per connection: serve() collects the
// header, answer() chooses the response, and reply() sends it and closes. It runs on the event
// loop without threads, so a delay or a hang in one connection does not hold up others.
class Camera : public QObject {
public:
    // With a TLS configuration the camera speaks HTTPS.
    Camera(int number, Options* options, const QSslConfiguration* tls) : number_(number), options_(options) {
        // The configuration is copied into the server here and the pointer is not kept.
        if (tls) {
            auto* ssl = new QSslServer(this);
            ssl->setSslConfiguration(*tls);
            server_ = ssl;
        } else {
            server_ = new QTcpServer(this);
        }
        // With TLS a connection joins the pending queue after its handshake, so this signal,
        // unlike newConnection, tells when there is something to take. The loop empties the queue
        // because several connections may be waiting.
        QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) serve(s);
        });
    }
    bool listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server_->serverPort(); }
    // Derived from the kind of server created, so no separate flag has to be kept in step.
    bool https() const { return qobject_cast<QSslServer*>(server_) != nullptr; }
    // The number must stay the part after the first space, since main() cuts it out for the
    // startup line. The name is also drawn on the picture and hashed into the digest challenge.
    QString name() const { return QStringLiteral("Camera %1").arg(number_); }

    // Draws a new 640 by 480 image on each call. The time with milliseconds lets a viewer tell one
    // snapshot from the next and see how old it is. Text drawing needs the QGuiApplication to
    // exist.
    QByteArray picture() const {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(30, 40, 60));
        QPainter p(&image);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(56);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 60, 640, 120), Qt::AlignCenter, name());
        f.setPixelSize(72);
        p.setFont(f);
        p.drawText(QRect(0, 200, 640, 140), Qt::AlignCenter, QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")));
        f.setPixelSize(28);
        f.setBold(false);
        p.setFont(f);
        p.drawText(QRect(0, 360, 640, 60), Qt::AlignCenter, QDate::currentDate().toString(Qt::ISODate));
        // Painting is finished before the image is encoded.
        p.end();
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "JPG", 80);
        return jpeg;
    }

private:
    // The state of a connection lives in two properties on its socket: "buffer", the bytes so far,
    // and "done", set once the header is complete. Both go away with the socket, so there is no
    // table to clean up.
    void serve(QTcpSocket* s) {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            if (s->property("done").toBool()) return;
            // A header may arrive in pieces, so the bytes are joined and the blank line is
            // searched for in the whole.
            QByteArray buffer = s->property("buffer").toByteArray() + s->readAll();
            s->setProperty("buffer", buffer);
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // A client that sends more than 64 KiB without ending its header is cut off, which
                // bounds the buffer.
                if (buffer.size() > 65536) s->abort();
                return;
            }
            // Set before the hang or the delay, so bytes arriving meanwhile cannot start a second
            // answer on this connection.
            s->setProperty("done", true);
            // The socket stays open. Turning hang off later does not revive this request, because
            // "done" is already set; the client has to connect again.
            if (options_->hang) return;  // accepted, never answered
            const QByteArray head = buffer.left(end);
            // The delay is read now, so a later "delay" command does not alter a waiting answer.
            // With the socket as context, the timer is dropped if the client leaves and the socket
            // is deleted.
            QTimer::singleShot(options_->delayMs, s, [this, s, head] { answer(s, head); });
        });
    }

    // Lines are split at '\n' and trimmed, which also removes the '\r'. Missing words of a
    // malformed request line come out empty and end in the 404 below.
    void answer(QTcpSocket* s, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const QByteArray method = request.value(0), target = request.value(1);
        QByteArray authorization;
        for (const QByteArray& l : lines.mid(1)) {
            const int colon = l.indexOf(':');
            if (colon > 0 && l.left(colon).trimmed().toLower() == "authorization") authorization = l.mid(colon + 1).trimmed();
        }
        // Taking the path drops a query, so /snapshot.jpg?t=1 still matches.
        const QString path = QUrl::fromEncoded(target).path();
        // Tested before the credentials, so an unknown path gets 404 and no challenge.
        if (method != "GET" || (path != QLatin1String("/snapshot.jpg") && path != QLatin1String("/plate/current"))) {
            reply(s, "404 Not Found", "text/plain", "not found\n");
            return;
        }
        if (!authorized(method, authorization)) {
            QByteArray challenge;
            if (options_->auth == "digest") {
                const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
                // Remembered so that authorized() accepts it on the client's next connection. The
                // set belongs to this camera, so a nonce issued by another camera leads to a new
                // challenge.
                nonces_.insert(nonce);
                challenge = "Digest realm=\"camera\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\", opaque=\"" +
                            md5Hex(name().toUtf8()) + "\"";
            } else {
                challenge = "Basic realm=\"camera\"";
            }
            reply(s, "401 Unauthorized", "text/plain", "unauthorized\n", "WWW-Authenticate: " + challenge + "\r\n");
            return;
        }
        // The plate is an empty string until a "plate" command has set one.
        if (path == QLatin1String("/plate/current"))
            reply(s, "200 OK", "application/json",
                  QJsonDocument(QJsonObject{{QStringLiteral("plate"), options_->plate}}).toJson(QJsonDocument::Compact));
        else
            reply(s, "200 OK", "image/jpeg", picture());
    }

    // Checks the header against the current options; an empty auth kind lets every request
    // through. A missing header fails both kinds and so draws the challenge.
    bool authorized(const QByteArray& method, const QByteArray& header) {
        if (options_->auth.isEmpty()) return true;
        if (options_->auth == "basic") {
            return header.startsWith("Basic ") &&
                   QByteArray::fromBase64(header.mid(6).trimmed()) == options_->user + ':' + options_->password;
        }
        if (!header.startsWith("Digest ")) return false;
        const auto p = digestParams(header.mid(7));
        // The realm "camera" appears in the challenge, in this test and in the hash below; the
        // three must stay equal or no digest client can log in.
        if (p.value("username") != options_->user || p.value("realm") != "camera" || !nonces_.contains(p.value("nonce")) ||
            p.value("qop") != "auth")
            return false;
        // Repeats the client's calculation for qop "auth". For a GET with uri /snapshot.jpg, ha2
        // hashes "GET:/snapshot.jpg", and the last hash covers ha1:nonce:nc:cnonce:auth:ha2, with
        // nc and cnonce as the client sent them.
        const QByteArray ha1 = md5Hex(options_->user + ":camera:" + options_->password);
        const QByteArray ha2 = md5Hex(method + ':' + p.value("uri"));
        const QByteArray expected =
            md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
        return p.value("response") == expected;
    }

    // The extra text goes right before the blank line that ends the header, so it must be empty or
    // whole header lines that end in "\r\n".
    static void reply(QTcpSocket* s, const QByteArray& status, const QByteArray& type, const QByteArray& body,
                      const QByteArray& extra = {}) {
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n" + extra + "\r\n" + body);
        // Closes after the queued bytes are written, so the body is not cut short.
        s->disconnectFromHost();
    }

    int number_;
    // Not owned; it must outlive the camera.
    Options* options_;
    QTcpServer* server_;
    QSet<QByteArray> nonces_;
};

// A free port on 127.0.0.1 (the Modbus server does not report the one it got).
quint16 freePort() {
    // The probe closes on return, so the port is free but not reserved, and the caller's own
    // listen can still fail.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Owns the devices and carries out the commands. The options are declared before the cameras, so
// they are destroyed after them and the cameras' pointers stay valid.
class Sim : public QObject {
public:
    Options options;
    std::vector<std::unique_ptr<Camera>> cameras;
    QModbusTcpServer modbus;
    // Kept so that "modbus up" returns on the port announced at startup.
    quint16 modbusPort = 0;
    QNetworkAccessManager net;
    // Has to be set before startCameras(), which hands it to each new camera.
    std::optional<QSslConfiguration> tls;

    // With base 8080 and three cameras the ports are 8080, 8081 and 8082. If one is taken, a given
    // base fails at once, while a chosen one is replaced, up to 20 tries. A count of zero succeeds
    // with no cameras.
    bool startCameras(int count, quint16 base) {
        // Consecutive ports: with no base given, try from a free one until all fit.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const quint16 first = base ? base : freePort();
            // Closes the listeners of a partly successful attempt before the next one.
            cameras.clear();
            bool all = true;
            for (int i = 0; i < count && all; ++i) {
                cameras.push_back(std::make_unique<Camera>(i + 1, &options, tls ? &*tls : nullptr));
                all = cameras.back()->listen(quint16(first + i));
            }
            if (all) return true;
            if (base) break;
        }
        return false;
    }

    bool startModbus(quint16 port) {
        // Coils and inputs both cover addresses 0 to 15, the range that "coils" and "input" rely
        // on. Setting the map zeroes the values, so it is done here and not in modbusUp(), which
        // also serves restarts.
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 16));
        map.insert(QModbusDataUnit::DiscreteInputs, QModbusDataUnit(QModbusDataUnit::DiscreteInputs, 0, 16));
        modbus.setMap(map);
        modbus.setServerAddress(1);
        modbusPort = port ? port : freePort();
        return modbusUp();
    }
    bool modbusUp() {
        // connectDevice() refuses a device that is already connected, so without this test a
        // repeated "modbus up" would answer with an error.
        if (modbus.state() == QModbusDevice::ConnectedState) return true;
        modbus.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
        modbus.setConnectionParameter(QModbusDevice::NetworkPortParameter, modbusPort);
        return modbus.connectDevice();
    }

    // Takes one line without its newline. A blank line gets no answer, and a plate push gets its
    // answer later, so answers to following commands may come before it.
    void command(const QByteArray& raw) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) return;
        QList<QByteArray> w = line.split(' ');
        // Drops the empty words left by repeated spaces, so "input  3   1" still counts as three
        // words.
        w.removeAll(QByteArray());
        const QByteArray cmd = w.value(0);
        if (cmd == "quit") {
            say("ok quit");
            qApp->quit();
        } else if (cmd == "hang" && (w.value(1) == "on" || w.value(1) == "off")) {
            options.hang = w.value(1) == "on";
            say("ok hang " + w.value(1));
        } else if (cmd == "delay" && w.size() == 2) {
            options.delayMs = w.value(1).toInt();
            say("ok delay " + QByteArray::number(options.delayMs));
        } else if (cmd == "plate" && w.size() >= 2) {
            plate(w.mid(1));
        } else if (cmd == "input" && w.size() == 3 && (w[2] == "0" || w[2] == "1")) {
            bool ok = false;
            const int n = w[1].toInt(&ok);
            // The order of the tests matters: the range is checked before the number is narrowed
            // to 16 bits, and setData() runs only for a valid address.
            if (!ok || n < 0 || n > 15 || !modbus.setData(QModbusDataUnit::DiscreteInputs, quint16(n), quint16(w[2] == "1")))
                say("error input " + w[1]);
            else
                say("ok input " + w[1] + ' ' + w[2]);
        } else if (cmd == "coils") {
            QByteArray bits;
            // Coil 0 comes first: with coils 0 and 2 on, the answer is "ok 1010000000000000".
            for (quint16 i = 0; i < 16; ++i) {
                quint16 v = 0;
                modbus.data(QModbusDataUnit::Coils, i, &v);
                bits += v ? '1' : '0';
            }
            say("ok " + bits);
        } else if (cmd == "modbus" && w.value(1) == "down") {
            modbus.disconnectDevice();
            say("ok modbus down");
        } else if (cmd == "modbus" && w.value(1) == "up") {
            say(modbusUp() ? "ok modbus up" : "error modbus " + modbus.errorString().toUtf8());
        } else {
            say("error unknown command: " + line);
        }
    }

    // plate [--image] TEXT... [URL]: the cameras' reading from now on; with a
    // URL also pushed, answered "ok plate STATUS" once the listener has replied.
    void plate(QList<QByteArray> words) {
        const bool withImage = words.first() == "--image";
        if (withImage) words.removeFirst();
        const bool push = !words.isEmpty() && words.last().startsWith("http");
        // Takes the address out of the list, so this must come before the words are joined into
        // the text.
        const QUrl url = push ? QUrl(QString::fromUtf8(words.takeLast())) : QUrl();
        const QString text = QString::fromUtf8(words.join(' '));
        if (text.isEmpty() || (push && (!url.isValid() || url.host() != QLatin1String("127.0.0.1")))) {
            say("error plate: TEXT and an http://127.0.0.1:PORT/plate address");
            return;
        }
        // Stored before the push, so a listener that asks /plate/current on receiving it sees the
        // same text.
        options.plate = text;
        if (!push) {
            say("ok plate set");
            return;
        }
        QJsonObject body{{QStringLiteral("plate"), text}};
        // Without cameras there is no picture, and the field is left out.
        if (withImage && !cameras.empty())
            body.insert(QStringLiteral("image"), QString::fromLatin1(cameras.front()->picture().toBase64()));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* r = net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QObject::connect(r, &QNetworkReply::finished, this, [r] {
            r->deleteLater();
            // The status is 0 when no HTTP response came. A response counts as "ok" whatever its
            // status, so a listener's 500 gives "ok plate 500".
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status) say("ok plate " + QByteArray::number(status));
            else say("error plate " + r->errorString().toUtf8());
        });
    }
};

}  // namespace

// Exits with 2 for bad arguments and 1 when a listener cannot start. The options and TLS settings
// must be complete before startCameras(), and the input is read once everything listens.
int main(int argc, char** argv) {
    // Drawing text needs a platform; none is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated cameras, plate reader and Modbus relay module on 127.0.0.1.\n\n") +
                                  QString::fromLatin1(kCommands));
    cli.addHelpOption();
    const QCommandLineOption cameras(QStringLiteral("cameras"), QStringLiteral("number of cameras (default 1)"), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("first camera's port (default: a free one)"), QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("the cameras' account"), QStringLiteral("U"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("the cameras' password"), QStringLiteral("P"));
    const QCommandLineOption auth(QStringLiteral("auth"), QStringLiteral("none, basic or digest (default: basic with --user)"), QStringLiteral("KIND"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"), QStringLiteral("answer each snapshot after N ms"), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("serve HTTPS with this PEM certificate (with --key)"), QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("the certificate's PEM private key"), QStringLiteral("FILE"));
    const QCommandLineOption modbusPort(QStringLiteral("modbus-port"), QStringLiteral("Modbus TCP port (default: a free one)"), QStringLiteral("PORT"), QStringLiteral("0"));
    cli.addOptions({cameras, port, user, password, auth, delay, cert, key, modbusPort});
    cli.process(app);

    Sim sim;
    sim.options.user = cli.value(user).toUtf8();
    sim.options.password = cli.value(password).toUtf8();
    sim.options.auth = cli.value(auth).toLatin1();
    // The default comes before "none" is cleared, so "--user U --auth none" ends with no
    // authentication instead of falling back to basic.
    if (sim.options.auth.isEmpty() && cli.isSet(user)) sim.options.auth = "basic";
    if (sim.options.auth == "none") sim.options.auth.clear();
    sim.options.delayMs = cli.value(delay).toInt();
    const int count = cli.value(cameras).toInt();
    if (count < 0 || count > 64 || (sim.options.auth != "" && sim.options.auth != "basic" && sim.options.auth != "digest")) {
        std::fputs("weighbridge-device-sim: bad --cameras or --auth\n", stderr);
        return 2;
    }
    // Either option alone enters here too; the other file name is then empty, its open fails, and
    // the program stops with the message below.
    if (cli.isSet(cert) || cli.isSet(key)) {
        QFile c(cli.value(cert)), k(cli.value(key));
        const QList<QSslCertificate> chain = c.open(QIODevice::ReadOnly) ? QSslCertificate::fromDevice(&c) : QList<QSslCertificate>{};
        QSslKey privateKey;
        if (k.open(QIODevice::ReadOnly)) {
            const QByteArray pem = k.readAll();
            // QSslKey must be told the algorithm, so EC is tried first and then RSA. The file is
            // read into memory so that both tries see the same bytes.
            privateKey = QSslKey(pem, QSsl::Ec);
            if (privateKey.isNull()) privateKey = QSslKey(pem, QSsl::Rsa);
        }
        if (chain.isEmpty() || privateKey.isNull()) {
            std::fputs("weighbridge-device-sim: --cert and --key need a PEM certificate and its key\n", stderr);
            return 2;
        }
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificateChain(chain);
        conf.setPrivateKey(privateKey);
        sim.tls = conf;
    }
    if (!sim.startCameras(count, quint16(cli.value(port).toUInt()))) {
        std::fputs("weighbridge-device-sim: cannot listen for the cameras\n", stderr);
        return 1;
    }
    if (!sim.startModbus(quint16(cli.value(modbusPort).toUInt()))) {
        std::fprintf(stderr, "weighbridge-device-sim: Modbus: %s\n", qPrintable(sim.modbus.errorString()));
        return 1;
    }
    // Prints the port each server really got, which the caller cannot know when it was chosen
    // here.
    for (const auto& c : sim.cameras)
        say(QStringLiteral("camera %1 %2://127.0.0.1:%3/snapshot.jpg")
                .arg(c->name().section(u' ', 1), c->https() ? QStringLiteral("https") : QStringLiteral("http"))
                .arg(c->port())
                .toUtf8());
    say("modbus 127.0.0.1:" + QByteArray::number(sim.modbusPort));
    // Comes last, so a program waiting for this line can connect to any address printed above.
    say("ready");

    // Holds an unfinished line between reads: "hang o" followed by "n\n" runs as one command.
    QByteArray pending;
    QSocketNotifier in(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        // Reads the descriptor directly, because a buffered stream could hold lines that the
        // notifier no longer signals. Input beyond 4096 bytes triggers the notifier again.
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {  // standard input closed: leave
            // A closed input stays readable, so the notifier would keep firing until the loop
            // ends.
            in.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buf, n);
        int nl;
        // One read may bring several lines; they run in order, each removed before it is carried
        // out.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            sim.command(line);
        }
    });
    return app.exec();
}
