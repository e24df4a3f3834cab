#include "weighing/shared/weighingform.h"

#include "common/appsession.h"
#include "common/prompter.h"
#include "scale/errors.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "weighing/shared/weighingdata.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

static void initWeighingResources() {
    Q_INIT_RESOURCE(weighing);
    Q_INIT_RESOURCE(shell);
}

namespace wb {

namespace {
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
    refill(boxes.container, lists.containers, true);
}

void ReSetSSetting(scale::MyComm& comm, const AppSession& s, Prompter& prompter, ScaleSteps steps) {
    try {
        if (comm.OpenPort()) comm.setOpenPort(false);
        comm.setCommPort(s.ScalePort);
        comm.setWeightUnit(s.ScaleUnit);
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
        comm.setOpenPort(true);
    } catch (const scale::PropertyError& e) {
        prompter.ask(e.description(), Prompter::Buttons::Ok, Prompter::Icon::None, QString());
    }
}

void Showdate(const DateCovers& c) {
    if (c.truckOption->isChecked()) {
        c.text1[0]->hide();
        c.text1[1]->hide();
    }
    if (c.trailerOption->isChecked()) {
        c.text1[2]->hide();
        c.text1[3]->hide();
    }
}

void hidedate(const DateCovers& c) {
    for (QLineEdit* cover : c.text1) cover->show();
}

QWidget* coveredPicker(QWidget* picker, QLineEdit*& cover, int index, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* grid = new QGridLayout(cell);
    grid->setContentsMargins(0, 0, 0, 0);
    picker->setParent(cell);
    grid->addWidget(picker, 0, 0);
    cover = new QLineEdit(cell);
    cover->setObjectName(QStringLiteral("Text1(%1)").arg(index));
    cover->setReadOnly(true);
    cover->setFrame(false);
    cover->setFocusPolicy(Qt::NoFocus);
    // The cover hides the picker beneath it completely.
    cover->setAutoFillBackground(true);
    cover->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); border: none; }"));
    grid->addWidget(cover, 0, 0);
    cover->raise();
    return cell;
}

PictureButton* addRowPicture(QBoxLayout* row, const char* name, const QString& icon, const QString& caption,
                             bool pressedBorder, QWidget* parent) {
    initWeighingResources();
    auto* box = new QWidget(parent);
    box->setMouseTracking(true);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(4, 2, 4, 2);
    col->setSpacing(2);
    auto* pic = new PictureButton(QIcon(icon).pixmap(44, 44), box);
    pic->setObjectName(QString::fromLatin1(name));
    pic->setPressedBorder(pressedBorder);
    auto* label = new QLabel(caption, box);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    label->setAlignment(Qt::AlignCenter);
    label->setMouseTracking(true);
    col->addWidget(pic, 0, Qt::AlignHCenter);
    col->addWidget(label);
    row->addWidget(box);
    return pic;
}

}  // namespace wb
