#include "scale/serialline.h"

#include "common/inimodule.h"
#include "common/paths.h"
#include "scale/errors.h"

#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wb::scale {

std::optional<LineSettings> parseLineSettings(const QString& text) {
    const QStringList f = text.split(u',');
    if (f.size() != 4) return std::nullopt;
    LineSettings s;
    bool ok = false;
    const QString baud = f[0].trimmed();
    const qlonglong b = baud.toLongLong(&ok);
    if (!ok || b <= 0 || b > 0x7fffffff || baud.startsWith(u'+')) return std::nullopt;
    s.baud = qint32(b);

    const QString p = f[1].trimmed().toLower();
    if (p == u"n") s.parity = QSerialPort::NoParity;
    else if (p == u"e") s.parity = QSerialPort::EvenParity;
    else if (p == u"o") s.parity = QSerialPort::OddParity;
    else if (p == u"m") s.parity = QSerialPort::MarkParity;
    else if (p == u"s") s.parity = QSerialPort::SpaceParity;
    else return std::nullopt;

    const QString d = f[2].trimmed();
    if (d == u"5") s.dataBits = QSerialPort::Data5;
    else if (d == u"6") s.dataBits = QSerialPort::Data6;
    else if (d == u"7") s.dataBits = QSerialPort::Data7;
    else if (d == u"8") s.dataBits = QSerialPort::Data8;
    else return std::nullopt;

    const QString st = f[3].trimmed();
    if (st == u"1") s.stopBits = QSerialPort::OneStop;
    else if (st == u"1.5") s.stopBits = QSerialPort::OneAndHalfStop;
    else if (st == u"2") s.stopBits = QSerialPort::TwoStop;
    else return std::nullopt;
    return s;
}

QString devicePathForPort(int n, const QString& iniFile) {
    const QString mapped = ReadIniString(QStringLiteral("ports"), QString::number(n), iniFile);
    if (!mapped.isEmpty()) return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

namespace {
// A reader that stops taking (its timer off while the line stays open) must
// not grow without end; the newest bytes are the ones worth keeping.
constexpr qsizetype kMaxPending = 64 * 1024;

QString errorText(const QSerialPort& port) {
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("no such device");
    case QSerialPort::PermissionError:
        return QStringLiteral("the port is in use by another program, or access is denied (%1)").arg(port.errorString());
    default: return port.errorString();
    }
}

// One name per device, so a link and its target share a line.
QString deviceKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
}  // namespace

// One open device and the lines reading it. The device is read when any of
// them takes, and what comes goes to all of them.
class SharedLine {
public:
    SharedLine(const QString& key, const QString& path, const LineSettings& s, const QString& text)
        : key(key), path(path), settings(s), settingsText(text) {
        QObject::connect(&port, &QSerialPort::errorOccurred, &port, [this](QSerialPort::SerialPortError e) { onError(e); });
    }
    ~SharedLine() {
        if (port.isOpen()) port.close();
    }

    static QHash<QString, SharedLine*>& registry() {
        static QHash<QString, SharedLine*> lines;
        return lines;
    }

    bool apply(const LineSettings& s) {
        return port.setBaudRate(s.baud) && port.setParity(s.parity) && port.setDataBits(s.dataBits) &&
               port.setStopBits(s.stopBits) && port.setFlowControl(QSerialPort::NoFlowControl);
    }

    // Opens the device (again, after it was lost); on failure the reason is put in *why.
    bool openDevice(QString* why) {
        auto fail = [&](const QString& text) {
            *why = text;
            if (port.isOpen()) port.close();
            return false;
        };
        port.setPortName(key);  // the lock file is named after the device itself
        apply(settings);
        port.clearError();
        if (!port.open(QIODevice::ReadOnly)) return fail(errorText(port));
        // Settings are applied again on the open device; a refusal is an error of the open.
        if (!apply(settings))
            return fail(QStringLiteral("the line settings \"%1\" were refused: %2").arg(settingsText, port.errorString()));
        // A freshly opened line starts with an empty receive buffer, as a UART does;
        // a pseudo-terminal would otherwise hand over frames queued long ago.
        port.clear(QSerialPort::Input);
        // The cycle reads once per tick and keeps nothing between ticks, so the
        // bytes need not wake the program as they arrive: on a streaming line that
        // would be well over a hundred extra wake-ups a second. QSerialPort keeps
        // the locking and line settings; a take reads its descriptor.
        fd = -1;
        const auto notifiers = port.findChildren<QSocketNotifier*>();
        if (port.handle() >= 0 && !notifiers.isEmpty()) {
            for (auto* n : notifiers) n->setEnabled(false);
            fd = int(port.handle());
        }
        lost = false;
        return true;
    }

    // Reads what the device holds and hands it to every reader.
    void pump() {
        if (lost || !port.isOpen()) return;
        QByteArray got;
        if (fd < 0) {
            got = port.readAll();
        } else {
            char buf[4096];
            for (;;) {
                const ssize_t k = ::read(fd, buf, sizeof buf);
                if (k > 0) {
                    got.append(buf, k);
                    if (size_t(k) < sizeof buf) break;  // all there was
                    continue;
                }
                if (k < 0 && errno == EINTR) continue;
                // EAGAIN: all taken (the port does not block). 0 is a hang-up
                // (the other end of a pty closed) when poll says so; another
                // error: the device went away.
                if ((k < 0 && errno != EAGAIN) || (k == 0 && hungUp())) lose();
                break;
            }
        }
        if (!got.isEmpty())
            for (SerialLine* r : readers) r->deliver(got);
    }

    bool hungUp() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }

    qint64 waiting() const {
        if (lost || !port.isOpen()) return 0;
        if (fd < 0) return port.bytesAvailable();
        int n = 0;
        return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
    }

    // The line stays open for its readers but reads nothing, so the silence
    // rule shows "Dc" on every one of them.
    void lose() {
        lost = true;
        port.close();
        fd = -1;
    }

    const QString key;
    const QString path;
    LineSettings settings;
    QString settingsText;
    QSerialPort port;
    int fd = -1;
    bool lost = false;
    std::vector<SerialLine*> readers;

private:
    void onError(QSerialPort::SerialPortError e) {
        if (fd >= 0) return;  // not listening: pump() finds out itself
        // A device that went away (cable, adapter, the other end of a pty) keeps
        // reporting the error in a tight loop until closed.
        if (!lost && port.isOpen() && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)) lose();
    }
};

SerialLine::SerialLine(QObject* parent) : QObject(parent) {}

SerialLine::~SerialLine() { close(); }

void SerialLine::setSettings(const QString& text) {
    const auto s = parseLineSettings(text);
    if (!s) {
        throw PropertyError(err::InvalidPropertyValue,
                            QStringLiteral("Invalid line settings \"%1\": expected baud,parity,data bits,stop bits "
                                           "such as 9600,n,8,1 (parity n, e, o, m or s; data bits 5 to 8; "
                                           "stop bits 1, 1.5 or 2)")
                                .arg(text));
    }
    if (line_ && !(*s == line_->settings)) {
        if (line_->readers.size() > 1) {
            throw PropertyError(err::InvalidPropertyValue,
                                QStringLiteral("The line settings \"%1\" cannot be taken: %2 is read at \"%3\" "
                                               "by another control as well")
                                    .arg(text, line_->path, line_->settingsText));
        }
        if (line_->port.isOpen() && !line_->apply(*s)) {
            const QString why = line_->port.errorString();
            line_->apply(line_->settings);
            throw PropertyError(err::InvalidPropertyValue,
                                QStringLiteral("The port refused the line settings \"%1\": %2").arg(text, why));
        }
        line_->settings = *s;
        line_->settingsText = text;
    }
    settings_ = text;
}

void SerialLine::setCommPort(qint16 n) {
    if (n < 1) throw PropertyError(err::InvalidPortNumber, QStringLiteral("Invalid port number %1").arg(n));
    if (line_) throw PropertyError(err::PortAlreadyOpen, QStringLiteral("Port already open"));
    commPort_ = n;
}

void SerialLine::setInputLen(qint16 n) {
    if (n < 0) throw PropertyError(err::InvalidPropertyValue, QStringLiteral("Invalid input length %1").arg(n));
    inputLen_ = n;
}

QString SerialLine::devicePath() const {
    if (!devicePath_.isEmpty()) return devicePath_;
    return devicePathForPort(commPort_, portMapFile_.isEmpty() ? settingsIniPath() : portMapFile_);
}

bool SerialLine::open(QString* error) {
    if (line_) return true;
    const QString path = devicePath();
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Port %1 (%2) cannot be opened: %3").arg(commPort_).arg(path, why);
        return false;
    };
    const auto s = parseLineSettings(settings_);
    if (!s) return fail(QStringLiteral("invalid line settings \"%1\"").arg(settings_));
    const QString key = deviceKey(path);
    SharedLine* line = SharedLine::registry().value(key);
    QString why;
    if (line) {
        // The first opener's settings stand: changing them under the controls
        // already reading would garble their frames without a word.
        if (!(*s == line->settings))
            return fail(QStringLiteral("it is open at \"%1\" for another control, not at \"%2\"")
                            .arg(line->settingsText, settings_));
        // Gone while others kept it open: it may be back.
        if (line->lost && !line->openDevice(&why)) return fail(why);
    } else {
        line = new SharedLine(key, path, *s, settings_);
        if (!line->openDevice(&why)) {
            delete line;
            return fail(why);
        }
        SharedLine::registry().insert(key, line);
    }
    line->readers.push_back(this);
    line_ = line;
    pending_.clear();
    return true;
}

bool SerialLine::close(QString* error) {
    Q_UNUSED(error);
    SharedLine* line = std::exchange(line_, nullptr);
    pending_.clear();
    if (!line) return true;
    std::erase(line->readers, this);
    if (line->readers.empty()) {
        SharedLine::registry().remove(line->key);
        delete line;
    }
    return true;
}

QByteArray SerialLine::take() {
    if (!line_) return {};
    line_->pump();
    if (inputLen_ > 0 && pending_.size() > inputLen_) {
        const QByteArray out = pending_.left(inputLen_);
        pending_.remove(0, inputLen_);
        return out;
    }
    return std::exchange(pending_, QByteArray());
}

void SerialLine::deliver(const QByteArray& bytes) {
    pending_ += bytes;
    if (pending_.size() > kMaxPending) pending_.remove(0, pending_.size() - kMaxPending);
}

qint64 SerialLine::available() const { return line_ ? pending_.size() + line_->waiting() : 0; }

QSerialPort* SerialLine::port() const { return line_ ? &line_->port : nullptr; }

int SerialLine::readers() const { return line_ ? int(line_->readers.size()) : 0; }

}  // namespace wb::scale
