/*
 * Repeats the newest weight to a large display over a serial port or a TCP connection. start()
 * checks the settings, opens the link and starts the rate_ timer; weight() only stores a value,
 * and send() writes it as a frame at each tick if a link is up. When the link fails, lostLink()
 * schedules reopen() through retry_, while rate_ keeps ticking and finds nothing to write to.
 * running_ gates all of this, so a late timer or signal does nothing after stop().
 */
#include "devices/remotedisplay.h"

#include "scale/frames.h"
#include "scale/indicators.h"
#include "scale/serialline.h"

#include <QSerialPort>
#include <QTcpSocket>

namespace wb::devices {

namespace {
// A display that takes bytes slower than they come gets no queue: a frame is
// dropped while more than this waits to be written.
constexpr qint64 kBacklogBytes = 256;
// A connection that has not answered by then is tried again.
constexpr int kConnectTimeoutMs = 3000;

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}
}  // namespace

RemoteDisplay::RemoteDisplay(const Device& device, QObject* parent) : QObject(parent), device_(device) {
    rate_.setSingleShot(true);
    rate_.setTimerType(Qt::PreciseTimer);
    connect(&rate_, &QTimer::timeout, this, &RemoteDisplay::send);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &RemoteDisplay::reopen);
}

RemoteDisplay::~RemoteDisplay() { stop(); }

bool RemoteDisplay::start(QString* error) {
    stop();
    if (device_.kind != Kind::Display) return fail(error, QStringLiteral("هذا الجهاز ليس شاشة عرض"));

    shape_ = device_.option(QStringLiteral("shape")).trimmed();
    const scale::IndicatorPreset* preset = scale::findIndicatorPreset(shape_);
    if (!preset) return fail(error, QStringLiteral("شكل الإطار \"%1\" غير موجود في جدول الموازين المعروفة").arg(shape_));
    template_ = preset->frameTemplate.toLatin1().toStdString();
    // Rendering a zero weight tries the template out here, so a bad shape is refused at start and
    // not at the first frame.
    if (scale::table::renderFrame(template_, 0).empty())
        return fail(error, QStringLiteral("شكل الإطار \"%1\" غير صالح").arg(shape_));

    bool ok = true;
    const QString rate = device_.option(QStringLiteral("rate_ms"));
    // ok stays true for a missing option; text that is no number makes it false and is refused
    // below, as is any rate under kMinRateMs.
    rateMs_ = rate.isEmpty() ? kDefaultRateMs : rate.toInt(&ok);
    if (!ok || rateMs_ < kMinRateMs)
        return fail(error, QStringLiteral("معدل الإرسال إلى الشاشة يجب أن يكون %1 ملي ثانية أو أكثر").arg(kMinRateMs));

    const QString address = device_.address.trimmed();
    // A leading slash means a serial device; anything else must be host:port.
    tcp_ = !address.startsWith(u'/');
    if (tcp_) {
        const qsizetype colon = address.lastIndexOf(u':');
        const uint port = colon > 0 ? address.mid(colon + 1).toUInt(&ok) : 0;
        if (colon <= 0 || !ok || port == 0 || port > 65535)
            return fail(error, QStringLiteral("عنوان الشاشة \"%1\" ليس منفذاً تسلسلياً ولا مضيفاً ومنفذاً").arg(address));
        host_ = address.left(colon);
        port_ = quint16(port);
    }
    // Set before the link is opened, because lostLink() and reopen() ignore whatever happens while
    // it is false.
    running_ = true;
    if (tcp_) {
        connectTcp();
    } else if (!openSerial(error)) {
        // A retry that the failed open may have scheduled now ends in reopen() without effect.
        running_ = false;
        return false;
    }
    rate_.start(rateMs_);
    return true;
}

// Can be called in any state, and start() relies on that to begin afresh. linked_ is cleared
// directly, so linkChanged is not emitted for a deliberate stop.
void RemoteDisplay::stop() {
    running_ = false;
    waiting_ = false;
    linked_ = false;
    rate_.stop();
    retry_.stop();
    if (serial_) {
        // Disconnected first, so that closing the port here is not taken for a lost link.
        // deleteLater() allows a stop from within one of the port's own signals.
        serial_->disconnect(this);
        serial_->close();
        serial_->deleteLater();
        serial_ = nullptr;
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

QByteArray RemoteDisplay::frameFor(double value, scale::Stability s) const {
    const std::string f =
        scale::table::markedFrame(template_, scale::table::frameUnits(template_, value), s == scale::Stability::Stable);
    return QByteArray(f.data(), qsizetype(f.size()));
}

// Only the newest weight is kept: of three that arrive within one period, the display gets the
// last. Restarting age_ counts kStaleMs from this weight.
void RemoteDisplay::weight(double value, scale::Stability s) {
    have_ = true;
    value_ = value;
    stability_ = s;
    age_.start();
}

void RemoteDisplay::clear() { have_ = false; }

// Each send schedules the next one a whole period later, so frames never come
// closer than rate_ms even when a period ran late.
void RemoteDisplay::send() {
    if (!running_) return;
    // Rearmed before the checks, so a stale weight or a missing link skips one frame without
    // ending the cycle.
    rate_.start(rateMs_);
    if (!have_ || age_.elapsed() > kStaleMs) return;
    QIODevice* out = nullptr;
    if (serial_ && serial_->isOpen()) out = serial_;
    else if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) out = socket_;
    if (!out) return;
    // With 256 bytes waiting a frame still goes out, with 257 it is dropped. Nothing needs to be
    // kept for later, since the next tick sends the weight that is newest then.
    if (out->bytesToWrite() > kBacklogBytes) return;
    // Counts frames taken over for writing, which is not yet proof that the display received them.
    if (out->write(frameFor(value_, stability_)) > 0) ++sent_;
}

bool RemoteDisplay::openSerial(QString* error) {
    const QString path = device_.address.trimmed();
    const QString text = device_.option(QStringLiteral("settings"), scale::SerialLine::kDefaultSettings);
    const std::optional<scale::LineSettings> s = scale::parseLineSettings(text);
    if (!s) return fail(error, QStringLiteral("إعدادات خط الشاشة \"%1\" غير صالحة").arg(text));
    // The port object outlives a lost link, so its error handler is connected once and not again
    // at each attempt.
    if (!serial_) {
        serial_ = new QSerialPort(this);
        connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // A device unplugged or gone: closed and tried again later.
            if (e == QSerialPort::ResourceError || e == QSerialPort::WriteError) lostLink();
        });
    }
    serial_->setPortName(path);
    // A port that opens but refuses one of the settings counts as not opened, so no frame leaves
    // with the wrong line settings.
    const bool opened = serial_->open(QIODevice::WriteOnly) && serial_->setBaudRate(s->baud) &&
                        serial_->setParity(s->parity) && serial_->setDataBits(s->dataBits) &&
                        serial_->setStopBits(s->stopBits) && serial_->setFlowControl(QSerialPort::NoFlowControl);
    if (!opened) {
        // Taken before close(), which may clear the error text.
        const QString why = serial_->errorString();
        serial_->close();
        return fail(error, QStringLiteral("تعذر فتح منفذ الشاشة %1: %2").arg(path, why));
    }
    setLinked(true);
    return true;
}

void RemoteDisplay::connectTcp() {
    if (!socket_) {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, [this] {
            retry_.stop();
            setLinked(true);
        });
        connect(socket_, &QTcpSocket::disconnected, this, &RemoteDisplay::lostLink);
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { lostLink(); });
        // What a display answers is of no use here.
        connect(socket_, &QTcpSocket::readyRead, this, [this] { socket_->readAll(); });
    }
    socket_->connectToHost(host_, port_);
    // One timer has two uses: here it limits the connection attempt, after a loss it is the pause
    // before the next. A connection stops it; an error before the limit makes lostLink() restart
    // it with reconnectMs_.
    retry_.start(kConnectTimeoutMs);
}

// Emits only on a change, so a row of failed attempts does not repeat the signal.
void RemoteDisplay::setLinked(bool up) {
    if (linked_ == up) return;
    linked_ = up;
    emit linkChanged(up);
}

// Called once or twice per loss (an error, then the disconnection): the next
// attempt is scheduled once.
void RemoteDisplay::lostLink() {
    if (!running_ || waiting_) return;
    if (serial_ && serial_->isOpen()) serial_->close();
    setLinked(false);
    waiting_ = true;
    retry_.start(reconnectMs_);
}

void RemoteDisplay::reopen() {
    if (!running_) return;
    if (tcp_) {
        // After a loss waiting_ is still true here, so any signal the abort raises is ignored by
        // lostLink() and cannot schedule a second attempt.
        socket_->abort();
        waiting_ = false;
        connectTcp();
    } else {
        waiting_ = false;
        // No caller is there to read an error, so the failure only schedules the next attempt, for
        // as long as the display runs.
        if (!openSerial(nullptr)) {
            waiting_ = true;
            retry_.start(reconnectMs_);
        }
    }
}

}  // namespace wb::devices
