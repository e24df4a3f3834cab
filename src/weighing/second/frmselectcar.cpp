/*
 * Lets the operator choose a car that has a pending first weighing, or cancel that weighing. The
 * dialog itself holds only widgets and the chosen number; the list, the check of a choice, the
 * deletion and the right to delete all come from the PendingVehicles service. The constructor
 * leaves the list empty, so load() has to run before the dialog is shown. It then runs modally
 * through exec(), or modeless through openOver().
 */
#include "weighing/second/frmselectcar.h"

#include "common/failure.h"
#include "common/skin.h"
#include "shell/accessible.h"
#include "weighing/shared/weighingform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace wb {

FrmSelectCar::FrmSelectCar(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), ctx_(context), service_(context.db, context.session, context.prompter) {
    setObjectName(QStringLiteral("FrmSelectCar"));
    setWindowTitle(QStringLiteral("FrmSelectCar"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setLayoutDirection(Qt::RightToLeft);
    // Before the list exists: an interface made for it is kept for good.
    installAccessibleControls();
    Label1 = new QLabel(QStringLiteral("اختر رقم السيارة"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    CmbCar_No = new QComboBox(this);
    CmbCar_No->setObjectName(QStringLiteral("CmbCar_No"));
    CmbCar_No->setEditable(true);
    // Typed text is only a search value. Pressing Enter in the box must not add it to the list of
    // pending cars.
    CmbCar_No->setInsertPolicy(QComboBox::NoInsert);
    CmbCar_No->setMinimumWidth(220);
    tieLabel(Label1, CmbCar_No);
    Command1 = new QPushButton(QStringLiteral("موافق"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("الغاء الامر"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("حذف"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setToolTip(QStringLiteral("إلغاء الوزنة الاولى لهذه السيارة"));
    // In a dialog, a focused auto-default button takes the Enter key. With that off, Enter goes to
    // Command1 and cannot trigger the deletion by accident.
    for (QPushButton* b : {Command1, Command2, Command3}) b->setAutoDefault(false);
    Command1->setDefault(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 16);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(CmbCar_No, 1);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    lay->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { ok(); }); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { remove(); }); });
}

FrmSelectCar* FrmSelectCar::openOver(const ScreenContext& context, QWidget* parent,
                                     std::function<void(const QString&)> chosen) {
    // A window that is closed but not yet deleted is still among the children, so hidden ones are
    // passed over. An open picker keeps the callback it was created with, and the one passed now
    // is dropped.
    for (FrmSelectCar* open : parent->findChildren<FrmSelectCar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!open->isVisible()) continue;
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* picker = new FrmSelectCar(context, parent);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::NonModal);
    picker->load();
    // The picker is the context object, so the connection ends with it. Cancelling emits rejected
    // instead, and chosen does not run.
    connect(picker, &QDialog::accepted, picker, [picker, chosen = std::move(chosen)] { chosen(picker->chosenCar()); });
    picker->show();
    return picker;
}

void FrmSelectCar::load() {
    applySkin(this);
    CmbCar_No->clear();
    CmbCar_No->addItems(service_.carNumbers());
    // Filling an empty combo box selects its first entry. Clearing both index and text makes the
    // operator name a car before confirming or deleting.
    CmbCar_No->setCurrentIndex(-1);
    CmbCar_No->setEditText(QString());
    Command3->setEnabled(service_.canDelete());
    adjustSize();
}

void FrmSelectCar::ok() {
    const QString car = CmbCar_No->currentText();
    if (!service_.pick(car)) return;
    // Set before accept(), because handlers of accepted read chosenCar() while accept() is still
    // running.
    chosen_ = car;
    accept();
}

void FrmSelectCar::remove() {
    // Reloads only after a deletion that took place; otherwise the operator's text stays in the
    // box.
    if (service_.remove(CmbCar_No->currentText())) load();
}

}  // namespace wb
