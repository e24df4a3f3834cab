#pragma once
#include "scale/olecolor.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <memory>

class QFrame;

namespace wb {
class Prompter;
}

namespace wb::scale {

class PropertyBag;
class SegmentLabel;

// The weight display: a row of dim zeros (LblBack) with the reading drawn
// bright over its right-hand end (LblGross), inside a border (Picture1) and a
// background (Picture2). It sizes itself to its content.
// Refused writes throw PropertyError.
class DiGiText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint16 DIGICOUNT READ DIGICOUNT WRITE setDIGICOUNT)
    Q_PROPERTY(double DiGiNumber READ DiGiNumber WRITE setDiGiNumber)
    Q_PROPERTY(QString FixedChar READ FixedChar WRITE setFixedChar)
    Q_PROPERTY(QFont Font READ displayFont WRITE setDisplayFont)
    Q_PROPERTY(quint32 BackLedColor READ BackLedColor WRITE setBackLedColor)
    Q_PROPERTY(quint32 LedColor READ LedColor WRITE setLedColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(quint32 BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(QString Programmed_By READ Programmed_By WRITE setProgrammed_By)
    Q_PROPERTY(bool designMode READ designMode WRITE setDesignMode)

public:
    static inline const QString kCredit = QStringLiteral("Orvandel");
    static inline const QString kOutOfRange = QStringLiteral("out of range");
    // The seven-segment face the weighing screens ask for.
    static inline const QString kSegmentFamily = QStringLiteral("DigifaceWide");

    explicit DiGiText(QWidget* parent = nullptr);
    ~DiGiText() override;

    qint16 DIGICOUNT() const { return digiCount_; }
    void setDIGICOUNT(qint16 n);
    double DiGiNumber() const { return number_; }
    void setDiGiNumber(double v);
    QString FixedChar() const;
    void setFixedChar(const QString& s);
    QFont displayFont() const;
    void setDisplayFont(const QFont& f);
    OleColor BackLedColor() const { return backLed_; }
    void setBackLedColor(OleColor c);
    OleColor LedColor() const { return led_; }
    void setLedColor(OleColor c);
    OleColor BackColor() const { return back_; }
    void setBackColor(OleColor c);
    OleColor BorderColor() const { return border_; }
    void setBorderColor(OleColor c);
    QString Programmed_By() const { return kCredit; }
    [[noreturn]] void setProgrammed_By(const QString& s);

    // Hosted in a form designer rather than running in the program.
    bool designMode() const { return designMode_; }
    void setDesignMode(bool on) { designMode_ = on; }

    // Where "out of range" goes (default: a message box).
    void setPrompter(Prompter* p);

    void writeProperties(PropertyBag& bag) const;
    void readProperties(const PropertyBag& bag);

    // The stored suffix, with its leading blank.
    QString storedFixedChar() const { return fixedChar_; }
    QString backText() const;
    QString grossText() const;
    bool outOfRange() const { return outOfRange_; }

    // Makes "DigifaceWide" resolve to an installed seven-segment face (or a
    // monospaced one) when the machine does not have it.
    static void installFontFallback();

signals:
    void Resize();
    void Change();
    void propertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void showDigits(double v, QString s);
    void layoutParts();
    void checkWidth();
    void applyColors();
    QFont hostFont() const;

    QFrame* picture1_;
    QFrame* picture2_;
    SegmentLabel* lblBack_;
    SegmentLabel* lblGross_;
    qint16 digiCount_ = 5;
    double number_ = 0;
    QString fixedChar_;
    OleColor backLed_ = 32768, led_ = 65280, back_ = 0, border_ = 16448;
    bool designMode_ = false;
    bool outOfRange_ = false;
    bool inLayout_ = false;
    bool shown_ = false;  // the labels show number_, fixedChar_ and digiCount_
    Prompter* prompter_ = nullptr;
    std::unique_ptr<Prompter> ownPrompter_;
};

}  // namespace wb::scale
