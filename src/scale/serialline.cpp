#include "scale/serialline.h"

#include "common/inimodule.h"
#include "common/paths.h"
#include "scale/errors.h"

#include <QSocketNotifier>
#include <QStringList>
#include <algorithm>
#include <cerrno>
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

SerialLine::SerialLine(QObject* parent) : QObject(parent), port_(this) {
    port_.setObjectName(QStringLiteral("MSComm1"));
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLine::onError);
}

SerialLine::~SerialLine() {
    if (port_.isOpen()) port_.close();
}

void SerialLine::setSettings(const QString& text) {
    const auto s = parseLineSettings(text);
    if (!s) {
        throw PropertyError(err::InvalidPropertyValue,
                            QStringLiteral("Invalid line settings \"%1\": expected baud,parity,data bits,stop bits "
                                           "such as 9600,n,8,1 (parity n, e, o, m or s; data bits 5 to 8; "
                                           "stop bits 1, 1.5 or 2)")
                                .arg(text));
    }
    if (port_.isOpen() && !apply(*s)) {
        const QString why = port_.errorString();
        apply(*parseLineSettings(settings_));
        throw PropertyError(err::InvalidPropertyValue,
                            QStringLiteral("The port refused the line settings \"%1\": %2").arg(text, why));
    }
    settings_ = text;
}

void SerialLine::setCommPort(qint16 n) {
    if (n < 1) throw PropertyError(err::InvalidPortNumber, QStringLiteral("Invalid port number %1").arg(n));
    if (open_) throw PropertyError(err::PortAlreadyOpen, QStringLiteral("Port already open"));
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

bool SerialLine::apply(const LineSettings& s) {
    return port_.setBaudRate(s.baud) && port_.setParity(s.parity) && port_.setDataBits(s.dataBits) &&
           port_.setStopBits(s.stopBits) && port_.setFlowControl(QSerialPort::NoFlowControl);
}

bool SerialLine::open(QString* error) {
    if (open_) return true;
    const QString path = devicePath();
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Port %1 (%2) cannot be opened: %3").arg(commPort_).arg(path, why);
        if (port_.isOpen()) port_.close();
        return false;
    };
    const auto s = parseLineSettings(settings_);
    if (!s) return fail(QStringLiteral("invalid line settings \"%1\"").arg(settings_));
    port_.setPortName(path);
    apply(*s);
    port_.clearError();
    if (!port_.open(QIODevice::ReadOnly)) {
        switch (port_.error()) {
        case QSerialPort::DeviceNotFoundError: return fail(QStringLiteral("no such device"));
        case QSerialPort::PermissionError:
            return fail(QStringLiteral("the port is in use by another program, or access is denied (%1)")
                            .arg(port_.errorString()));
        default: return fail(port_.errorString());
        }
    }
    // Settings are applied again on the open device; a refusal is an error of the open.
    if (!apply(*s)) return fail(QStringLiteral("the line settings \"%1\" were refused: %2").arg(settings_, port_.errorString()));
    // A freshly opened line starts with an empty receive buffer, as a UART does;
    // a pseudo-terminal would otherwise hand over frames queued long ago.
    port_.clear(QSerialPort::Input);
    // The cycle reads once per tick and keeps nothing between ticks, so the
    // bytes need not wake the program as they arrive: on a streaming line that
    // would be well over a hundred extra wake-ups a second. QSerialPort keeps
    // the locking and line settings; the tick reads its descriptor.
    fd_ = -1;
    const auto notifiers = port_.findChildren<QSocketNotifier*>();
    if (port_.handle() >= 0 && !notifiers.isEmpty()) {
        for (auto* n : notifiers) n->setEnabled(false);
        fd_ = int(port_.handle());
    }
    open_ = true;
    lost_ = false;
    return true;
}

bool SerialLine::close(QString* error) {
    Q_UNUSED(error);
    if (port_.isOpen()) port_.close();
    open_ = false;
    lost_ = false;
    fd_ = -1;
    return true;
}

QByteArray SerialLine::take() {
    if (!open_ || lost_) return {};
    if (fd_ < 0) return inputLen_ > 0 ? port_.read(inputLen_) : port_.readAll();
    QByteArray out;
    char buf[4096];
    for (;;) {
        const qsizetype want = inputLen_ > 0 ? std::min<qsizetype>(inputLen_ - out.size(), sizeof buf) : qsizetype(sizeof buf);
        if (want <= 0) break;
        const ssize_t k = ::read(fd_, buf, size_t(want));
        if (k > 0) {
            out.append(buf, k);
            if (k < want) break;  // all there was
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        // 0 or EAGAIN: all taken (the line is set up to return at once).
        // Another error: the device went away; the line reads as silence.
        if (k < 0 && errno != EAGAIN) {
            lost_ = true;
            port_.close();
            fd_ = -1;
        }
        break;
    }
    return out;
}

qint64 SerialLine::available() const {
    if (!open_ || lost_) return 0;
    if (fd_ < 0) return port_.bytesAvailable();
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
}

void SerialLine::onError(QSerialPort::SerialPortError e) {
    if (fd_ >= 0) return;  // not listening: take() finds out itself
    // A device that went away (cable, adapter, the other end of a pty) keeps
    // reporting the error in a tight loop until closed. The line stays "open"
    // for the cycle but reads nothing, so the silence rule shows "Dc".
    if (open_ && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)) {
        lost_ = true;
        port_.close();
    }
}

}  // namespace wb::scale
