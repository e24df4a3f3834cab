/*
 * Gives the program its layout direction, font and colours. applyApplicationLook() sets them for
 * the whole application and needs a constructed QApplication, since it queries the installed
 * fonts; applySkin() sets only the direction of one window and ignores null.
 */
#include "common/skin.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace wb {

namespace {
const char* kStyleSheet = R"(
QMainWindow, QDialog { background: #eef2f6; }
QMenuBar { background: #24405e; color: white; }
QMenuBar::item:selected { background: #3b6595; }
QMenu { background: white; border: 1px solid #8aa2bd; }
QMenu::item:selected { background: #cfe0f3; color: black; }
QMenu::item:disabled { color: #9aa5b1; }
QPushButton { background: #2f5d8c; color: white; border: 1px solid #1f3f60; border-radius: 4px; padding: 5px 16px; }
QPushButton:hover { background: #3a70a8; }
QPushButton:pressed { background: #1f3f60; }
QPushButton:disabled { background: #9aa5b1; }
QLineEdit, QComboBox, QDateEdit, QTimeEdit, QDateTimeEdit { background: white; border: 1px solid #8aa2bd; border-radius: 3px; padding: 3px; }
QLineEdit:focus, QComboBox:focus { border: 1px solid #2f5d8c; }
QStatusBar { background: #dde5ee; }
QMdiArea { background: #dfe6ee; }
)";
}  // namespace

void applyApplicationLook(QApplication& app) {
    app.setLayoutDirection(Qt::RightToLeft);
    const QStringList families = QFontDatabase::families();
    // The first installed family in this order wins; with none of them present the application
    // keeps its default font.
    for (const char* f : {"Noto Naskh Arabic", "Noto Sans Arabic", "Amiri", "DejaVu Sans"}) {
        if (families.contains(QString::fromLatin1(f))) {
            QFont font(QString::fromLatin1(f));
            font.setPointSize(11);
            app.setFont(font);
            break;
        }
    }
    // fromLatin1() reads each byte as one character, so the stylesheet must stay within Latin-1;
    // Arabic text in it would come out garbled.
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
}

void applySkin(QWidget* w) {
    if (w) w->setLayoutDirection(Qt::RightToLeft);
}

}  // namespace wb
