/*
 * Shows the program's identity as a list of text lines and copies them to the clipboard. The
 * constructor only builds the widgets: the list stays empty until load() is called, which collects
 * the figures from the session and the database. copyAll() works from the list, so it copies
 * exactly what is shown.
 */
#include "shell/frmidentity.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "shell/identity.h"
#include "shell/namedbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace wb {

FrmIdentity::FrmIdentity(const ScreenContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("FrmIdentity"));
    setWindowTitle(QStringLiteral("هوية البرنامج"));
    setLayoutDirection(Qt::RightToLeft);
    resize(820, 560);

    lblIdentity = new QLabel(QStringLiteral("ما يعرف به هذا البرنامج وقاعدة بياناته"), this);
    lblIdentity->setObjectName(QStringLiteral("lblIdentity"));
    lstIdentity = new QListWidget(this);
    lstIdentity->setObjectName(QStringLiteral("lstIdentity"));
    lstIdentity->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstIdentity->setSelectionMode(QAbstractItemView::SingleSelection);
    lstIdentity->setWordWrap(true);
    lstIdentity->setAccessibleName(lblIdentity->text());
    // Ties the caption to the list, as the accessible name does for screen readers.
    lblIdentity->setBuddy(lstIdentity);

    cmdCopy = namedButton(this, "cmdCopy", QStringLiteral("نسخ"));
    cmdClose = namedButton(this, "cmdClose", QStringLiteral("إغلاق"));
    cmdClose->setDefault(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdCopy);
    bar->addStretch();
    bar->addWidget(cmdClose);
    auto* all = new QVBoxLayout(this);
    all->addWidget(lblIdentity);
    all->addWidget(lstIdentity, 1);
    all->addLayout(bar);

    connect(cmdCopy, &QPushButton::clicked, this, &FrmIdentity::copyAll);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmIdentity::load() {
    // Cleared outside the guarded part: if collecting fails, the page is empty rather than showing
    // old figures.
    lstIdentity->clear();
    guarded(context_.prompter, [this] {
        // Collected completely before a line is added, so an exception here leaves no partial
        // list.
        const ProgramIdentity id =
            ProgramIdentity::collect(context_.session.AppDir, context_.session.ConStr, &context_.db);
        lstIdentity->addItems(id.lines());
    });
}

// Joins the lines with a line feed between them and none at the end. An empty list puts an empty
// text on the clipboard.
void FrmIdentity::copyAll() {
    QStringList lines;
    for (int i = 0; i < lstIdentity->count(); ++i) lines << lstIdentity->item(i)->text();
    QApplication::clipboard()->setText(lines.join(u'\n'));
}

}  // namespace wb
