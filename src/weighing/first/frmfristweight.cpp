/*
 * Lays out the first weighing screen, takes weights into it and hands its contents to the weighing
 * service. The constructor builds and connects the widgets; load() then fills the lists, sets up
 * the scale and creates the deck link. A capture puts a weight in the box of the chosen
 * destination, and entry() copies the whole screen into one plain value, on which the service
 * alone decides whether a row is stored. After a stored row the lists are refilled and the form is
 * emptied for the next vehicle. The covers in Text1 are shared state: they hide the dates and
 * times, and entry() reads from them whether truck and trailer were weighed.
 */
#include "weighing/first/frmfristweight.h"

#include "weighing/shared/decklink.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "scale/mycomm.h"
#include "shell/childwindow.h"
#include "shell/picturebutton.h"
#include "weighing/shared/weighingdata.h"
#include "weighing/shared/stablecapture.h"
#include "weighing/shared/weighingform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace wb {

namespace {
// The captured value of a weight box lives in its tag.
QLineEdit* textBox(const char* name, QWidget* parent) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    return t;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    return l;
}

}  // namespace

// clock_ is a reference, bound to the caller's clock or to ownClock_ when none is given, without a
// copy. A clock passed in must therefore outlive the form, and ownClock_ has to stay declared
// before clock_.
FrmFristWeight::FrmFristWeight(const ScreenContext& context, const Clock* clock, QWidget* parent)
    : QWidget(parent),
      ctx_(context),
      clock_(clock ? *clock : ownClock_),
      service_(context.db, context.session, context.prompter) {
    prepareChildWindow(this, QStringLiteral("FrmFristWeight"), QStringLiteral("الوزنة الاولى"));
    build();
}

FrmFristWeight::~FrmFristWeight() = default;

QDateTime FrmFristWeight::now() const { return clock_.now(); }

// The build functions assign the widget pointers, which have no initial value in the class. They
// must all run before the connects below, which read those pointers.
void FrmFristWeight::build() {
    MainFrame = new QFrame(this);
    MainFrame->setObjectName(QStringLiteral("MainFrame"));
    MainFrame->setMouseTracking(true);
    auto* grid = new QGridLayout(MainFrame);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(4, 4, 4, 4);
    // Right to left: column 0 stands on the right.
    grid->addWidget(buildDetails(), 0, 0);
    grid->addWidget(buildScale(), 0, 1);
    QWidget* weights = buildWeights();
    grid->addWidget(weights, 1, 0, 1, 2);
    grid->addWidget(buildButtons(), 2, 0, 1, 2);

    // Moving the choice from one option to the other can toggle both buttons, so
    // applyDestination() may run twice for one click. It reads both states afresh each time, so
    // the last run settles the frames.
    connect(Option4, &QRadioButton::toggled, this, [this] { applyDestination(); });
    connect(Option5, &QRadioButton::toggled, this, [this] { applyDestination(); });
    connect(ChKMak, &QCheckBox::toggled, this, [this] { applyTrailerCheck(); });
    connect(Image1, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { capture(); }); });
    connect(Image2, &PictureButton::clicked, this, [this] { ClearFirstWeighingForm(); });
    connect(Image3, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { save(); }); });
    connect(Image6, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { saveAndPrint(); }); });
    // Image4 takes the same route as Image6: it saves first and prints only a stored row. It is
    // not a reprint of an older ticket.
    connect(Image4, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { saveAndPrint(); }); });
    connect(Image5, &PictureButton::clicked, this, [this] { leave(false); });
    connect(Image7, &PictureButton::clicked, this, [this] { leave(true); });
}

// The shared builder creates the widgets; the form keeps its own pointers to them, which entry(),
// the clearing and the event filter use.
QWidget* FrmFristWeight::buildDetails() {
    const DetailsFrame d = buildDetailsFrame(MainFrame, "CmbCust_Name");
    Frame1 = d.frame;
    CmbCust_Name = d.customer;
    CmbDriver_Name = d.driver;
    CmbCar_Type = d.carType;
    CmbCity = d.city;
    Cmbcargo = d.cargo;
    CmbContainer = d.container;
    TxtContainerCount = d.containerCount;
    txtRmk = d.rmk;
    txtCar_No = d.carNo;
    txtMak_No = d.makNo;
    Optout = d.optOut;
    Optin = d.optIn;
    OptExt = d.optExt;
    ChKMak = d.chkMak;
    // Enter walks through the details.
    for (QComboBox* c : {CmbCust_Name, CmbDriver_Name, CmbCar_Type, CmbCity, Cmbcargo}) {
        // In an editable combo box the key press may arrive at the inner line edit, so both
        // objects carry the filter. lineEdit() is null on a box that is not editable, so a box
        // added to this list must be editable.
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
    }
    txtRmk->installEventFilter(this);
    return Frame1;
}

QWidget* FrmFristWeight::buildScale() {
    const ScaleFrame f = buildScaleFrame(MainFrame, ctx_.prompter, QStringLiteral("اضغط لتسجيل الوزنة الاولى"), 128);
    Frame2 = f.frame;
    MyComm1 = f.comm;
    // Shares the scale object with the form and gets the frame's hint label. Both capture() and
    // the deck link work with this one instance, and clearing the form cancels what it is waiting
    // for.
    stableCapture = new StableCapture(*f.comm, ctx_.session, ctx_.prompter, f.hint, this);
    Image1 = f.picture;
    Option4 = f.truckOption;
    Option5 = f.trailerOption;
    QVBoxLayout* v = f.layout;
    MyComm1->setBackLedColor(16384);
    MyComm1->setBorderColor(32768);
    Check1 = new QCheckBox(QStringLiteral("احفظ الوزنة الاولى لهذه السيارة كوزن  ثابت"), Frame2);
    Check1->setObjectName(QStringLiteral("Check1"));
    // Stays hidden until load() shows it.
    Check1->hide();
    v->addWidget(Check1, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return Frame2;
}

QWidget* FrmFristWeight::buildWeights() {
    auto* box = new QWidget(MainFrame);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    // Builds the frame of one vehicle part and returns it. The weight, date and time pointers are
    // references to the form's members, so the calls below fill those members; the two numbers
    // choose the places in Text1 for the covers.
    auto makeFrame = [&](const char* name, const QString& title, QLineEdit*& weight, const char* weightName,
                         QDateEdit*& date, const char* dateName, QTimeEdit*& time, const char* timeName, int dateCover,
                         int timeCover) {
        auto* frame = new QGroupBox(title, box);
        frame->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(frame);
        weight = textBox(weightName, frame);
        weight->setAccessibleName(title);  // the frame's title is the box's only caption
        // Closed to the keyboard only: setText() from code still works, so a capture can fill the
        // box. load() opens it for typing at permission level 3.
        weight->setReadOnly(true);
        weight->setAlignment(Qt::AlignCenter);
        QFont wf = weight->font();
        wf.setPointSize(16);
        wf.setBold(true);
        weight->setFont(wf);
        weight->setLayoutDirection(Qt::LeftToRight);
        g->addWidget(weight, 0, 0, 1, 2);
        // The pickers are shown, never edited: they sit in a disabled frame.
        auto* when = new QFrame(frame);
        // Disabled in its own right, so enabling Frame3 or Frame4 later does not open the pickers
        // to the operator.
        when->setEnabled(false);
        auto* wg = new QGridLayout(when);
        wg->setContentsMargins(0, 0, 0, 0);
        date = new QDateEdit(when);
        date->setObjectName(QString::fromLatin1(dateName));
        // A right-to-left application shows the sections of a picker in
        // reverse order: these formats read 2026/12/16 and 15:07:09.
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        time = new QTimeEdit(when);
        time->setObjectName(QString::fromLatin1(timeName));
        time->setDisplayFormat(QStringLiteral("ss:mm:HH"));
        date->setButtonSymbols(QAbstractSpinBox::NoButtons);
        time->setButtonSymbols(QAbstractSpinBox::NoButtons);
        QLabel* dateCaption = caption(QStringLiteral("التاريخ"), when);
        QLabel* timeCaption = caption(QStringLiteral("الوقت"), when);
        wg->addWidget(dateCaption, 0, 0);
        wg->addWidget(coveredPicker(date, Text1[dateCover], dateCover, dateCaption, when), 0, 1);
        wg->addWidget(timeCaption, 0, 2);
        wg->addWidget(coveredPicker(time, Text1[timeCover], timeCover, timeCaption, when), 0, 3);
        g->addWidget(when, 1, 0, 1, 2);
        h->addWidget(frame);
        return frame;
    };
    Frame3 = makeFrame("Frame3", QStringLiteral("وزن السيارة"), TxtCar_W1, "TxtCar_W1", DTPCar_Date1, "DTPCar_Date1",
                       DtpCar_Time1, "DtpCar_Time1", 0, 1);
    // The trailer's covers are numbered the other way round from the truck's: 3 lies on the date
    // and 2 on the time, against 0 and 1. entry() tests 0 and 3, the two date covers, so a change
    // of these numbers must be made there too.
    Frame4 = makeFrame("Frame4", QStringLiteral("وزن المقطورة"), txtMak_W1, "txtMak_W1", DtpMak_Date1, "DtpMak_Date1",
                       DtpMak_Time1, "DtpMak_Time1", 3, 2);
    // applyDestination() runs only when an option toggles, so the starting state is set here by
    // hand.
    Frame4->setEnabled(false);
    return box;
}

QWidget* FrmFristWeight::buildButtons() {
    Frame10 = new QFrame(MainFrame);
    Frame10->setObjectName(QStringLiteral("Frame10"));
    Frame10->setFrameShape(QFrame::StyledPanel);
    // Without tracking, the frame would get mouse moves only while a button is held, and the exit
    // picture would not be reset in passing.
    Frame10->setMouseTracking(true);
    Frame10->installEventFilter(this);
    auto* row = new QHBoxLayout(Frame10);
    row->addStretch(1);
    Image2 = addRowPicture(row, "Image2", QStringLiteral(":/weighing/icons/new.svg"), QStringLiteral("وزنة جديدة"), true, Frame10);
    Image3 = addRowPicture(row, "Image3", QStringLiteral(":/weighing/icons/save.svg"), QStringLiteral("حفظ"), true, Frame10);
    Image6 = addRowPicture(row, "Image6", QStringLiteral(":/weighing/icons/saveprint.svg"), QStringLiteral("حفظ وطباعة"),
                           false, Frame10);
    Image4 = addRowPicture(row, "Image4", QStringLiteral(":/weighing/icons/print.svg"), QStringLiteral("طباعة"), true, Frame10);
    // Hides the picture's parent, so that whatever else the parent holds leaves the row with it.
    Image4->parentWidget()->hide();
    Image7 = addRowPicture(row, "Image7", QStringLiteral(":/shell/icons/second.svg"), QStringLiteral("الوزنة الثانية"),
                           false, Frame10);
    Image5 = addRowPicture(row, "Image5", QStringLiteral(":/shell/icons/exit.svg"), QStringLiteral("خروج"), true, Frame10);
    Image5->setHoverPixmap(QIcon(QStringLiteral(":/shell/icons/exit_hover.svg")).pixmap(44, 44));
    row->addStretch(1);
    // A mouse move goes to the widget under the pointer, so the pictures and the row's direct
    // children need the filter as well as the frame. Image5 is left out here, because a move over
    // it must keep its hover picture.
    for (PictureButton* p : {Image2, Image3, Image4, Image6, Image7}) p->installEventFilter(this);
    for (QObject* child : Frame10->children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->installEventFilter(this);
    return Frame10;
}

// Brings the built form to life. It may run again: the pickers and lists are simply set anew,
// while the deck link is created only once.
void FrmFristWeight::load() {
    const QDateTime t = now();
    DTPCar_Date1->setDate(t.date());
    DtpMak_Date1->setDate(t.date());
    DtpCar_Time1->setTime(t.time());
    DtpMak_Time1->setTime(t.time());
    guarded(ctx_.prompter, [this] { FillComboBox(); });
    applyTrailerCheck();
    ReSetSSetting();
    // At this level a weight can be typed. The typed text then differs from the captured value in
    // the box's tag, and entry() passes on both so that the save can tell them apart.
    if (ctx_.session.permLevel() == 3) {
        TxtCar_W1->setReadOnly(false);
        txtMak_W1->setReadOnly(false);
    }
    Check1->show();
    // A second link would connect the signals twice, so a plate or a status line would be handled
    // twice.
    if (!deckLink_) {
        deckLink_ = new DeckLink(ctx_, *MyComm1, *stableCapture, Option5, findChild<QLabel*>(QStringLiteral("LblDeck")), this);
        connect(deckLink_, &DeckLink::status, this, &FrmFristWeight::statusMessage);
        // A plate camera's reading fills an empty car number.
        connect(deckLink_, &DeckLink::plateRead, this, [this](const QString& plate) {
            // A number already typed is kept, and a box holding only spaces counts as empty.
            if (txtCar_No->text().trimmed().isEmpty()) txtCar_No->setText(plate);
        });
    }
}

// The wb:: prefix is needed here and in the three wrappers below: the member's name hides the free
// function, and a plain call would look up the member itself.
void FrmFristWeight::FillComboBox() {
    wb::FillComboBox(ctx_.db, {CmbCust_Name, CmbDriver_Name, CmbCar_Type, Cmbcargo, CmbCity, CmbContainer},
                     KeepText::EveryList);
}

void FrmFristWeight::ReSetSSetting() { wb::ReSetSSetting(*MyComm1, ctx_.session, ctx_.prompter, ScaleSteps::FirstWeighing); }

void FrmFristWeight::Showdate() { wb::Showdate({Option4, Option5, Text1}); }

void FrmFristWeight::hidedate() { wb::hidedate({Option4, Option5, Text1}); }

// The trailer can be picked as the capture's destination only while ChKMak is ticked.
void FrmFristWeight::applyTrailerCheck() { Option5->setEnabled(ChKMak->isChecked()); }

void FrmFristWeight::applyDestination() {
    Frame3->setEnabled(Option4->isChecked());
    Frame4->setEnabled(Option5->isChecked());
}

// The time goes in as a function, not as a value, so it can be read when the weight is taken. With
// a wait for a stable weight that may be later than the click.
void FrmFristWeight::capture() {
    captureWeight(ctx_.prompter, *stableCapture, *MyComm1, {Option4, Option5, Text1}, {TxtCar_W1, txtMak_W1, DtpCar_Time1, DtpMak_Time1},
                  [this] { return now().time(); });
}

// Takes a snapshot without changing the form. The saves and the question on closing use it, so a
// new field on the screen has to be added here to reach any of them.
FirstWeighingEntry FrmFristWeight::entry() const {
    FirstWeighingEntry e;
    e.custName = CmbCust_Name->currentText();
    e.driverName = CmbDriver_Name->currentText();
    e.carType = CmbCar_Type->currentText();
    e.city = CmbCity->currentText();
    e.cargo = Cmbcargo->currentText();
    e.rmk = txtRmk->text();
    e.carNo = txtCar_No->text();
    e.makNo = txtMak_No->text();
    e.containerName = CmbContainer->currentText();
    e.containerCount = TxtContainerCount->text();
    // Incoming gives 2; with neither of the first two buttons checked the result is 3, external.
    e.direction = Optout->isChecked() ? 1 : Optin->isChecked() ? 2 : 3;
    e.carW1 = TxtCar_W1->text();
    e.makW1 = txtMak_W1->text();
    // The tag keeps what the scale gave while the text can be edited. With a tag of 15000 and a
    // text of 15200 the entry carries both, and the weight counts as typed.
    e.carCaptured = TxtCar_W1->property(kCapturedTag).toString();
    e.makCaptured = txtMak_W1->property(kCapturedTag).toString();
    // isHidden() tells whether the cover itself was hidden. A test of isVisible() would also
    // report a cover as gone whenever the whole window is not on screen.
    e.truckWeighed = Text1[0]->isHidden();
    e.trailerWeighed = Text1[3]->isHidden();
    e.trailerSeparate = ChKMak->isChecked();
    e.fixedWeight = Check1->isChecked();
    e.carDate = DTPCar_Date1->date();
    e.makDate = DtpMak_Date1->date();
    e.carTime = DtpCar_Time1->time();
    e.makTime = DtpMak_Time1->time();
    // Before load() there is no link, and the photos, plate and deck step keep their empty
    // defaults.
    if (deckLink_) {
        e.photos = deckLink_->photos();
        e.cameraPlate = deckLink_->plate();
        e.deckStep = deckLink_->deckStep();
    }
    return e;
}

void FrmFristWeight::ClearFirstWeighingForm() {
    // Comes first, so that a capture still waiting for a stable weight cannot drop the old
    // vehicle's weight into the emptied form.
    stableCapture->cancel();
    if (deckLink_) deckLink_->cleared();
    for (QComboBox* c : {CmbCar_Type, Cmbcargo, CmbCity, CmbCust_Name, CmbDriver_Name, CmbContainer}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    for (QLineEdit* t : {txtCar_No, TxtCar_W1, txtMak_No, txtMak_W1, txtRmk}) t->clear();
    TxtContainerCount->setText(QStringLiteral("0"));
    Optout->setChecked(true);
    const QDateTime t = now();
    DTPCar_Date1->setDate(t.date());
    DtpMak_Date1->setDate(t.date());
    DtpCar_Time1->setTime(t.time());
    DtpMak_Time1->setTime(t.time());
    ChKMak->setChecked(false);
    // Called directly because setChecked(false) sends toggled only if the box was ticked before.
    applyTrailerCheck();
    // Has to go with the clearing: entry() takes a hidden cover for a finished weighing, so a
    // cover left off would count the next vehicle as weighed.
    hidedate();
    Image3->setEnabled(true);
}

// A refused save returns at once and leaves the form as it was, for the operator to correct. After
// a stored one, the deck link hears of the save before ClearFirstWeighingForm() tells it that the
// form was cleared.
void FrmFristWeight::save() {
    if (!service_.save(entry())) return;
    if (deckLink_) deckLink_->saved(service_.photoFailures());
    FillComboBox();
    ClearFirstWeighingForm();
}

void FrmFristWeight::saveAndPrint() {
    if (!service_.SaveFirstWeighing(entry())) return;
    if (deckLink_) deckLink_->saved(service_.photoFailures());
    FillComboBox();
    ClearFirstWeighingForm();
    // Works from what the service remembers of the last save, so the form may already be empty.
    // The result is not used: the row is stored whether or not the print succeeds.
    service_.printLast();
}

// The request for the second weighing goes out only when closeChild() reports success, so an
// operator who chooses to stay is not taken to the other screen.
void FrmFristWeight::leave(bool toSecondWeighing) {
    if (!closeChild(this)) return;
    if (toSecondWeighing) emit secondWeighingRequested();
}

void FrmFristWeight::closeEvent(QCloseEvent* e) {
    if (!service_.confirmLeave(entry())) {
        e->ignore();
        return;
    }
    // The port is closed only once leaving is agreed; earlier, a declined close would leave the
    // screen open with its scale cut off.
    MyComm1->setOpenPort(false);
    e->accept();
}

// MainFrame is not held by a layout of the form, so it is centred anew on each resize and show.
void FrmFristWeight::placeFrame() { centreFrame(this, MainFrame); }

void FrmFristWeight::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeFrame();
}

void FrmFristWeight::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    placeFrame();
}

// Handles Enter in the details and the exit picture's hover. Returning true consumes the key, so
// the box does not act on it as well; other events go on to the base class.
bool FrmFristWeight::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Each pair is a box and the widget that follows it: Enter in CmbCity leads to
            // Cmbcargo, and the last box leads to the direction buttons. Remarks lead on to the
            // car number below.
            const std::pair<QComboBox*, QWidget*> path[] = {{CmbCust_Name, CmbDriver_Name},
                                                            {CmbDriver_Name, CmbCar_Type},
                                                            {CmbCar_Type, CmbCity},
                                                            {CmbCity, Cmbcargo},
                                                            {Cmbcargo, Optout}};
            for (const auto& [from, to] : path) {
                if (watched == from || watched == from->lineEdit()) {
                    to->setFocus(Qt::TabFocusReason);
                    return true;
                }
            }
            if (watched == txtRmk) {
                txtCar_No->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    } else if (e->type() == QEvent::MouseMove && watched != Image5) {
        // Over the rest of the button row the exit picture is plain again.
        Image5->showNormal();
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace wb
