#pragma once
#include "scale/olecolor.h"
#include "scale/readingcycle.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QTimer;

namespace wb {
class Prompter;
}

namespace wb::scale {

class DiGiText;
class PropertyBag;
class SerialLine;

// The scale link control: a serial line (MSComm1), a tick source (Timer1) and
// a weight display (DiGiText1). Each tick reads what the indicator sent, cuts
// the weight out at the marker, shows it and tells the host. Nothing is ever
// written to the indicator. Refused writes throw PropertyError.
class MyComm : public QWidget, private CycleHost {
    Q_OBJECT
    Q_PROPERTY(QString Settings READ Settings WRITE setSettings)
    Q_PROPERTY(qint16 CommPort READ CommPort WRITE setCommPort)
    Q_PROPERTY(qint16 InputLen READ InputLen WRITE setInputLen)
    Q_PROPERTY(qint32 Interval READ Interval WRITE setInterval)
    Q_PROPERTY(QString Programmed_By READ Programmed_By WRITE setProgrammed_By)
    Q_PROPERTY(bool OpenPort READ OpenPort WRITE setOpenPort)
    Q_PROPERTY(QString InputData READ InputData)
    Q_PROPERTY(qint32 WaitBuffer READ WaitBuffer WRITE setWaitBuffer)
    Q_PROPERTY(QString WeightUnit READ WeightUnit WRITE setWeightUnit)
    Q_PROPERTY(qint16 DigiLen READ DigiLen WRITE setDigiLen)
    Q_PROPERTY(quint32 BackLedColor READ BackLedColor WRITE setBackLedColor)
    Q_PROPERTY(quint32 BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QFont Font READ displayFont WRITE setDisplayFont)
    Q_PROPERTY(quint32 LedColor READ LedColor WRITE setLedColor)
    // The caption: a host asking generically for the control's value gets the weight text.
    Q_PROPERTY(QString DiGiNumber READ DiGiNumber WRITE setDiGiNumber USER true)
    Q_PROPERTY(QString BeforWeight READ BeforWeight WRITE setBeforWeight)
    Q_PROPERTY(QString AfterWeight READ AfterWeight WRITE setAfterWeight)
    Q_PROPERTY(qint16 TimeOut READ TimeOut WRITE setTimeOut)
    Q_PROPERTY(bool designMode READ designMode WRITE setDesignMode)

public:
    static inline const QString kCredit = QStringLiteral("Orvandel");
    static inline const QString kAboutCaption = QStringLiteral("* Comm Port Handler *");
    static inline const QString kRunTimeOnly = QStringLiteral("Use Only At Run Time");
    static constexpr qint16 kMaxTimeOut = 1638;  // TimeOut × 20 must fit 16 bits

    explicit MyComm(QWidget* parent = nullptr);
    ~MyComm() override;

    QString Settings() const;
    void setSettings(const QString& s);
    qint16 CommPort() const;
    void setCommPort(qint16 n);
    qint16 InputLen() const;
    void setInputLen(qint16 n);
    qint32 Interval() const { return interval_; }
    void setInterval(qint32 ms);
    QString Programmed_By() const { return kCredit; }
    void setProgrammed_By(const QString& s);
    bool OpenPort() const { return timerEnabled_; }
    void setOpenPort(bool on);
    QString InputData() const { return cycle_.inputData; }
    qint32 WaitBuffer() const { return cycle_.settings.waitBuffer; }
    void setWaitBuffer(qint32 n);
    QString WeightUnit() const { return cycle_.settings.weightUnit; }
    void setWeightUnit(const QString& s);
    qint16 DigiLen() const { return cycle_.settings.digiLen; }
    void setDigiLen(qint16 n);
    OleColor BackLedColor() const;
    void setBackLedColor(OleColor c);
    OleColor BorderColor() const;
    void setBorderColor(OleColor c);
    OleColor BackColor() const;
    void setBackColor(OleColor c);
    QFont displayFont() const;
    void setDisplayFont(const QFont& f);
    OleColor LedColor() const;
    void setLedColor(OleColor c);
    QString DiGiNumber() const;
    void setDiGiNumber(const QString& text);
    QString BeforWeight() const { return cycle_.settings.beforWeight; }
    void setBeforWeight(const QString& s);
    QString AfterWeight() const { return cycle_.settings.afterWeight; }
    void setAfterWeight(const QString& s);
    qint16 TimeOut() const { return cycle_.settings.timeOut; }
    void setTimeOut(qint16 n);

    // Optional frame steps of some indicators (decimal-point digit, checksum), off at 0.
    qint16 DecimalDigit() const { return cycle_.settings.decimalDigit; }
    void setDecimalDigit(qint16 n) { cycle_.settings.decimalDigit = n < 0 ? qint16(0) : n; }
    qint16 CheckSum() const { return cycle_.settings.checkSum; }
    void setCheckSum(qint16 n) { cycle_.settings.checkSum = n < 0 ? qint16(0) : n; }

    // Join a frame cut between two reads to its other half (off by default).
    bool JoinFrames() const { return cycle_.settings.joinFrames; }
    void setJoinFrames(bool on) { cycle_.settings.joinFrames = on; }
    // Milliseconds since a weight was last read from the line; the largest
    // qint64 when none has been yet.
    qint64 lastWeightAgeMs() const { return cycle_.weightAgeMs(); }

    // Stability of the weight read: how long an unmarked weight must stay the
    // same to count as stable; ShowStability judges each weight (Judged,
    // StabilityChanged) and shows the mark under the display. Off by default.
    int StableHoldMs() const { return cycle_.judge.holdMs(); }
    void setStableHoldMs(int ms) { cycle_.judge.setHoldMs(ms); }
    Stability stability() const { return cycle_.judge.state(); }
    bool ShowStability() const { return showStability_; }
    void setShowStability(bool on);
    // Judges each weight for a device that repeats the stable/moving mark (a
    // remote display), with the screen's own mark left as it is.
    void setJudgeForDevices(bool on);
    bool judging() const { return cycle_.settings.judgeStability; }
    QLabel* stabilityMark() const { return mark_; }
    // Monotonic milliseconds the stability rule counts in (tests set their own).
    void setClock(std::function<qint64()> clock) { cycle_.clock = std::move(clock); }

    bool designMode() const { return designMode_; }
    void setDesignMode(bool on);
    // Where messages go (default: message boxes).
    void setPrompter(Prompter* p);
    // Settings file with the [ports] map (default: settings.ini beside the executable).
    void setPortMapFile(const QString& path);

    void writeProperties(PropertyBag& bag) const;
    void readProperties(const PropertyBag& bag);

    DiGiText* display() const { return display_; }
    SerialLine* line() const { return line_; }
    QTimer* timer() const { return timer_; }
    qint16 silenceCount() const { return cycle_.silenceCount(); }
    void setSilenceCount(qint16 n) { cycle_.setSilenceCount(n); }
    // Milliseconds between ticks for an Interval (0: no ticks).
    static int tickSpacing(qint32 interval) { return tickSpacingMs(interval); }

    // The "About" page: the caption and the credit.
    static QWidget* createAboutPage(QWidget* parent = nullptr);
    void showAbout();

public slots:
    // One reading cycle; Timer1 calls it.
    void tick();

signals:
    void Getdata(QString& ReceivedData);
    void GetWeight(double ReceivedWeight);
    void ChangeState(bool State);
    // Each weight read, with whether it counts as stable (after the display shows it).
    void Judged(double weight, bool stable);
    void StabilityChanged(wb::scale::Stability state);
    void Change();
    void propertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool yieldToUi() override;
    void getdata(QString& receivedData) override;
    void getWeight(double receivedWeight) override;
    void showNumber(double value) override;
    void showSuffix(const QString& suffix) override;
    void judged(double value, Stability s) override;
    void stabilityChanged(Stability s) override;
    void showMark();

    void applyTimer();
    void fitToDisplay();
    void changed(const char* name);
    Prompter& prompter();
    QFont hostFont() const;

    ReadingCycle cycle_;
    SerialLine* line_;
    QTimer* timer_;
    DiGiText* display_;
    QLabel* mark_;
    bool showStability_ = false;
    bool judgeForDevices_ = false;
    qint32 interval_ = 1;
    bool timerEnabled_ = false;
    bool designMode_ = false;
    Prompter* prompter_ = nullptr;
    std::unique_ptr<Prompter> ownPrompter_;
    QPointer<QWidget> about_;
};

}  // namespace wb::scale
