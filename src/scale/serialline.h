#pragma once
#include "scale/readingcycle.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

namespace wb::scale {

// "9600,n,8,1": baud, parity (n/e/o/m/s), data bits (5 to 8), stop bits (1, 1.5 or 2).
struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool operator==(const LineSettings&) const = default;
};
std::optional<LineSettings> parseLineSettings(const QString& text);

// Port number n to a device: the [ports] section of the given settings file
// may map any number to any path; otherwise the usual /dev/ttyS<n-1>.
QString devicePathForPort(int n, const QString& iniFile);

class SharedLine;

// The scale's serial line ("MSComm1"): a port number, a line settings text
// and an input length over a device. Read only: nothing is ever written.
// A device is opened once for the run however many lines read it (a second
// QSerialPort on it is refused by its lock); every line open on the device
// receives every byte, in a buffer of its own, and the device closes with the
// last of them. Property writes it refuses throw PropertyError.
class SerialLine : public QObject, public LinePort {
    Q_OBJECT
public:
    static inline const QString kDefaultSettings = QStringLiteral("9600,n,8,1");

    explicit SerialLine(QObject* parent = nullptr);
    ~SerialLine() override;

    QString settings() const { return settings_; }
    // Refused while other lines read the same device: they would change too.
    void setSettings(const QString& text);
    qint16 commPort() const { return commPort_; }
    void setCommPort(qint16 n);  // refused while open
    qint16 inputLen() const { return inputLen_; }
    void setInputLen(qint16 n);

    // Settings file holding the [ports] map (default: settings.ini beside the executable).
    void setPortMapFile(const QString& path) { portMapFile_ = path; }
    QString portMapFile() const { return portMapFile_; }
    // A device path that bypasses the port map ("" to use the map again).
    void setDevicePath(const QString& path) { devicePath_ = path; }
    QString devicePath() const;

    // Open and close; on failure the description is put in *error. Opening a
    // device another line holds joins it, when the line settings agree.
    bool open(QString* error);
    bool close(QString* error = nullptr);

    bool isOpen() const override { return line_ != nullptr; }
    QByteArray take() override;
    // Bytes waiting for this line's next take.
    qint64 available() const;

    // The device's port, shared by every line open on it; null while closed.
    QSerialPort* port() const;
    // Lines open on this line's device, this one included; 0 while closed.
    int readers() const;

private:
    friend class SharedLine;
    void deliver(const QByteArray& bytes);

    QString settings_ = kDefaultSettings;
    qint16 commPort_ = 1;
    qint16 inputLen_ = 0;
    QString portMapFile_;
    QString devicePath_;
    SharedLine* line_ = nullptr;
    QByteArray pending_;  // delivered by the device, not yet taken
};

}  // namespace wb::scale
