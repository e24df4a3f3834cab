/*
 * Lets the operator read and change two name lines, held in two text boxes over the CompanyNames
 * service. The constructor only builds and connects the widgets; load() must follow it to apply
 * the skin, fill the boxes and fix the size. ok() hands both texts to the service and closes the
 * dialog only when the store went through.
 */
#include "admin/frmsetting.h"

#include "common/failure.h"
#include "common/skin.h"
#include "shell/screencontext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wb {

FrmSetting::FrmSetting(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), prompter_(context.prompter), names_(context.db, context.session) {
    setObjectName(QStringLiteral("FrmSetting"));
    setWindowTitle(QStringLiteral("اعدادات"));
    // No close box: the dialog ends through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setLayoutDirection(Qt::RightToLeft);

    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setLayoutDirection(Qt::RightToLeft);
        // AlignAbsolute keeps the text at the right edge: in a right-to-left layout Qt would
        // otherwise mirror AlignRight to the left.
        e->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        e->setMinimumWidth(320);
        return e;
    };
    Text1 = edit("Text1");
    Text2 = edit("Text2");
    Command1 = new QPushButton(QStringLiteral("موافق"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("الغاء"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Push buttons in a QDialog are auto-default, so without this Enter in a text box would press
    // one of them.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    auto* grid = new QGridLayout;
    auto* l1 = new QLabel(QStringLiteral("اسم الشركة"), this);
    l1->setObjectName(QStringLiteral("Label1"));
    auto* l2 = new QLabel(QStringLiteral("اسم الادارة"), this);
    l2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(l1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(Text2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(12);
    lay->addLayout(grid);
    lay->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &FrmSetting::ok);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmSetting::load() {
    applySkin(this);
    // A failed read leaves the boxes as they were, and the dialog still gets its size below.
    guarded(prompter_, [this] {
        const CompanyNames::Names n = names_.load();
        Text1->setText(n.name);
        Text2->setText(n.name2);
    });
    // Sized after the skin, so that whatever it changes in the size hint is counted.
    adjustSize();
    setFixedSize(sizeHint());
}

void FrmSetting::ok() {
    // A refused write keeps the dialog open with the typed names.
    if (guarded(prompter_, [this] { names_.store({Text1->text(), Text2->text()}); })) accept();
}

}  // namespace wb
