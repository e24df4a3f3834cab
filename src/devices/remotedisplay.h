#pragma once
#include "devices/deviceconfig.h"
#include "scale/stability.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSerialPort;
class QTcpSocket;

namespace wb::devices {

// A large display the driver reads, repeating the live weight. Its address is
// a serial device ("/dev/ttyUSB0", option settings=9600,n,8,1) or host:port
// (we connect as a client). Option shape names a row of the indicator table
// whose frames the display reads; rate_ms (default 200) is how often the
// newest weight is sent, never more often. Nothing here ever waits on the
// display: a frame the line cannot take now is dropped, a lost link is
// opened again every reconnectMs.
class RemoteDisplay : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultRateMs = 200;
    static constexpr int kMinRateMs = 20;
    // A weight older than this is not repeated: the scale has fallen silent.
    static constexpr int kStaleMs = 3000;

    explicit RemoteDisplay(const Device& device, QObject* parent = nullptr);
    ~RemoteDisplay() override;

    // Reads the settings and opens the link (a TCP connection completes
    // later). False, with an Arabic sentence in *error, when a setting is wrong
    // or the serial device cannot be opened; a serial device that fails later
    // is tried again like a lost connection.
    bool start(QString* error = nullptr);
    void stop();

    bool isLinked() const { return linked_; }
    int rateMs() const { return rateMs_; }
    QString shape() const { return shape_; }
    void setReconnectMs(int ms) { reconnectMs_ = ms; }
    int reconnectMs() const { return reconnectMs_; }
    qint64 framesSent() const { return sent_; }

    // The frame this display sends for a weight.
    QByteArray frameFor(double value, scale::Stability s) const;

public slots:
    // Each weight read, with its judgement (MyComm's Judged; Unknown when the
    // cycle does not judge). A shape with a stability mark says stable only
    // for a weight judged Stable.
    void weight(double value, wb::scale::Stability s = wb::scale::Stability::Unknown);
    // The scale fell silent: nothing is repeated until the next weight.
    void clear();

signals:
    void linkChanged(bool up);

private:
    void send();
    void reopen();
    bool openSerial(QString* error);
    void connectTcp();
    void lostLink();
    void setLinked(bool up);

    Device device_;
    QString shape_;
    std::string template_;
    int rateMs_ = kDefaultRateMs;
    int reconnectMs_ = 1000;
    bool tcp_ = false;
    QString host_;
    quint16 port_ = 0;

    QSerialPort* serial_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    QTimer rate_;
    QTimer retry_;
    bool running_ = false;
    bool linked_ = false;
    bool waiting_ = false;  // a new attempt is scheduled

    bool have_ = false;
    double value_ = 0;
    scale::Stability stability_ = scale::Stability::Unknown;
    QElapsedTimer age_;
    qint64 sent_ = 0;
};

}  // namespace wb::devices
