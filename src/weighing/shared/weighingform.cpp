/*
 * Builds the widgets common to both weighing screens and moves settings into the scale control and
 * weights out of it. buildScaleFrame creates the control, ReSetSSetting configures it from the
 * session and opens its port, and captureWeight copies its displayed number into the box of the
 * checked part once the gate calls back. The builders hand back structs of plain pointers; Qt's
 * parent tree owns the widgets, so such a struct is valid only while its frame lives. A visible
 * cover from coveredPicker marks a part as not yet weighed: captureWeight and Showdate hide
 * covers, hidedate puts them back.
 */
#include "weighing/shared/weighingform.h"

#include "common/appsession.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "scale/errors.h"
#include "scale/mycomm.h"
#include "scale/serialline.h"
#include "shell/accessible.h"
#include "shell/picturebutton.h"
#include "weighing/shared/stablecapture.h"
#include "weighing/shared/weighingdata.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimeEdit>

// Stays outside namespace wb: Q_INIT_RESOURCE declares the generated init function where it is
// used, and inside a namespace that declaration would name a different function and fail to link.
static void initWeighingResources() {
    Q_INIT_RESOURCE(weighing);
    Q_INIT_RESOURCE(shell);
}

namespace wb {

namespace {
// The text is read first because clear() wipes the edit text too. Adding items to an empty box
// then selects row 0, so both branches have to overwrite what it shows. With keepText the index
// stays on row 0 while the text may be something else, even a name not in the list, so the text is
// what counts afterwards and not the index.
void refill(QComboBox* box, const QStringList& values, bool keepText) {
    const QString text = box->currentText();
    box->clear();
    box->addItems(values);
    if (keepText) {
        box->setEditText(text);
    } else {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
}
}  // namespace

void FillComboBox(Database& db, const ChoiceBoxes& boxes, KeepText keep) {
    const ChoiceLists lists = readChoiceLists(db);
    const bool all = keep == KeepText::EveryList;
    refill(boxes.customer, lists.customers, all);
    refill(boxes.driver, lists.drivers, all);
    refill(boxes.carType, lists.carTypes, all);
    refill(boxes.cargo, lists.cargo, all);
    refill(boxes.city, lists.cities, all);
    // Kept in both modes: buildDetailsFrame hides this list, so an operator could not pick the
    // value again after a refill.
    refill(boxes.container, lists.containers, true);
}

// The first refused setting throws and ends the sequence: fields written before it stay applied,
// later ones keep their old values, and the port stays closed because opening it is the last step.
void ReSetSSetting(scale::MyComm& comm, const AppSession& s, Prompter& prompter, ScaleSteps steps) {
    try {
        if (comm.OpenPort()) comm.setOpenPort(false);
        // The [ports] map lives in the settings.ini the run started from.
        if (comm.line()->portMapFile().isEmpty() && !s.AppDir.isEmpty())
            comm.setPortMapFile(settingsIniPath(s.AppDir));
        comm.setCommPort(s.ScalePort);
        comm.setWeightUnit(s.ScaleUnit);
        // Only the first error is shown, so the order decides which one the operator reads. If
        // both the before text and the settings string were refused, the first weighing would
        // report the text and the second the settings string.
        if (steps == ScaleSteps::FirstWeighing) {
            comm.setBeforWeight(s.ScaleBeforeText);
            comm.setAfterWeight(s.ScaleAfterText);
            comm.setSettings(s.ScaleSettings);
            comm.setDigiLen(s.ScaleDigits);
        } else {
            comm.setSettings(s.ScaleSettings);
            comm.setDigiLen(s.ScaleDigits);
            comm.setBeforWeight(s.ScaleBeforeText);
            comm.setAfterWeight(s.ScaleAfterText);
        }
        comm.setWaitBuffer(s.ScaleWaitBuffer);
        comm.setDecimalDigit(s.ScaleDecimalDigit);
        comm.setCheckSum(s.ScaleCheckSum);
        comm.setJoinFrames(s.ScaleJoinFrames);
        // The session value is multiplied by 1000 for a setter that takes milliseconds: 3 becomes
        // 3000.
        comm.setStableHoldMs(int(s.ScaleStableHold) * 1000);
        comm.setShowStability(s.ScaleStableOnly);
        // Comes last so that reading starts with the complete configuration and not with a mix of
        // old and new fields.
        comm.setOpenPort(true);
    } catch (const scale::PropertyError& e) {
        prompter.ask(e.description(), Prompter::Buttons::Ok, Prompter::Icon::None, QString());
    }
}

namespace {
// Covers 0 and 1 belong to the truck, 2 and 3 to the trailer. Date and time sit in opposite order
// in the two pairs, which does not matter here because a pair is hidden together.
void uncover(const DateCovers& c, VehiclePart part) {
    if (part == VehiclePart::Truck) {
        c.text1[0]->hide();
        c.text1[1]->hide();
    } else {
        c.text1[2]->hide();
        c.text1[3]->hide();
    }
}
}  // namespace

// Only hides covers. A part uncovered earlier stays uncovered when the other one is chosen, until
// hidedate runs.
void Showdate(const DateCovers& c) {
    if (c.truckOption->isChecked()) uncover(c, VehiclePart::Truck);
    if (c.trailerOption->isChecked()) uncover(c, VehiclePart::Trailer);
}

void hidedate(const DateCovers& c) {
    for (QLineEdit* cover : c.text1) cover->show();
}

// The caption is copied once, so the label needs its final text before this call; a later setText
// on it does not reach the accessible name.
void tieLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    // An editable list's own text box is where the focus goes.
    if (auto* list = qobject_cast<QComboBox*>(field); list && list->lineEdit())
        list->lineEdit()->setAccessibleName(label->text());
}

// Picker and cover share grid cell (0,0), so the cover follows the picker's size through any
// relayout. The caller gets the cell to place in its own layout, and the cover through the
// reference so that it can hide and show it later.
QWidget* coveredPicker(QWidget* picker, QLineEdit*& cover, int index, QLabel* caption, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* grid = new QGridLayout(cell);
    grid->setContentsMargins(0, 0, 0, 0);
    picker->setParent(cell);
    grid->addWidget(picker, 0, 0);
    cover = new QLineEdit(cell);
    cover->setObjectName(QStringLiteral("Text1(%1)").arg(index));
    cover->setReadOnly(true);
    cover->setFrame(false);
    // Keeps Tab and mouse clicks from putting the cursor into a box that is there only to hide
    // something.
    cover->setFocusPolicy(Qt::NoFocus);
    // The cover hides the picker beneath it completely.
    cover->setAutoFillBackground(true);
    cover->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); border: none; }"));
    grid->addWidget(cover, 0, 0);
    cover->raise();
    tieLabel(caption, picker);
    cover->setAccessibleName(caption->text());
    return cell;
}

DetailsFrame buildDetailsFrame(QWidget* parent, const char* customerName) {
    // Before the lists exist: an interface made for one is kept for good.
    installAccessibleControls();
    DetailsFrame d{};
    d.frame = new QGroupBox(QStringLiteral("بيانات العميل"), parent);
    d.frame->setObjectName(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(d.frame);
    g->setVerticalSpacing(4);
    auto list = [&](const char* name) {
        auto* c = new QComboBox(d.frame);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        // Enter in an editable list would otherwise add the typed text as a new entry; here
        // entries come only from refill.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(220);
        return c;
    };
    auto text = [&](const char* name) {
        auto* t = new QLineEdit(d.frame);
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    d.customer = list(customerName);
    d.driver = list("CmbDriver_Name");
    d.carType = list("CmbCar_Type");
    d.city = list("CmbCity");
    d.cargo = list("Cmbcargo");
    // Advanced only when the right-hand widget is added, so a caption and its field land on the
    // same row: the lists take rows 0 to 4, directions 5, remarks 6, the check box 7 and the two
    // numbers 8 and 9.
    int row = 0;
    for (const auto& [label, box] : {std::pair{QStringLiteral("اسم العميل"), d.customer},
                                     {QStringLiteral("اسم السائق"), d.driver},
                                     {QStringLiteral("نوع السيارة"), d.carType},
                                     {QStringLiteral("المحافظة"), d.city},
                                     {QStringLiteral("نوع الحمولة"), d.cargo}}) {
        auto* caption = new QLabel(label, d.frame);
        tieLabel(caption, box);
        g->addWidget(caption, row, 0);
        g->addWidget(box, row++, 1);
    }
    auto* directions = new QWidget(d.frame);
    auto* dl = new QHBoxLayout(directions);
    dl->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(d.frame);
    // The first member is the address of a field in d, so the loop below fills the struct while it
    // creates the buttons. The addresses are not used after the loop.
    const std::pair<QRadioButton**, std::pair<const char*, QString>> options[] = {
        {&d.optOut, {"Optout", QStringLiteral("صادر   /")}},
        {&d.optIn, {"Optin", QStringLiteral("وارد   /")}},
        {&d.optExt, {"OptExt", QStringLiteral("خارجى")}}};
    for (const auto& [slot, spec] : options) {
        *slot = new QRadioButton(spec.second, directions);
        (*slot)->setObjectName(QString::fromLatin1(spec.first));
        group->addButton(*slot);
        dl->addWidget(*slot);
    }
    dl->addStretch(1);
    d.optOut->setChecked(true);
    g->addWidget(directions, row++, 1);
    d.rmk = text("txtRmk");
    auto* rmkCaption = new QLabel(QStringLiteral("ملاحظات"), d.frame);
    tieLabel(rmkCaption, d.rmk);
    g->addWidget(rmkCaption, row, 0);
    g->addWidget(d.rmk, row++, 1);
    // Container kind and count travel with the ticket but are not shown.
    d.container = list("CmbContainer");
    d.containerCount = text("TxtContainerCount");
    d.containerCount->setText(QStringLiteral("0"));
    // Both boxes are children of the frame but have no grid cell. Without hide() they would appear
    // with the frame, on top of the other widgets in its corner.
    d.container->hide();
    d.containerCount->hide();
    d.chkMak = new QCheckBox(QStringLiteral("المقطورة تزن منفصلة"), d.frame);
    d.chkMak->setObjectName(QStringLiteral("ChKMak"));
    g->addWidget(d.chkMak, row++, 1);
    d.carNo = text("txtCar_No");
    d.makNo = text("txtMak_No");
    for (const auto& [label, box] : {std::pair{QStringLiteral("رقم السيارة"), d.carNo},
                                     {QStringLiteral("رقم المقطورة"), d.makNo}}) {
        auto* caption = new QLabel(label, d.frame);
        tieLabel(caption, box);
        g->addWidget(caption, row, 0);
        g->addWidget(box, row++, 1);
    }
    return d;
}

ScaleFrame buildScaleFrame(QWidget* parent, Prompter& prompter, const QString& hint, int pictureWidth) {
    // Has to run before the picture's icon is loaded below, or the ":/weighing" path may not
    // resolve and the picture would be blank.
    initWeighingResources();
    ScaleFrame f{};
    f.frame = new QGroupBox(parent);
    f.frame->setObjectName(QStringLiteral("Frame2"));
    f.layout = new QVBoxLayout(f.frame);
    f.comm = new scale::MyComm(f.frame);
    f.comm->setObjectName(QStringLiteral("MyComm1"));
    f.comm->setInterval(1);
    QFont font(QStringLiteral("DigifaceWide"));
    font.setPointSizeF(20.25);
    font.setBold(true);
    f.comm->setDisplayFont(font);
    // Passed by address, so the prompter has to outlive the control's use of it.
    f.comm->setPrompter(&prompter);
    f.layout->addWidget(f.comm, 0, Qt::AlignHCenter);
    // Asks for a 4:3 picture in whole pixels: a width of 64 gives a height of 48, and 50 gives 37.
    f.picture = new PictureButton(
        QIcon(QStringLiteral(":/weighing/icons/scale.svg")).pixmap(pictureWidth, pictureWidth * 3 / 4), f.frame);
    f.picture->setObjectName(QStringLiteral("Image1"));
    f.picture->setPressedBorder(true);
    f.picture->setToolTip(hint);
    // Named by the caption it is built with: the caption itself says so while a capture waits.
    f.picture->setAccessibleName(hint);
    f.layout->addWidget(f.picture, 0, Qt::AlignHCenter);
    f.hint = new QLabel(hint, f.frame);
    f.hint->setObjectName(QStringLiteral("Label1"));
    f.hint->setBuddy(f.picture);
    f.hint->setAlignment(Qt::AlignCenter);
    f.layout->addWidget(f.hint);
    // The deck's lights, and beside them the hand override (level 2 and up).
    auto* deckRow = new QHBoxLayout;
    deckRow->setContentsMargins(0, 0, 0, 0);
    f.deck = new QLabel(f.frame);
    f.deck->setObjectName(QStringLiteral("LblDeck"));
    f.deck->setAlignment(Qt::AlignCenter);
    f.deck->hide();
    f.deckOverride = new QPushButton(QStringLiteral("تجاوز الإشارات"), f.frame);
    f.deckOverride->setObjectName(QStringLiteral("BtnDeckOverride"));
    f.deckOverride->setAccessibleName(f.deckOverride->text());
    f.deckOverride->hide();
    deckRow->addWidget(f.deck, 1);
    deckRow->addWidget(f.deckOverride);
    f.layout->addLayout(deckRow);
    auto* dest = new QWidget(f.frame);
    auto* dl = new QHBoxLayout(dest);
    dl->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(f.frame);
    f.truckOption = new QRadioButton(QStringLiteral("وزن السيارة"), dest);
    f.truckOption->setObjectName(QStringLiteral("Option4"));
    f.trailerOption = new QRadioButton(QStringLiteral("وزن المقطورة"), dest);
    f.trailerOption->setObjectName(QStringLiteral("Option5"));
    group->addButton(f.truckOption);
    group->addButton(f.trailerOption);
    dl->addStretch(1);
    dl->addWidget(f.truckOption);
    dl->addWidget(f.trailerOption);
    dl->addStretch(1);
    // captureWeight takes "truck not checked" to mean the trailer, so one button has to be chosen
    // from the start. The exclusive group keeps it that way.
    f.truckOption->setChecked(true);
    f.layout->addWidget(dest);
    return f;
}

void captureWeight(Prompter& prompter, StableCapture& gate, const scale::MyComm& comm, const DateCovers& covers,
                   const CaptureTargets& t, std::function<QTime()> now) {
    // The destination is fixed at the click. If the operator picks the other part while the gate
    // is waiting, the weight still goes to the part chosen here.
    const bool truck = covers.truckOption->isChecked();
    QLineEdit* box = truck ? t.truckBox : t.trailerBox;
    QTimeEdit* time = truck ? t.truckTime : t.trailerTime;
    const VehiclePart part = truck ? VehiclePart::Truck : VehiclePart::Trailer;
    if (!confirmCapture(prompter, part, box->text())) {
        uncover(covers, part);
        return;
    }
    // Uncovered with the weight only: a wait that ends without one leaves the
    // part "not weighed", so no save takes an empty box for a weight.
    gate.request([&comm, box, time, covers, part, now = std::move(now)] {
        // Read when the gate calls back, not at the click: a display that moves from 12500 to
        // 12520 during the wait stores 12520. The control is held by reference, so it has to be
        // alive when that happens.
        const QString shown = comm.DiGiNumber();
        box->setText(shown);
        // The same string goes into text and tag. Editing the box later changes only the text, so
        // the tag still tells what the scale showed.
        box->setProperty(kCapturedTag, shown);
        time->setTime(now());
        uncover(covers, part);
    });
}

PictureButton* addRowPicture(QBoxLayout* row, const char* name, const QString& icon, const QString& caption,
                             bool pressedBorder, QWidget* parent) {
    initWeighingResources();
    auto* box = new QWidget(parent);
    // Without tracking, a widget gets move events only while a button is held. Box and caption
    // both switch it on, so hovering over the margins or the text is noticed as well.
    box->setMouseTracking(true);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 2, 4, 2);
    col->setSpacing(2);
    auto* pic = new PictureButton(QIcon(icon).pixmap(44, 44), box);
    pic->setObjectName(QString::fromLatin1(name));
    pic->setPressedBorder(pressedBorder);
    pic->setAccessibleName(caption);
    auto* label = new QLabel(caption, box);
    // "Image6" gives a caption named "Image6Caption", so picture and label can be looked up
    // separately.
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    label->setBuddy(pic);
    label->setAlignment(Qt::AlignCenter);
    label->setMouseTracking(true);
    col->addWidget(pic, 0, Qt::AlignHCenter);
    col->addWidget(label);
    row->addWidget(box);
    return pic;
}

}  // namespace wb
