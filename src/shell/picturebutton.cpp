/*
 * Turns a label into a button. A left press arms it, and the release emits clicked() only if it
 * was armed and the pointer is still inside. Entering or moving shows the hover picture; nothing
 * here reacts to leaving, so the owner must call showNormal().
 */
#include "shell/picturebutton.h"

#include "shell/accessible.h"

#include <QMouseEvent>

namespace wb {

PictureButton::PictureButton(const QPixmap& normal, QWidget* parent) : QLabel(parent), normal_(normal) {
    setPixmap(normal_);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(2);
    setMouseTracking(true);
    installAccessibleControls();
}

void PictureButton::click() {
    if (isEnabled()) emit clicked();
}

void PictureButton::showNormal() {
    if (!showingHover_) return;
    showingHover_ = false;
    setPixmap(normal_);
}

// Without a hover picture the flag stays false, so showNormal() has nothing to undo.
void PictureButton::showHover() {
    if (hover_.isNull() || showingHover_) return;
    showingHover_ = true;
    setPixmap(hover_);
}

void PictureButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    down_ = true;
    if (pressedBorder_) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
    }
}

void PictureButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !down_) return;
    // Cleared before the signal, so a slot already sees the button released.
    down_ = false;
    if (pressedBorder_) setFrameShape(QFrame::NoFrame);
    if (rect().contains(e->position().toPoint())) emit clicked();
}

void PictureButton::mouseMoveEvent(QMouseEvent* e) {
    showHover();
    // Kept here: the owner treats moves that reach it as "elsewhere".
    e->accept();
}

void PictureButton::enterEvent(QEnterEvent* e) {
    showHover();
    QLabel::enterEvent(e);
}

}  // namespace wb
