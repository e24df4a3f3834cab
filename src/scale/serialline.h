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
};
std::optional<LineSettings> parseLineSettings(const QString& text);

// Port number n to a device: the [ports] section of the given settings file
// may map any number to any path; otherwise the usual /dev/ttyS<n-1>.
QString devicePathForPort(int n, const QString& iniFile);

// The scale's serial line: a QSerialPort ("MSComm1") with a port number, a
// line settings text and an input length. Read only: nothing is ever written.
// Property writes it refuses throw PropertyError.
class SerialLine : public QObject, public LinePort {
    Q_OBJECT
public:
    static inline const QString kDefaultSettings = QStringLiteral("9600,n,8,1");

    explicit SerialLine(QObject* parent = nullptr);
    ~SerialLine() override;

    QString settings() const { return settings_; }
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

    // Open and close; on failure the description is put in *error.
    bool open(QString* error);
    bool close(QString* error = nullptr);

    bool isOpen() const override { return open_; }
    QByteArray take() override;
    // Bytes waiting in the receive buffer.
    qint64 available() const;

    QSerialPort* port() { return &port_; }

private:
    void onError(QSerialPort::SerialPortError e);
    bool apply(const LineSettings& s);

    QSerialPort port_;
    QString settings_ = kDefaultSettings;
    qint16 commPort_ = 1;
    qint16 inputLen_ = 0;
    QString portMapFile_;
    QString devicePath_;
    bool open_ = false;
    bool lost_ = false;  // the device went away while open: reads as silence
    int fd_ = -1;        // read directly on the tick (see open())
};

}  // namespace wb::scale
