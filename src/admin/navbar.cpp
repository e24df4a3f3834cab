/*
 * Lays out a right-to-left row of buttons around a position caption and forwards their clicks as
 * signals. It keeps no row or count of its own: the owner answers a signal by moving through its
 * data, then calls setPosition to bring buttons and caption back in step.
 */
#include "admin/navbar.h"

#include "common/bidi.h"
#include "shell/namedbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace wb {

namespace {
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = namedButton(parent, name, text);
    // Tab reaches the button, but a mouse click does not move the keyboard focus to it, so a field
    // being edited keeps the focus while the click is handled.
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("padding: 4px 8px;"));  // six buttons fit a small dialog
    return b;
}
}  // namespace

NavBar::NavBar(bool withEditing, QWidget* parent) : QWidget(parent) {
    setLayoutDirection(Qt::RightToLeft);
    First = button(this, "First", QStringLiteral("الاول"));
    Previous = button(this, "Previous", QStringLiteral("السابق"));
    Next = button(this, "Next", QStringLiteral("التالى"));
    Last = button(this, "Last", QStringLiteral("الاخير"));
    Caption = new QLabel(this);
    Caption->setObjectName(QStringLiteral("Caption"));
    Caption->setAlignment(Qt::AlignCenter);
    Caption->setMinimumWidth(70);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    lay->addWidget(First);
    lay->addWidget(Previous);
    lay->addWidget(Caption, 1);
    lay->addWidget(Next);
    lay->addWidget(Last);
    connect(First, &QPushButton::clicked, this, &NavBar::firstClicked);
    connect(Previous, &QPushButton::clicked, this, &NavBar::previousClicked);
    connect(Next, &QPushButton::clicked, this, &NavBar::nextClicked);
    connect(Last, &QPushButton::clicked, this, &NavBar::lastClicked);
    if (withEditing) {
        Add = button(this, "Add", QStringLiteral("اضافة"));
        Remove = button(this, "Remove", QStringLiteral("حذف"));
        lay->addSpacing(12);
        lay->addWidget(Add);
        lay->addWidget(Remove);
        connect(Add, &QPushButton::clicked, this, &NavBar::addClicked);
        connect(Remove, &QPushButton::clicked, this, &NavBar::removeClicked);
    }
    // Comes after Remove is created, so that button too starts disabled until the owner gives a
    // position.
    setPosition(-1, 0);
}

// Row 2 of 5 shows "3 / 5" with both directions enabled. Row -1, or a row at or past count, shows
// "0 / 5" and disables moving and Remove; Add is left enabled.
void NavBar::setPosition(int row, int count) {
    const bool on = row >= 0 && row < count;
    First->setEnabled(on && row > 0);
    Previous->setEnabled(on && row > 0);
    Next->setEnabled(on && row < count - 1);
    Last->setEnabled(on && row < count - 1);
    if (Remove) Remove->setEnabled(on);
    Caption->setText(on ? ltrIsolate(QStringLiteral("%1 / %2").arg(row + 1).arg(count)) : ltrIsolate(QStringLiteral("0 / %1").arg(count)));
}

}  // namespace wb
