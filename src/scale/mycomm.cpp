/*
 * Joins a serial line, a timer and a weight display into one widget and serves the reading cycle
 * as its host. A timeout runs tick, which hands the line to cycle_; the cycle answers through the
 * private CycleHost methods, which update the display or emit signals. Reading settings live in
 * cycle_.settings, the rest in line_, display_ or the widget itself. Ticks need both timerEnabled_
 * and a spacing above zero, so a change to either must be followed by applyTimer. The widget's
 * size follows the display, plus a row for the stability mark when that is shown.
 */
#include "scale/mycomm.h"

#include "common/numeric.h"
#include "common/prompter.h"
#include "scale/digitext.h"
#include "scale/errors.h"
#include "scale/propertybag.h"
#include "scale/serialline.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace wb::scale {

namespace {
const QString kDefaultUnit = QStringLiteral("kg");
}

MyComm::MyComm(QWidget* parent) : QWidget(parent) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    line_ = new SerialLine(this);
    line_->setObjectName(QStringLiteral("MSComm1"));
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // A precise timer never fires early, so no tick comes sooner than its spacing.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &MyComm::tick);

    display_ = new DiGiText(this);
    display_->setObjectName(QStringLiteral("DiGiText1"));
    display_->move(0, 0);
    // The digit count, the unit and the two colours set here are also the defaults in
    // writeProperties and readProperties; change them together.
    display_->setDIGICOUNT(6);
    display_->setFixedChar(kDefaultUnit);
    QFont f(DiGiText::kSegmentFamily);
    f.setPointSizeF(15.75);
    display_->setDisplayFont(f);
    display_->setBackLedColor(32768);
    display_->setBorderColor(16448);
    connect(display_, &DiGiText::Resize, this, &MyComm::fitToDisplay);
    connect(display_, &DiGiText::Change, this, &MyComm::Change);
    mark_ = new QLabel(this);
    mark_->setObjectName(QStringLiteral("LblStability"));
    mark_->setAlignment(Qt::AlignCenter);
    // The mark's texts are Arabic, so the label runs right to left.
    mark_->setLayoutDirection(Qt::RightToLeft);
    mark_->hide();
    fitToDisplay();
}

// The child objects are deleted by the base class only after cycle_ and the other members are
// gone, so the timer and the line are stopped here, while everything still exists.
MyComm::~MyComm() {
    timer_->stop();
    line_->close();
}

void MyComm::changed(const char* name) { emit propertyChanged(QString::fromLatin1(name)); }

// Built at the first message rather than in the constructor, so window() gives the top-level
// window the control has ended up in. The display gets the same prompter.
Prompter& MyComm::prompter() {
    if (!prompter_) {
        ownPrompter_ = std::make_unique<QtPrompter>(window());
        prompter_ = ownPrompter_.get();
        display_->setPrompter(prompter_);
    }
    return *prompter_;
}

// The prompter is not owned and must outlive its use here and in the display. After null, the next
// message of this control creates the default one again.
void MyComm::setPrompter(Prompter* p) {
    prompter_ = p;
    display_->setPrompter(p);
}

void MyComm::setPortMapFile(const QString& path) { line_->setPortMapFile(path); }

void MyComm::setDesignMode(bool on) {
    designMode_ = on;
    display_->setDesignMode(on);
}

// The line settings are held by line_ alone. If a setter there throws, changed is not reached, so
// the host hears only of values that were taken.
QString MyComm::Settings() const { return line_->settings(); }
void MyComm::setSettings(const QString& s) {
    line_->setSettings(s);
    changed("Settings");
}

qint16 MyComm::CommPort() const { return line_->commPort(); }
void MyComm::setCommPort(qint16 n) {
    line_->setCommPort(n);
    changed("CommPort");
}

qint16 MyComm::InputLen() const { return line_->inputLen(); }
void MyComm::setInputLen(qint16 n) {
    line_->setInputLen(n);
    changed("InputLen");
}

// The check comes before the store, so a refused value leaves the old interval and its ticks
// running.
void MyComm::setInterval(qint32 ms) {
    if (ms < 0) throw PropertyError(err::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    interval_ = ms;
    applyTimer();
    changed("Interval");
}

void MyComm::applyTimer() {
    const int spacing = tickSpacing(interval_);
    if (timerEnabled_ && spacing > 0) {
        // Starting an active timer restarts its countdown, so repeated writes of the same interval
        // would put off the next tick; it is left alone unless the spacing differs.
        if (!timer_->isActive() || timer_->interval() != spacing) timer_->start(spacing);
    } else {
        timer_->stop();
    }
}

void MyComm::setProgrammed_By(const QString& s) {
    if (s != kCredit) return;  // anything else is ignored, without a message
    changed("Programmed_By");
}

void MyComm::setOpenPort(bool on) {
    if (designMode_) {
        prompter().ask(kRunTimeOnly, Prompter::Buttons::Ok, Prompter::Icon::None, QString());
        return;
    }
    // Compared with the line and not with timerEnabled_, because readProperties can set that flag
    // while the port is still closed; writing true must then still open it.
    if (line_->isOpen() != on) {
        QString error;
        const bool ok = on ? line_->open(&error) : line_->close(&error);
        // On failure timerEnabled_ keeps its value and no signal goes out, so OpenPort reads as
        // before.
        if (!ok) {
            prompter().critical(error);
            return;
        }
    }
    cycle_.dropCarry();  // what the line sends next does not continue it
    // Set before the signals, so a handler that reads OpenPort sees the new state.
    timerEnabled_ = on;
    applyTimer();
    emit ChangeState(on);
    changed("OpenPort");
}

void MyComm::setWaitBuffer(qint32 n) {
    cycle_.settings.waitBuffer = n;
    changed("WaitBuffer");
}

// showSuffix writes the same display field, so the display can carry another suffix while
// WeightUnit still returns this text.
void MyComm::setWeightUnit(const QString& s) {
    cycle_.settings.weightUnit = s;
    display_->setFixedChar(s);
    changed("WeightUnit");
}

void MyComm::setDigiLen(qint16 n) {
    cycle_.settings.digiLen = n;
    display_->setDIGICOUNT(n);  // refuses a negative count, after the store
    changed("DigiLen");
}

OleColor MyComm::BackLedColor() const { return display_->BackLedColor(); }
void MyComm::setBackLedColor(OleColor c) {
    display_->setBackLedColor(c);
    changed("BackLedColor");
}
OleColor MyComm::BorderColor() const { return display_->BorderColor(); }
void MyComm::setBorderColor(OleColor c) {
    display_->setBorderColor(c);
    changed("BorderColor");
}
OleColor MyComm::BackColor() const { return display_->BackColor(); }
// Colours the display only; the black fill of the control itself comes from the constructor's
// palette.
void MyComm::setBackColor(OleColor c) {
    display_->setBackColor(c);
    changed("BackColor");
}
QFont MyComm::displayFont() const { return display_->displayFont(); }
void MyComm::setDisplayFont(const QFont& f) {
    display_->setDisplayFont(f);
    changed("Font");
}
OleColor MyComm::LedColor() const { return display_->LedColor(); }
void MyComm::setLedColor(OleColor c) {
    display_->setLedColor(c);
    changed("LedColor");
}

// Formats the number the display holds, not the text last given to setDiGiNumber. Zero gets the
// leading blank too.
QString MyComm::DiGiNumber() const {
    const double v = display_->DiGiNumber();
    // A leading blank where a minus sign would stand.
    return v < 0 ? generalNumber(v) : u' ' + generalNumber(v);
}

void MyComm::setDiGiNumber(const QString& text) {
    display_->setDiGiNumber(numericValue(text));
    changed("DiGiNumber");
}

void MyComm::setBeforWeight(const QString& s) {
    cycle_.settings.beforWeight = s;
    changed("BeforWeight");
}

void MyComm::setAfterWeight(const QString& s) {
    cycle_.settings.afterWeight = s;
    changed("AfterWeight");
}

// The limit is exact: 1638 × 20 is 32760, while 1639 × 20 is 32780, above 32767. A value over it
// is refused here but lowered to the limit in readProperties.
void MyComm::setTimeOut(qint16 n) {
    if (n > kMaxTimeOut)
        throw PropertyError(err::InvalidPropertyValue,
                            QStringLiteral("Invalid property value: TimeOut %1 is above %2").arg(n).arg(kMaxTimeOut));
    cycle_.settings.timeOut = n;
    changed("TimeOut");
}

void MyComm::tick() { cycle_.tick(line_, *this); }

// Handled events may delete this control, and cycle_ with it. The answer therefore comes from the
// local guarded pointer, and after false the caller must touch no member. A timeout may also be
// delivered here, entering tick again before the outer one has finished.
bool MyComm::yieldToUi() {
    QPointer<MyComm> self(this);
    QCoreApplication::processEvents();
    return !self.isNull();
}

// The text goes out by reference, so a directly connected handler can change it before the emit
// returns.
void MyComm::getdata(QString& receivedData) { emit Getdata(receivedData); }
void MyComm::getWeight(double receivedWeight) { emit GetWeight(receivedWeight); }
void MyComm::showNumber(double value) { display_->setDiGiNumber(value); }
void MyComm::showSuffix(const QString& suffix) { display_->setFixedChar(suffix); }

// Motion and Unknown both go out as false.
void MyComm::judged(double value, Stability s) { emit Judged(value, s == Stability::Stable); }

void MyComm::stabilityChanged(Stability s) {
    // The mark is redrawn first, so handlers find it already matching the new state.
    showMark();
    emit StabilityChanged(s);
}

// Judging stays on while either the screen mark or a device needs it, so hiding the mark does not
// stop it for a remote display. showStability_ is set first because showMark and fitToDisplay both
// test it.
void MyComm::setShowStability(bool on) {
    showStability_ = on;
    cycle_.settings.judgeStability = on || judgeForDevices_;
    mark_->setVisible(on);
    showMark();
    fitToDisplay();
}

void MyComm::setJudgeForDevices(bool on) {
    judgeForDevices_ = on;
    cycle_.settings.judgeStability = showStability_ || on;
}

// Takes the state from the judge, so it can also fill the mark when it is switched on between two
// readings.
void MyComm::showMark() {
    if (!showStability_) return;
    switch (cycle_.judge.state()) {
    case Stability::Stable:
        mark_->setText(QStringLiteral("الوزن مستقر"));
        mark_->setStyleSheet(QStringLiteral("QLabel { color: #7CFC7C; background: black; font-weight: bold; }"));
        break;
    case Stability::Motion:
        mark_->setText(QStringLiteral("الوزن غير مستقر"));
        mark_->setStyleSheet(QStringLiteral("QLabel { color: white; background: #C62828; font-weight: bold; }"));
        break;
    case Stability::Unknown:
        mark_->setText(QStringLiteral("لا توجد قراءة"));
        mark_->setStyleSheet(QStringLiteral("QLabel { color: #B0B0B0; background: black; }"));
        break;
    }
}

// With a display of 200 × 50 and a font height of 14, the mark takes a row of 20 at y = 50 and the
// control becomes 200 × 70.
void MyComm::fitToDisplay() {
    QSize want = display_->size();
    if (showStability_) {
        const int h = mark_->fontMetrics().height() + 6;
        mark_->setGeometry(0, want.height(), want.width(), h);
        want.rheight() += h;
    }
    // setFixedSize can lead back here through resizeEvent; the comparison ends that loop once the
    // size fits.
    if (size() != want) setFixedSize(want);
}

// A size given from outside is pulled back to that of the display.
void MyComm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitToDisplay();
}

// Serves as the default for Font in both writing and reading, so the two must keep using it alike.
QFont MyComm::hostFont() const { return parentWidget() ? parentWidget()->font() : QApplication::font(); }

// DecimalDigit, CheckSum, JoinFrames and the stability settings are not put in the bag; the host
// has to set them itself.
void MyComm::writeProperties(PropertyBag& bag) const {
    bag.write(QStringLiteral("Settings"), Settings(), SerialLine::kDefaultSettings);
    bag.write(QStringLiteral("CommPort"), int(CommPort()), 1);
    bag.write(QStringLiteral("InputLen"), int(InputLen()), 0);
    bag.write(QStringLiteral("Interval"), interval_, 0);
    bag.write(QStringLiteral("Programmed_By"), kCredit, kCredit);
    bag.write(QStringLiteral("OpenPort"), timerEnabled_, false);
    bag.write(QStringLiteral("WaitBuffer"), WaitBuffer(), 0);
    bag.write(QStringLiteral("WeightUnit"), WeightUnit(), kDefaultUnit);
    bag.write(QStringLiteral("DigiLen"), int(DigiLen()), 6);
    bag.write(QStringLiteral("BackLedColor"), BackLedColor(), OleColor(32768));
    bag.write(QStringLiteral("BorderColor"), BorderColor(), OleColor(16448));
    bag.write(QStringLiteral("BackColor"), BackColor(), OleColor(0));
    bag.write(QStringLiteral("Font"), displayFont(), hostFont());
    bag.write(QStringLiteral("LedColor"), LedColor(), OleColor(65280));
    bag.write(QStringLiteral("DiGiNumber"), display_->DiGiNumber(), 0.0);
    bag.write(QStringLiteral("BeforWeight"), BeforWeight(), QString());
    bag.write(QStringLiteral("AfterWeight"), AfterWeight(), QString());
    bag.write(QStringLiteral("TimeOut"), int(TimeOut()), 10);
}

// Stores the cycle settings, the interval and the timer flag directly instead of through this
// class's setters, so no propertyChanged goes out. Out-of-range values are brought into range, not
// refused: an Interval of -5 becomes 0 and a TimeOut of 5000 becomes 1638.
void MyComm::readProperties(const PropertyBag& bag) {
    auto int16 = [&](const char* key, int def) {
        const int v = bag.read(QString::fromLatin1(key), def).toInt();
        // Clamped before narrowing: 40000 becomes 32767, where a plain cast would wrap to -25536.
        return qint16(std::clamp(v, -32768, 32767));
    };
    line_->setSettings(bag.read(QStringLiteral("Settings"), SerialLine::kDefaultSettings).toString());
    line_->setCommPort(int16("CommPort", 1));
    line_->setInputLen(int16("InputLen", 0));
    interval_ = std::max(0, bag.read(QStringLiteral("Interval"), 0).toInt());
    bag.read(QStringLiteral("Programmed_By"), kCredit);  // the credit is fixed
    // Loading only enables the timer; the port is opened by an OpenPort write.
    timerEnabled_ = bag.read(QStringLiteral("OpenPort"), false).toBool();
    cycle_.settings.waitBuffer = bag.read(QStringLiteral("WaitBuffer"), 0).toInt();
    cycle_.settings.weightUnit = bag.read(QStringLiteral("WeightUnit"), kDefaultUnit).toString();
    cycle_.settings.digiLen = int16("DigiLen", 6);
    display_->setFixedChar(cycle_.settings.weightUnit);
    display_->setDIGICOUNT(cycle_.settings.digiLen);
    display_->setBackLedColor(bag.read(QStringLiteral("BackLedColor"), OleColor(32768)).toUInt());
    display_->setBorderColor(bag.read(QStringLiteral("BorderColor"), OleColor(16448)).toUInt());
    display_->setBackColor(bag.read(QStringLiteral("BackColor"), OleColor(0)).toUInt());
    display_->setDisplayFont(qvariant_cast<QFont>(bag.read(QStringLiteral("Font"), hostFont())));
    display_->setLedColor(bag.read(QStringLiteral("LedColor"), OleColor(65280)).toUInt());
    display_->setDiGiNumber(bag.read(QStringLiteral("DiGiNumber"), 0.0).toDouble());
    cycle_.settings.beforWeight = bag.read(QStringLiteral("BeforWeight"), QString()).toString();
    cycle_.settings.afterWeight = bag.read(QStringLiteral("AfterWeight"), QString()).toString();
    const qint16 timeOut = int16("TimeOut", 10);
    cycle_.settings.timeOut = std::min(timeOut, kMaxTimeOut);
    // Comes last, when both the interval and the enabled flag have been loaded.
    applyTimer();
}

// The page belongs to the parent; without one the caller must delete it.
QWidget* MyComm::createAboutPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("About"));
    page->setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(kAboutCaption, page);
    caption->setObjectName(QStringLiteral("lblCaption"));
    caption->setAlignment(Qt::AlignCenter);
    auto* credit = new QLabel(kCredit, page);
    credit->setObjectName(QStringLiteral("lblCredit"));
    credit->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    layout->addWidget(credit);
    return page;
}

void MyComm::showAbout() {
    // Closing the page deletes it and clears the guarded pointer, so the next call builds a new
    // one; while it is open, the same page is brought to the front.
    if (!about_) {
        about_ = createAboutPage(this);
        // Makes the page a window of its own although the control is its parent. Changing the
        // flags hides a widget, so this must come before show.
        about_->setWindowFlags(Qt::Dialog);
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->show();
    about_->raise();
}

}  // namespace wb::scale
