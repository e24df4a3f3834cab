/*
 * Builds a right-to-left dialog that sets one deck output by hand and passes the choice to
 * DeckController::override. The constructor lists the outputs the deck drives and connects the
 * controls; showChoice words the two radio buttons for the selected output, and apply sends the
 * selection with its reason. A refusal keeps the dialog open for another try, while success emits
 * applied and then closes it.
 */
#include "devices/deckoverride.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/failure.h"
#include "common/prompter.h"

namespace wb::devices {

namespace {
// Decided by exclusion: whatever is not one of the two barriers counts as a light, so a further
// output would get the lit/out wording unless it is named here.
bool isLight(DeckController::Output o) {
    return o != DeckController::Output::EntryBarrier && o != DeckController::Output::ExitBarrier;
}
}  // namespace

DlgDeckOverride::DlgDeckOverride(DeckController& deck, Database& db, const AppSession& session, Prompter& prompter,
                                 QWidget* parent)
    : QDialog(parent), deck_(deck), db_(db), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("DlgDeckOverride"));
    setWindowTitle(QStringLiteral("تجاوز الإشارات"));
    setLayoutDirection(Qt::RightToLeft);

    auto* form = new QFormLayout;
    CboOutput = new QComboBox(this);
    CboOutput->setObjectName(QStringLiteral("CboOutput"));
    CboOutput->setAccessibleName(QStringLiteral("الإشارة أو الحاجز"));
    using O = DeckController::Output;
    // The output travels as item data because skipped outputs shift the rows: with EntryGreen and
    // ExitGreen driven but EntryRed not, ExitGreen sits at row 1.
    for (O o : {O::EntryGreen, O::EntryRed, O::ExitGreen, O::ExitRed, O::EntryBarrier, O::ExitBarrier})
        if (deck.drives(o)) CboOutput->addItem(DeckController::outputText(o), int(o));
    LblOutput = new QLabel(QStringLiteral("ال&إشارة أو الحاجز"), this);
    LblOutput->setObjectName(QStringLiteral("LblOutput"));
    LblOutput->setBuddy(CboOutput);
    form->addRow(LblOutput, CboOutput);

    // Radio buttons under one parent exclude each other, so a widget of their own makes them a
    // pair without a button group.
    auto* onOff = new QWidget(this);
    auto* row = new QHBoxLayout(onOff);
    row->setContentsMargins(0, 0, 0, 0);
    OptOn = new QRadioButton(onOff);
    OptOn->setObjectName(QStringLiteral("OptOn"));
    OptOff = new QRadioButton(onOff);
    OptOff->setObjectName(QStringLiteral("OptOff"));
    OptOn->setChecked(true);
    row->addWidget(OptOn);
    row->addWidget(OptOff);
    row->addStretch(1);
    form->addRow(QString(), onOff);

    TxtReason = new QLineEdit(this);
    TxtReason->setObjectName(QStringLiteral("TxtReason"));
    TxtReason->setAccessibleName(QStringLiteral("السبب"));
    TxtReason->setMaxLength(200);
    LblReason = new QLabel(QStringLiteral("ال&سبب"), this);
    LblReason->setObjectName(QStringLiteral("LblReason"));
    LblReason->setBuddy(TxtReason);
    form->addRow(LblReason, TxtReason);

    BtnApply = new QPushButton(QStringLiteral("تنفيذ"), this);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    BtnApply->setAccessibleName(BtnApply->text());
    BtnApply->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("إلغاء"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAccessibleName(BtnCancel->text());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnApply);
    buttons->addWidget(BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(CboOutput, &QComboBox::currentIndexChanged, this, &DlgDeckOverride::showChoice);
    connect(BtnApply, &QPushButton::clicked, this, &DlgDeckOverride::apply);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The items were added before the signal was connected, so the buttons get their first texts
    // from this call.
    showChoice();
}

// A light is lit or put out, a barrier opened or closed.
void DlgDeckOverride::showChoice() {
    // An empty list has no current data and toInt() would give 0, which could pass for an output,
    // so the count is tested first.
    const bool light = CboOutput->count() == 0 || isLight(DeckController::Output(CboOutput->currentData().toInt()));
    OptOn->setText(light ? QStringLiteral("مضاء") : QStringLiteral("مفتوح"));
    OptOff->setText(light ? QStringLiteral("مطفأ") : QStringLiteral("مغلق"));
    OptOn->setAccessibleName(OptOn->text());
    OptOff->setAccessibleName(OptOff->text());
}

void DlgDeckOverride::apply() {
    // With no output to set, the button acts as cancel and nothing is sent.
    if (CboOutput->count() == 0) return reject();
    const auto output = DeckController::Output(CboOutput->currentData().toInt());
    const bool on = OptOn->isChecked();
    QString why;
    bool taken = false;
    // The lambda hands its result back through taken and why. A false from guarded leaves the
    // dialog open with its entries and announces nothing.
    if (!guarded(prompter_, [&] { taken = deck_.override(db_, session_, output, on, TxtReason->text(), &why); })) return;
    if (!taken) {
        prompter_.ask(why, Prompter::Buttons::Ok, Prompter::Icon::None, QString());
        TxtReason->setFocus();
        return;
    }
    const QString what = QStringLiteral("%1: %2").arg(DeckController::outputText(output), (on ? OptOn : OptOff)->text());
    emit applied(deck_.linked() ? QStringLiteral("تم التجاوز يدويا، %1").arg(what)
                                : QStringLiteral("لا اتصال بوحدة الإشارات الآن، سيرسل التجاوز (%1) عند عودة الاتصال").arg(what));
    accept();
}

}  // namespace wb::devices
