/*
 * Shows a weight as bright digits over a row of dim zeros and sizes the control to fit. A new
 * number or suffix goes through showDigits, which builds both labels' texts, has layoutParts place
 * them if a text changed, and lets checkWidth warn when the reading is wider than the zeros. The
 * flag shown_ says the labels match the stored values, so a repeated reading can skip that work;
 * changing the digit count or loading properties clears it. Layout measures the labels, so texts
 * and fonts must be set before it runs.
 */
#include "scale/digitext.h"

#include "common/numeric.h"
#include "common/prompter.h"
#include "scale/displaylayout.h"
#include "scale/errors.h"
#include "scale/propertybag.h"
#include "scale/segmentlabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <cmath>

namespace wb::scale {

namespace {
void fill(QWidget* w, OleColor c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    w->setPalette(pal);
    // Without this a plain child widget does not paint its Window colour.
    w->setAutoFillBackground(true);
}
}  // namespace

void DiGiText::installFontFallback() {
    static bool done = false;
    // A call made before the GUI application exists returns without setting done, so a later call
    // can still do the work; the font database needs that application.
    if (done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    done = true;
    if (QFontDatabase::hasFamily(kSegmentFamily)) return;
    QStringList subs;
    // Goes in first because substitutes are tried in order; the monospaced faces are the fallback.
    if (QFontDatabase::hasFamily(QStringLiteral("DSEG7 Classic"))) subs << QStringLiteral("DSEG7 Classic");
    subs << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("Monospace");
    QFont::insertSubstitutions(kSegmentFamily, subs);
}

DiGiText::DiGiText(QWidget* parent) : QWidget(parent) {
    installFontFallback();
    setLayoutDirection(Qt::LeftToRight);  // digits read left to right on any screen
    picture1_ = new QFrame(this);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    // The nesting fixes the coordinate systems used by layoutDisplay: Picture2 is placed inside
    // Picture1, and both labels inside Picture2.
    picture2_ = new QFrame(picture1_);
    picture2_->setObjectName(QStringLiteral("Picture2"));
    lblBack_ = new SegmentLabel(picture2_);
    lblBack_->setObjectName(QStringLiteral("LblBack"));
    lblGross_ = new SegmentLabel(picture2_);
    lblGross_->setObjectName(QStringLiteral("LblGross"));
    lblGross_->raise();

    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSizeF(18);
    f.setBold(true);
    lblBack_->setDisplayFont(f);
    lblGross_->setDisplayFont(f);
    applyColors();
    // These texts match the initial members, but shown_ stays false, so a first reading of 0 is
    // still formatted in full.
    lblBack_->setParts(QStringLiteral("00000."), QString());
    lblGross_->setParts(QStringLiteral("0."), QString());
    layoutParts();
}

// Defined here, where Prompter is a complete type; the header only declares it, and ownPrompter_
// needs the full type to delete it.
DiGiText::~DiGiText() = default;

// The prompter is not owned and must outlive its use here. Null makes checkWidth create its own at
// the next warning.
void DiGiText::setPrompter(Prompter* p) { prompter_ = p; }

QString DiGiText::backText() const { return lblBack_->text(); }
QString DiGiText::grossText() const { return lblGross_->text(); }

// A count of 0 is accepted and leaves just the point. A negative one is refused before anything
// changes. Fewer zeros can put the present reading out of range, hence the width check.
void DiGiText::setDIGICOUNT(qint16 n) {
    if (n < 0) throw PropertyError(err::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    digiCount_ = n;
    shown_ = false;  // the row of zeros is rebuilt without the sign
    lblBack_->setParts(QString(n, u'0') + u'.', fixedChar_);
    layoutParts();
    checkWidth();
    emit propertyChanged(QStringLiteral("DIGICOUNT"));
}

void DiGiText::setDiGiNumber(double v) {
    // Most readings repeat the one shown, tick after tick: nothing to format,
    // measure or draw, though hosts still hear of it as of any other show.
    if (shown_ && v == number_ && std::signbit(v) == std::signbit(number_)) {
        emit Resize();
        emit propertyChanged(QStringLiteral("DiGiNumber"));
        return;
    }
    number_ = v;
    showDigits(number_, fixedChar_);
    emit propertyChanged(QStringLiteral("DiGiNumber"));
}

QString DiGiText::FixedChar() const {
    // Only blanks are removed: a tab or line feed in the suffix stays.
    qsizetype from = 0, to = fixedChar_.size();
    while (from < to && fixedChar_[from] == u' ') ++from;
    while (to > from && fixedChar_[to - 1] == u' ') --to;
    return fixedChar_.mid(from, to - from);
}

void DiGiText::setFixedChar(const QString& s) {
    // The unit is set again on every tick that read anything.
    const bool same = s.isEmpty() ? fixedChar_.isEmpty()
                                  : fixedChar_.size() == s.size() + 1 && fixedChar_.front() == u' ' &&
                                        QStringView(fixedChar_).sliced(1) == s;
    if (shown_ && same) {
        emit Resize();
        emit propertyChanged(QStringLiteral("FixedChar"));
        return;
    }
    fixedChar_ = s.isEmpty() ? QString() : u' ' + s;
    showDigits(number_, fixedChar_);
    emit propertyChanged(QStringLiteral("FixedChar"));
}

QFont DiGiText::displayFont() const { return lblBack_->displayFont(); }

// Both labels share one font so that their digit columns coincide. The texts stay, but their sizes
// change, so the layout is redone.
void DiGiText::setDisplayFont(const QFont& f) {
    lblBack_->setDisplayFont(f);
    lblGross_->setDisplayFont(f);
    layoutParts();
    emit propertyChanged(QStringLiteral("Font"));
}

void DiGiText::setBackLedColor(OleColor c) {
    backLed_ = c;
    applyColors();
    emit propertyChanged(QStringLiteral("BackLedColor"));
}

void DiGiText::setLedColor(OleColor c) {
    led_ = c;
    applyColors();
    emit propertyChanged(QStringLiteral("LedColor"));
}

void DiGiText::setBackColor(OleColor c) {
    back_ = c;
    applyColors();
    emit propertyChanged(QStringLiteral("BackColor"));
}

void DiGiText::setBorderColor(OleColor c) {
    border_ = c;
    applyColors();
    emit propertyChanged(QStringLiteral("BorderColor"));
}

// Refuses in both modes and ignores the value; the mode decides only which error number the writer
// gets.
void DiGiText::setProgrammed_By(const QString&) {
    if (designMode_) throw PropertyError(err::SetNotPermitted, QStringLiteral("Set not permitted"));
    throw PropertyError(err::SetNotSupportedAtRunTime, QStringLiteral("Set not supported at run time"));
}

void DiGiText::applyColors() {
    lblBack_->setColors(toQColor(backLed_), toQColor(back_));
    lblGross_->setColors(toQColor(led_), toQColor(back_));
    fill(picture2_, back_);
    fill(picture1_, border_);
}

// For -125 with five digits and suffix " kg", the zeros read "00000.-" and the reading "125.-",
// both followed by " kg". Sharing sign and suffix keeps the right-hand ends aligned.
void DiGiText::showDigits(double v, QString s) {
    QString sign;
    if (v < 0) {
        // The sign goes after the point, so the digits keep their columns.
        sign = QStringLiteral("-");
        v = -v;
    }
    QString num = generalNumber(v);
    // Whole numbers get a point too, so their last digit falls on the last zero.
    if (!num.contains(u'.')) num += u'.';
    const bool backChanged = lblBack_->setParts(QString(digiCount_, u'0') + u'.' + sign, s);
    // Both results are stored first; joining the two calls with || would skip this one whenever
    // the zeros had changed.
    const bool changed = lblGross_->setParts(num + sign, s);
    // The layout follows from the texts alone: a reading that repeats, as
    // most do tick after tick, leaves it as it is. Hosts still hear of the
    // layout pass, as after any other.
    if (backChanged || changed) layoutParts();
    else emit Resize();
    if (changed) emit Change();
    shown_ = true;
    checkWidth();
}

void DiGiText::layoutParts() {
    // setFixedSize can trigger resizeEvent, which calls back into this method; the flag ends that
    // recursion.
    if (inLayout_) return;
    inLayout_ = true;
    const DisplayGeometry g = layoutDisplay(lblBack_->sizeHint(), lblGross_->sizeHint(), logicalDpiX());
    picture1_->setGeometry(g.picture1);
    picture2_->setGeometry(g.picture2);
    lblBack_->setGeometry(g.lblBack);
    lblGross_->setGeometry(g.lblGross);
    setFixedSize(g.control);
    inLayout_ = false;
    emit Resize();
}

void DiGiText::checkWidth() {
    // With the same suffix on both, 123456 is too wide for five zeros and 99999 is not. Fitting
    // again clears the flag, so the next excursion warns anew.
    if (lblGross_->sizeHint().width() <= lblBack_->sizeHint().width()) {
        outOfRange_ = false;
        return;
    }
    // Once per excursion: readings may arrive on every tick.
    if (outOfRange_) return;
    // Set before asking, so a reading that arrives while the message is open does not raise
    // another.
    outOfRange_ = true;
    if (!prompter_) {
        ownPrompter_ = std::make_unique<QtPrompter>(window());
        prompter_ = ownPrompter_.get();
    }
    prompter_->ask(kOutOfRange, Prompter::Buttons::Ok, Prompter::Icon::None, QString::fromLatin1(kAppTitle));
}

void DiGiText::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutParts();
}

QFont DiGiText::hostFont() const { return parentWidget() ? parentWidget()->font() : QApplication::font(); }

// The defaults given here have to agree with those in readProperties, or a value omitted as
// default would come back different.
void DiGiText::writeProperties(PropertyBag& bag) const {
    const QFont host = hostFont();
    bag.write(QStringLiteral("DIGICOUNT"), int(digiCount_), 5);
    bag.write(QStringLiteral("DiGiNumber"), number_, 0.0);
    // Written with its leading blank and read back as is, so no second blank is added on loading.
    bag.write(QStringLiteral("FixedChar"), fixedChar_, QString());
    bag.write(QStringLiteral("Font"), displayFont(), host);
    bag.write(QStringLiteral("LedColor"), led_, OleColor(65280));
    bag.write(QStringLiteral("BackLedColor"), backLed_);
    bag.write(QStringLiteral("BackColor"), back_, OleColor(0));
    bag.write(QStringLiteral("BorderColor"), border_, OleColor(128));
    bag.write(QStringLiteral("Programmed_By"), kCredit, kCredit);
}

void DiGiText::readProperties(const PropertyBag& bag) {
    const int n = bag.read(QStringLiteral("DIGICOUNT"), 5).toInt();
    // Checked as an int, before narrowing: 40000 would not fit qint16. The throw comes before any
    // member has changed.
    if (n < 0 || n > 32767) throw PropertyError(err::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    digiCount_ = qint16(n);
    shown_ = false;
    number_ = bag.read(QStringLiteral("DiGiNumber"), 0.0).toDouble();
    fixedChar_ = bag.read(QStringLiteral("FixedChar"), QString()).toString();
    lblBack_->setParts(QString(digiCount_, u'0') + u'.', QString());
    // May emit Change and Resize, but loading sends no propertyChanged.
    showDigits(number_, fixedChar_);
    const QFont f = qvariant_cast<QFont>(bag.read(QStringLiteral("Font"), hostFont()));
    lblBack_->setDisplayFont(f);
    lblGross_->setDisplayFont(f);
    backLed_ = bag.read(QStringLiteral("BackLedColor"), OleColor(745990)).toUInt();
    led_ = bag.read(QStringLiteral("LedColor"), OleColor(65280)).toUInt();
    back_ = bag.read(QStringLiteral("BackColor"), OleColor(0)).toUInt();
    border_ = bag.read(QStringLiteral("BorderColor"), OleColor(128)).toUInt();
    bag.read(QStringLiteral("Programmed_By"), kCredit);  // the credit is fixed
    applyColors();
    layoutParts();
}

}  // namespace wb::scale
