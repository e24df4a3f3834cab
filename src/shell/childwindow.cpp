/*
 * Gives child windows a common look, places their content frame and closes them through their MDI
 * frame where there is one.
 */
#include "shell/childwindow.h"

#include <QMdiSubWindow>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace wb {

void prepareChildWindow(QWidget* w, const QString& objectName, const QString& title) {
    w->setObjectName(objectName);
    w->setWindowTitle(title);
    w->setLayoutDirection(Qt::RightToLeft);
    w->setWindowState(Qt::WindowMaximized);
    w->setMouseTracking(true);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
}

void centreFrame(QWidget* host, QWidget* frame) {
    // The minimum size hint is applied last and wins over a smaller host.
    frame->resize(frame->sizeHint().boundedTo(host->size()).expandedTo(frame->minimumSizeHint()));
    // A host 800 high and a frame 500 high give y = 100; a frame taller than the host starts at 0.
    frame->move(host->width() / 2 - frame->width() / 2, qMax(0, (host->height() - frame->height()) / 3));
}

bool closeChild(QWidget* w) {
    // The MDI frame forwards the close to the form, which may ask first.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w;
    return frame->close();
}

}  // namespace wb
