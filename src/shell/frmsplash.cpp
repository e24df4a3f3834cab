/*
 * Shows a fixed-size splash dialog with product, version and credit lines taken from the session,
 * then reports how the user left it. Clicks and keys meet in handOver(), which emits proceed() at
 * most once, while the "X" label emits closeRequested(). The dialog does not close itself; whoever
 * receives the signals has to act.
 */
#include "shell/frmsplash.h"

#include "common/appsession.h"
#include "common/bidi.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "common/twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace wb {

namespace {
// A label that reports clicks (the close "X").
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    // Accepting the press stops it here. If it went on to the parent, frmSplash::mousePressEvent()
    // would also hand over, and one click on "X" would both end and continue the run.
    void mousePressEvent(QMouseEvent* e) override {
        if (onClick) onClick();
        e->accept();
    }
};

// The parent owns the label. Plain text labels ignore mouse presses, so a click on one still
// reaches the dialog and counts as a click to continue.
QLabel* label(QWidget* parent, const char* name, const QString& text, int pt, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setPointSize(pt);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}
}  // namespace

QString frmSplash::versionText() {
    return QStringLiteral("Version 2013 %1.%2.%3").arg(WB_VERSION_MAJOR).arg(WB_VERSION_MINOR).arg(WB_VERSION_PATCH);
}

frmSplash::frmSplash(const AppSession& s, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSplash"));
    // Fixed, without control box, off the task bar.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    applySkin(this);
    // A twip is 1/1440 inch, so at 96 dpi 7470 by 5145 twips come to 498 by 343 pixels.
    setFixedSize(twipsToPixels(7470, this), twipsToPixels(5145, this));

    auto* close = new ClickLabel(QStringLiteral("X"), this);
    close->setObjectName(QStringLiteral("lblClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setAlignment(Qt::AlignCenter);
    close->setFixedSize(26, 26);
    close->setStyleSheet(QStringLiteral("QLabel { color: #24405e; font-weight: bold; font-size: 13pt; }"
                                        "QLabel:hover { color: white; background: #b03030; }"));
    close->onClick = [this] { emit closeRequested(); };

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 12, 24, 18);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(close);
    lay->addLayout(top);
    lay->addWidget(label(this, "lblProductName", QString::fromLatin1(kAppTitle), 26, true));
    lay->addWidget(label(this, "lblProductArabic", QStringLiteral("نظام إدارة الميزان"), 18, true));
    lay->addWidget(label(this, "lblVersion", versionText(), 11));
    lay->addStretch(1);
    lay->addWidget(label(this, "lblCompany", s.CreditFirm, 13, true));
    lay->addWidget(label(this, "lblPhone", isolateNumbers(s.CreditPhones), 11));
    lay->addWidget(label(this, "lblAuthor", s.AuthorLine, 10));
    lay->addWidget(label(this, "lblHint", QStringLiteral("اضغط أى مفتاح أو انقر للمتابعة"), 10));

    // Centring uses rect(), so the fixed size must be set before this. Without a screen the
    // position is left to the window system.
    if (QScreen* sc = QGuiApplication::primaryScreen()) {
        const QRect g = sc->availableGeometry();
        move(g.center() - rect().center());
    }
    setFocusPolicy(Qt::StrongFocus);
}

// A key press followed by a click, or a key held down, would otherwise emit proceed() several
// times.
void frmSplash::handOver() {
    if (handedOver_) return;
    handedOver_ = true;
    emit proceed();
}

void frmSplash::mousePressEvent(QMouseEvent* e) {
    e->accept();
    handOver();
}

void frmSplash::keyPressEvent(QKeyEvent* e) {
    e->accept();
    handOver();
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomLeft());
    g.setColorAt(0, QColor(0xf4, 0xf7, 0xfa));
    g.setColorAt(1, QColor(0xc9, 0xd8, 0xe8));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(0x24, 0x40, 0x5e), 3));
    // The pen is 3 pixels wide and centred on the line, so the rectangle is drawn in from the
    // edge. At a width of 498 the left line at x = 1 covers 0 to 2 and the right one at 496 covers
    // 495 to 497, with nothing cut off.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

}  // namespace wb
