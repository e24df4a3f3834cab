/*
 * Lays out the start screen's credit line and picture tiles, and turns a click on a tile into
 * tileClicked() with the tile's name. The constructor builds each tile through addTile(), and
 * placeFrame() positions the result by hand on every resize and show. Mouse moves outside the exit
 * tile, caught by the event filter and mouseMoveEvent(), put that tile's normal picture back.
 */
#include "shell/frmstart.h"

#include "common/appsession.h"
#include "common/bidi.h"
#include "shell/picturebutton.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// Resources of a static library are registered by hand, outside any namespace.
static void initShellResources() { Q_INIT_RESOURCE(shell); }

namespace wb {

namespace {
QPixmap icon(const QString& name, int size) {
    return QIcon(QStringLiteral(":/shell/icons/%1.svg").arg(name)).pixmap(size, size);
}
}  // namespace

FrmStart::FrmStart(const AppSession& s, QWidget* parent) : QWidget(parent) {
    // Must run before the first icon() call, because the tile pictures are read from these
    // resources.
    initShellResources();
    setObjectName(QStringLiteral("FrmStart"));
    setLayoutDirection(Qt::RightToLeft);
    // Without tracking, a widget gets move events only while a button is held. Tracking is set per
    // widget, so the frame, boxes and captions each turn it on as well.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xe9, 0xef, 0xf5));
    setPalette(pal);

    lblcom = new QLabel(isolateNumbers(s.CreditLine), this);
    lblcom->setObjectName(QStringLiteral("lblcom"));
    lblcom->setAlignment(Qt::AlignCenter);
    QFont f = lblcom->font();
    f.setPointSize(13);
    f.setBold(true);
    lblcom->setFont(f);
    lblcom->setStyleSheet(QStringLiteral("color: #24405e;"));
    lblcom->setMouseTracking(true);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    auto* col = new QVBoxLayout(Frame1);
    col->setSpacing(28);
    auto* large = new QHBoxLayout;
    large->setSpacing(60);
    auto* small = new QHBoxLayout;
    small->setSpacing(48);
    col->addLayout(large);
    col->addLayout(small);

    // In right-to-left layouts the first widget added stands on the right.
    auto addTo = [this](QHBoxLayout* row, const char* name, const char* iconName, const char* caption, int size,
                        bool border) {
        // The box gets its layout before addTile() is called, since addTile() casts box->layout()
        // to a QVBoxLayout and adds to it.
        auto* box = new QWidget(Frame1);
        box->setMouseTracking(true);
        box->installEventFilter(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        PictureButton* b = addTile(name, QString::fromLatin1(iconName), QString::fromUtf8(caption), size, border, box);
        row->addWidget(box);
        return b;
    };
    addTo(large, "Image1", "first", "وزنة اولى", 150, true);
    addTo(large, "Image2", "second", "وزنة ثانية", 150, true);
    small->addStretch(1);
    addTo(small, "Image4", "review", "مراجعة بيانات", 84, false);
    addTo(small, "Image6", "reports", "تقارير", 84, false);
    // Only the exit tile is kept in a member, as its picture has to be reset from outside the
    // tile.
    Image7 = addTo(small, "Image7", "exit", "خروج", 84, false);
    Image7->setHoverPixmap(icon(QStringLiteral("exit_hover"), 84));
    small->addStretch(1);
    // Frame1 stands in no layout, so nothing else would size it to its tiles, and placeFrame()
    // computes with its width and height.
    Frame1->adjustSize();
}

PictureButton* FrmStart::addTile(const char* name, const QString& iconName, const QString& caption, int size,
                                 bool pressedBorder, QWidget* box) {
    auto* b = new PictureButton(icon(iconName, size), box);
    b->setObjectName(QString::fromLatin1(name));
    b->setPressedBorder(pressedBorder);
    // Leaves 6 pixels around the picture on each side: 150 becomes 162 and 84 becomes 96.
    b->setFixedSize(size + 12, size + 12);
    b->setAccessibleName(caption);
    auto* cap = new QLabel(caption, box);
    cap->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    cap->setBuddy(b);
    cap->setAlignment(Qt::AlignCenter);
    QFont f = cap->font();
    // The threshold separates the two tile sizes in use: 150 gets 16 points, 84 gets 12.
    f.setPointSize(size > 100 ? 16 : 12);
    f.setBold(true);
    cap->setFont(f);
    cap->setMouseTracking(true);
    cap->installEventFilter(this);
    auto* v = static_cast<QVBoxLayout*>(box->layout());
    v->addWidget(b, 0, Qt::AlignHCenter);
    v->addWidget(cap, 0, Qt::AlignHCenter);
    const QString n = QString::fromLatin1(name);
    connect(b, &PictureButton::clicked, this, [this, n] { emit tileClicked(n); });
    return b;
}

// The credit line is placed first because the frame may not rise above 30 pixels below it. With a
// frame height of 400 and the line's bottom at 60, a window 800 high gives max(90, 200) = 200,
// while one 500 high gives max(90, 50) = 90.
void FrmStart::placeFrame() {
    lblcom->setGeometry(0, 24, width(), lblcom->sizeHint().height() + 8);
    const int top = qMax(lblcom->geometry().bottom() + 30, (height() - Frame1->height()) / 2);
    // The frame's left edge: half the window width minus half the frame width.
    Frame1->move(width() / 2 - Frame1->width() / 2, top);
}

void FrmStart::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeFrame();
}

void FrmStart::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    placeFrame();
}

// Only observes: the base call lets the event go on to its widget. Image7 is set by the time the
// constructor ends, before the event loop can deliver a move.
bool FrmStart::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseMove && watched != Image7) Image7->showNormal();
    return QWidget::eventFilter(watched, e);
}

void FrmStart::mouseMoveEvent(QMouseEvent* e) {
    Image7->showNormal();
    QWidget::mouseMoveEvent(e);
}

}  // namespace wb
