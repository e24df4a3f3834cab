/*
 * Runs the second weighing on screen, from a pending ticket to a completed one. SelectCar fills
 * the widgets from the ticket, captures or permitted typing fill the second-weight boxes, and
 * entry() gathers the widgets into one SecondWeighingEntry that the Completion service uses for
 * the live net, the nets and the save. The widgets are therefore the working copy of the ticket,
 * while loaded_ and ticketId_ say whether and which ticket they stand for. After construction
 * load() must run once before use, since it sets up the scale, the lists, the rights and the deck
 * link. A successful save clears loaded_, so another vehicle has to be loaded before anything can
 * be saved again.
 */
#include "weighing/second/frmsocandweight.h"

#include "weighing/shared/decklink.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "scale/mycomm.h"
#include "shell/childwindow.h"
#include "shell/picturebutton.h"
#include "weighing/second/frmselectcar.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace wb {

namespace {
QLineEdit* textBox(const char* name, QWidget* parent, bool readOnly = false) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setReadOnly(readOnly);
    return t;
}

// Weight boxes start read-only, so their figures come from code. Only load() opens the two
// second-weight boxes for typing, and only for one permission level.
QLineEdit* weightBox(const char* name, QWidget* parent, int points) {
    QLineEdit* w = textBox(name, parent, true);
    w->setAlignment(Qt::AlignCenter);
    QFont f = w->font();
    f.setPointSize(points);
    f.setBold(true);
    w->setFont(f);
    return w;
}
}  // namespace

// clock_ is a reference, so a clock passed in must outlive the screen; without one it refers to
// the screen's own member. The member order matters: ownClock_ comes before clock_, and clock_
// before service_, which is constructed with it.
FrmSocandWeight::FrmSocandWeight(const ScreenContext& context, const Clock* clock, QWidget* parent)
    : QWidget(parent),
      ctx_(context),
      clock_(clock ? *clock : ownClock_),
      service_(context.db, context.session, context.prompter, clock_) {
    prepareChildWindow(this, QStringLiteral("FrmSocandWeight"), QStringLiteral("الوزنة الثانية"));
    build();
    // A replaceable hook, so a caller can supply another way of choosing. The default blocks in
    // exec() and turns a cancelled picker into an empty string, which newWeighing takes as no
    // vehicle.
    pickVehicle = [this]() -> QString {
        FrmSelectCar picker(ctx_, this);
        picker.load();
        return picker.exec() == QDialog::Accepted ? picker.chosenCar() : QString();
    };
}

FrmSocandWeight::~FrmSocandWeight() = default;

// Times on this screen are read through here, so a clock handed to the constructor governs the
// dates and times set on it.
QDateTime FrmSocandWeight::now() const { return clock_.now(); }

// Creates the widgets first and connects them afterwards, as the connections use members that the
// build functions assign. The summary panel is not added to the grid: it floats over the other
// frames, and showNets positions it.
void FrmSocandWeight::build() {
    MainFrame = new QFrame(this);
    MainFrame->setObjectName(QStringLiteral("MainFrame"));
    MainFrame->setMouseTracking(true);
    auto* grid = new QGridLayout(MainFrame);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(buildDetails(), 0, 0);
    grid->addWidget(buildScale(), 0, 1);
    grid->addWidget(buildWeights(), 1, 0, 1, 2);
    grid->addWidget(buildButtons(), 2, 0, 1, 2);
    buildSummary();

    connect(Option5, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Frame4->setEnabled(true);  // choosing the car again leaves it enabled
    });
    // textChanged also fires when code sets the text, so a captured weight refreshes the live net
    // just as a typed one does.
    connect(txtCar_W2, &QLineEdit::textChanged, this, [this] { updateLiveNet(); });
    connect(txtMak_W2, &QLineEdit::textChanged, this, [this] { updateLiveNet(); });
    connect(Image1, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { capture(); }); });
    connect(Image2, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { newWeighing(); }); });
    connect(Image3, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { save(false); }); });
    connect(Image6, &PictureButton::clicked, this, [this] { guarded(ctx_.prompter, [this] { save(true); }); });
    connect(Image7, &PictureButton::clicked, this, [this] { leave(true); });
    connect(Image5, &PictureButton::clicked, this, [this] { leave(false); });
    connect(Command2, &QPushButton::clicked, this, [this] { Frame5->hide(); });
}

// The frame comes from a shared builder. Its widgets are copied into this class's members so the
// rest of the screen can reach them by name.
QWidget* FrmSocandWeight::buildDetails() {
    const DetailsFrame d = buildDetailsFrame(MainFrame, "CmbCUST_NAME");
    Frame1 = d.frame;
    CmbCUST_NAME = d.customer;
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
    ChKMak->setEnabled(false);  // shows a fact of the first weighing
    // The completion never writes the car number, and GetNet finds the ticket by it.
    txtCar_No->setReadOnly(true);
    return Frame1;
}

QWidget* FrmSocandWeight::buildScale() {
    const ScaleFrame f = buildScaleFrame(MainFrame, ctx_.prompter, QStringLiteral("اضغط لتسجيل الوزنة الثانية"), 112);
    Frame2 = f.frame;
    MyComm1 = f.comm;
    // Works on the same scale control that the frame shows, and belongs to this screen as its Qt
    // parent. load() later hands both to the deck link.
    stableCapture = new StableCapture(*f.comm, ctx_.session, ctx_.prompter, f.hint, this);
    Image1 = f.picture;
    Option4 = f.truckOption;
    Option5 = f.trailerOption;
    QVBoxLayout* v = f.layout;
    Label1 = f.hint;
    MyComm1->setBorderColor(128);
    PicNet = new QFrame(Frame2);
    PicNet->setObjectName(QStringLiteral("PicNet"));
    PicNet->setFrameShape(QFrame::StyledPanel);
    auto* nl = new QHBoxLayout(PicNet);
    Label15 = new QLabel(QStringLiteral("صافى الوزن"), PicNet);
    Label15->setObjectName(QStringLiteral("Label15"));
    TxtNet = weightBox("TxtNet", PicNet, 14);
    tieLabel(Label15, TxtNet);
    nl->addWidget(Label15);
    nl->addWidget(TxtNet, 1);
    // Stays hidden until load() shows it.
    PicNet->hide();
    v->addWidget(PicNet);
    v->addStretch(1);
    return Frame2;
}

QWidget* FrmSocandWeight::buildWeights() {
    auto* box = new QWidget(MainFrame);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    // Builds one vehicle part's frame and assigns the caller's member pointers through the
    // reference parameters, so car and trailer get the same layout. dateCover and timeCover are
    // the slots in Text1 used for that frame's two pickers.
    auto makeFrame = [&](const char* name, const QString& title, QLineEdit*& second, const char* secondName,
                         QLineEdit*& first, const char* firstName, QDateEdit*& date, const char* dateName,
                         QTimeEdit*& time, const char* timeName, int dateCover, int timeCover) {
        auto* frame = new QGroupBox(title, box);
        frame->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(frame);
        second = weightBox(secondName, frame, 15);
        second->setAccessibleName(title);  // the frame's title is the box's only caption
        // The first weight beside the second, captioned in its own frame.
        auto* firstFrame = new QFrame(frame);
        firstFrame->setFrameShape(QFrame::StyledPanel);
        auto* fl = new QHBoxLayout(firstFrame);
        fl->setContentsMargins(4, 2, 4, 2);
        auto* firstCaption = new QLabel(QStringLiteral("الوزن الأول"), firstFrame);
        fl->addWidget(firstCaption);
        first = weightBox(firstName, firstFrame, 11);
        tieLabel(firstCaption, first);
        fl->addWidget(first, 1);
        g->addWidget(second, 0, 0);
        g->addWidget(firstFrame, 0, 1);
        auto* when = new QFrame(frame);
        // Disabling this frame disables both pickers within it. Their values are set by code, from
        // the clock, and not by the operator.
        when->setEnabled(false);
        auto* wg = new QGridLayout(when);
        wg->setContentsMargins(0, 0, 0, 0);
        date = new QDateEdit(when);
        date->setObjectName(QString::fromLatin1(dateName));
        // A right-to-left application shows a picker's sections in reverse
        // order: this reads 2026-Dec-16.
        date->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
        date->setButtonSymbols(QAbstractSpinBox::NoButtons);
        time = new QTimeEdit(when);
        time->setObjectName(QString::fromLatin1(timeName));
        // Written backwards for the same reason as the date: a time of 14:05:09 then reads hours
        // first.
        time->setDisplayFormat(QStringLiteral("ss:mm:HH"));
        time->setButtonSymbols(QAbstractSpinBox::NoButtons);
        auto* dateCaption = new QLabel(QStringLiteral("التاريخ"), when);
        auto* timeCaption = new QLabel(QStringLiteral("الوقت"), when);
        wg->addWidget(dateCaption, 0, 0);
        wg->addWidget(coveredPicker(date, Text1[dateCover], dateCover, dateCaption, when), 0, 1);
        wg->addWidget(timeCaption, 0, 2);
        wg->addWidget(coveredPicker(time, Text1[timeCover], timeCover, timeCaption, when), 0, 3);
        g->addWidget(when, 1, 0, 1, 2);
        h->addWidget(frame);
        return frame;
    };
    Frame3 = makeFrame("Frame3", QStringLiteral("وزن السيارة"), txtCar_W2, "txtCar_W2", TxtCar_W1, "TxtCar_W1",
                       DTPCar_Date2, "DTPCar_Date2", DtpCar_Time2, "DtpCar_Time2", 0, 1);
    // The slots run the other way round from the car's frame: here the date uses 3 and the time 2,
    // where the car's date uses 0 and its time 1.
    Frame4 = makeFrame("Frame4", QStringLiteral("وزن المقطورة"), txtMak_W2, "txtMak_W2", txtMak_W1, "txtMak_W1",
                       DtpMak_Date2, "DtpMak_Date2", DtpMak_Time2, "DtpMak_Time2", 3, 2);
    // The trailer's boxes open only when Option5 is chosen, through the toggled handler in
    // build().
    Frame4->setEnabled(false);
    return box;
}

QWidget* FrmSocandWeight::buildSummary() {
    Frame5 = new QGroupBox(QStringLiteral("صافى الوزن"), MainFrame);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    // The panel lies over other widgets, which would show through without a filled background.
    Frame5->setAutoFillBackground(true);
    Frame5->setStyleSheet(QStringLiteral("QGroupBox#Frame5 { background: #fdfdf4; border: 2px solid #24405e; }"));
    auto* g = new QGridLayout(Frame5);
    const QStringList heads{QStringLiteral("الوزنة الاولى"), QStringLiteral("الوزنة الثانية"), QStringLiteral("صافى الوزن")};
    for (int c = 0; c < heads.size(); ++c) {
        auto* l = new QLabel(heads[c], Frame5);
        l->setAlignment(Qt::AlignCenter);
        g->addWidget(l, 0, c + 1);
    }
    const QStringList parts{QStringLiteral("السيارة"), QStringLiteral("المقطورة")};
    g->addWidget(new QLabel(parts[0], Frame5), 1, 0);
    g->addWidget(new QLabel(parts[1], Frame5), 2, 0);
    CarW1 = weightBox("CarW1", Frame5, 12);
    CarW2 = weightBox("CarW2", Frame5, 12);
    CarNet = weightBox("CarNet", Frame5, 12);
    MakW1 = weightBox("MakW1", Frame5, 12);
    MakW2 = weightBox("MakW2", Frame5, 12);
    MakNet = weightBox("MakNet", Frame5, 12);
    // Each cell of the table is named by its column and its row.
    QLineEdit* const cells[2][3] = {{CarW1, CarW2, CarNet}, {MakW1, MakW2, MakNet}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) cells[r][c]->setAccessibleName(QStringLiteral("%1، %2").arg(heads[c], parts[r]));
    g->addWidget(CarW1, 1, 1);
    g->addWidget(CarW2, 1, 2);
    g->addWidget(CarNet, 1, 3);
    g->addWidget(MakW1, 2, 1);
    g->addWidget(MakW2, 2, 2);
    g->addWidget(MakNet, 2, 3);
    auto* total = new QGroupBox(QStringLiteral("اجمالى الوزن"), Frame5);
    total->setAccessibleName(total->title());  // the toolkit would give it the outer frame's title
    auto* tl = new QHBoxLayout(total);
    auto* netCaption = new QLabel(QStringLiteral("وزن الحمولة"), total);
    tl->addWidget(netCaption);
    Net = weightBox("Net", total, 16);
    tieLabel(netCaption, Net);
    tl->addWidget(Net, 1);
    g->addWidget(total, 3, 0, 1, 4);
    Command2 = new QPushButton(QStringLiteral("الغاء"), Frame5);
    Command2->setObjectName(QStringLiteral("Command2"));
    g->addWidget(Command2, 4, 0, 1, 4, Qt::AlignHCenter);
    // A child that is not hidden explicitly would appear together with its parent.
    Frame5->hide();
    return Frame5;
}

QWidget* FrmSocandWeight::buildButtons() {
    Frame10 = new QFrame(MainFrame);
    Frame10->setObjectName(QStringLiteral("Frame10"));
    Frame10->setFrameShape(QFrame::StyledPanel);
    // Without tracking, a widget receives mouse moves only while a button is held down, and
    // eventFilter needs the plain ones to end the hover picture of Image5.
    Frame10->setMouseTracking(true);
    Frame10->installEventFilter(this);
    auto* row = new QHBoxLayout(Frame10);
    row->addStretch(1);
    Image2 = addRowPicture(row, "Image2", QStringLiteral(":/weighing/icons/new.svg"), QStringLiteral("وزنة جديدة"), true, Frame10);
    Image3 = addRowPicture(row, "Image3", QStringLiteral(":/weighing/icons/save.svg"), QStringLiteral("حفظ"), true, Frame10);
    Image6 = addRowPicture(row, "Image6", QStringLiteral(":/weighing/icons/saveprint.svg"), QStringLiteral("حفظ وطباعة"),
                           false, Frame10);
    Image7 = addRowPicture(row, "Image7", QStringLiteral(":/shell/icons/first.svg"), QStringLiteral("الوزنة الاولى"), false,
                           Frame10);
    Image5 = addRowPicture(row, "Image5", QStringLiteral(":/shell/icons/exit.svg"), QStringLiteral("خروج"), true, Frame10);
    Image5->setHoverPixmap(QIcon(QStringLiteral(":/shell/icons/exit_hover.svg")).pixmap(44, 44));
    row->addStretch(1);
    // Must follow the creation of the row's widgets, since it sees only the children that exist by
    // now. children() lists direct children alone, so the pictures are also named one by one
    // below. Installing the same filter twice on an object is harmless: Qt keeps it once.
    for (QObject* child : Frame10->children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->installEventFilter(this);
    for (PictureButton* p : {Image2, Image3, Image6, Image7}) p->installEventFilter(this);
    return Frame10;
}

// Opens the screen for work: scale settings first, then lists, rights and the deck link. No ticket
// is loaded here; that is left to SelectCar.
void FrmSocandWeight::load() {
    ReSetSSetting();
    guarded(ctx_.prompter, [this] { FillComboBox(); });
    printSource_ = QStringLiteral("tempweight");
    // This level may type second weights. entry() sends the box's text along with the value last
    // captured, so the service can tell a typed number from a weighed one.
    if (ctx_.session.permLevel() == 3) {
        txtCar_W2->setReadOnly(false);
        txtMak_W2->setReadOnly(false);
    }
    PicNet->show();
    // Nothing to save until a vehicle is loaded.
    setSaveEnabled(false);
    // Created once only. A second link after another load() would deliver each status line and
    // plate reading twice.
    if (!deckLink_) {
        deckLink_ = new DeckLink(ctx_, *MyComm1, *stableCapture, Option5, findChild<QLabel*>(QStringLiteral("LblDeck")), this);
        connect(deckLink_, &DeckLink::status, this, &FrmSocandWeight::statusMessage);
        connect(deckLink_, &DeckLink::plateRead, this, [this](const QString& plate) { guarded(ctx_.prompter, [&] { offerPlate(plate); }); });
    }
}

void FrmSocandWeight::offerPlate(const QString& plate) {
    // A plate camera's reading offers the pending vehicle of that number,
    // unless a vehicle is already being weighed.
    if (loaded_ || plate.isEmpty()) return;
    // Only a probe to see whether the plate has a pending ticket; the result is discarded.
    // SelectCar loads the ticket again once the operator agrees, so a refusal leaves the screen
    // untouched.
    if (!service_.load(plate)) return;
    if (ctx_.prompter.ask(QStringLiteral("قرأت الكاميرا اللوحة %1 ولها وزنة اولى معلقة، هل تريد تحميلها؟").arg(plate),
                          Prompter::Buttons::YesNo, Prompter::Icon::Question, QString()) == Prompter::Answer::Yes)
        SelectCar(plate);
}

void FrmSocandWeight::FillComboBox() {
    // The namespace is needed: inside the class the plain name finds this member first, not the
    // shared function. The same holds for ReSetSSetting, Showdate and hidedate below.
    wb::FillComboBox(ctx_.db, {CmbCUST_NAME, CmbDriver_Name, CmbCar_Type, Cmbcargo, CmbCity, CmbContainer},
                     KeepText::ContainerOnly);
}

void FrmSocandWeight::ReSetSSetting() {
    wb::ReSetSSetting(*MyComm1, ctx_.session, ctx_.prompter, ScaleSteps::SecondWeighing);
}

void FrmSocandWeight::Showdate() { wb::Showdate({Option4, Option5, Text1}); }

void FrmSocandWeight::hidedate() { wb::hidedate({Option4, Option5, Text1}); }

// Replaces whatever the screen held with the car's pending ticket. When there is none, the old
// texts stay visible, but loaded_ is false and both save buttons are off, so they cannot be
// stored.
bool FrmSocandWeight::SelectCar(const QString& carNo) {
    // A capture still waiting for a stable weight belongs to the previous vehicle. It is dropped
    // before the boxes are refilled, or it could land in the new ticket.
    stableCapture->cancel();
    if (deckLink_) deckLink_->cleared();
    const std::optional<PendingTicket> t = service_.load(carNo);
    loaded_ = t.has_value();
    if (!t) {
        setSaveEnabled(false);
        return false;
    }
    // The previous vehicle's summary goes: save acts on this one.
    Frame5->hide();
    CmbCar_Type->setEditText(t->carType);
    Cmbcargo->setEditText(t->cargo);
    CmbCity->setEditText(t->city);
    CmbCUST_NAME->setEditText(t->custName);
    CmbDriver_Name->setEditText(t->driverName);
    txtCar_No->setText(t->carNo);
    txtMak_No->setText(t->makNo);
    txtRmk->setText(t->rmk);
    // Read once, so the four pickers agree even if the second or the day changes while they are
    // being filled.
    const QDateTime n = now();
    DTPCar_Date2->setDate(n.date());
    DtpMak_Date2->setDate(n.date());
    DtpCar_Time2->setTime(n.time());
    DtpMak_Time2->setTime(n.time());
    TxtCar_W1->setText(t->carW1);
    txtMak_W1->setText(t->makW1);
    CmbContainer->setEditText(t->containerName);
    TxtContainerCount->setText(t->containerCount);
    if (t->direction == 1) Optout->setChecked(true);
    if (t->direction == 2) Optin->setChecked(true);
    if (t->direction == 3) OptExt->setChecked(true);
    txtCar_W2->setText(QStringLiteral("0"));
    txtMak_W2->setText(QStringLiteral("0"));
    // Kept after loaded_ goes false, because save() still needs the id to print the ticket it has
    // just stored.
    ticketId_ = t->id;
    Frame4->setEnabled(false);
    // A first trailer weight above zero is what marks a trailer: with "7400" the trailer option
    // and check mark come on, with "0" both stay off.
    const bool trailer = numericValue(t->makW1) > 0;
    Option5->setEnabled(trailer);
    ChKMak->setChecked(trailer);
    // The previous vehicle's trailer choice must not take this one's capture.
    if (!trailer && Option5->isChecked()) Option4->setChecked(true);
    // Called explicitly because setText emits textChanged only when the text differs. If both
    // boxes already held "0", nothing else would refresh the net after the first weights changed.
    updateLiveNet();
    setSaveEnabled(true);
    return true;
}

// Runs on each change of a second-weight box. By the rule declared for liveNet, first weights of
// 12000 and 5000 with second weights of 30000 and 14000 give |18000 + 9000| = 27000.
void FrmSocandWeight::updateLiveNet() {
    // Blank while a typed second weight is not one the save would take.
    const std::optional<double> net = service_.liveNet(entry(), TxtCar_W1->text(), txtMak_W1->text());
    TxtNet->setText(net ? shortestNumber(*net) : QString());
}

// Which part is being weighed follows from Option4 and Option5, so the car's and the trailer's
// targets are both passed. The time goes in as a function, so it is read when that function is
// called and not when the picture is clicked.
void FrmSocandWeight::capture() {
    captureWeight(ctx_.prompter, *stableCapture, *MyComm1, {Option4, Option5, Text1}, {txtCar_W2, txtMak_W2, DtpCar_Time2, DtpMak_Time2},
                  [this] { return now().time(); });
}

// Takes a snapshot of the widgets and changes nothing. It also runs for the live net on each edit
// of a second weight, so it must stay cheap and free of side effects.
SecondWeighingEntry FrmSocandWeight::entry() const {
    SecondWeighingEntry e;
    e.ticketId = ticketId_;
    e.carNo = txtCar_No->text();
    e.custName = CmbCUST_NAME->currentText();
    e.driverName = CmbDriver_Name->currentText();
    e.carType = CmbCar_Type->currentText();
    e.cargo = Cmbcargo->currentText();
    e.city = CmbCity->currentText();
    e.rmk = txtRmk->text();
    e.makNo = txtMak_No->text();
    e.containerName = CmbContainer->currentText();
    e.containerCount = TxtContainerCount->text();
    // Mirrors the numbers SelectCar reads back: 1 for Optout, 2 for Optin. Anything else,
    // including no button checked, gives 3.
    e.direction = Optout->isChecked() ? 1 : Optin->isChecked() ? 2 : 3;
    e.carW2 = txtCar_W2->text();
    e.makW2 = txtMak_W2->text();
    e.carCaptured = txtCar_W2->property(kCapturedTag).toString();
    e.makCaptured = txtMak_W2->property(kCapturedTag).toString();
    e.carDate2 = DTPCar_Date2->date();
    e.makDate2 = DtpMak_Date2->date();
    e.carTime2 = DtpCar_Time2->time();
    e.makTime2 = DtpMak_Time2->time();
    // Before load() has run there is no link, and the photos, the plate and the deck step keep
    // their empty defaults.
    if (deckLink_) {
        e.photos = deckLink_->photos();
        e.cameraPlate = deckLink_->plate();
        e.deckStep = deckLink_->deckStep();
    }
    return e;
}

void FrmSocandWeight::GetNet() {
    // When the service returns no nets, the summary is left as it was.
    if (const std::optional<Nets> n = service_.GetNet(entry())) showNets(*n);
}

void FrmSocandWeight::showNets(const Nets& n) {
    CarW1->setText(shortestNumber(n.carW1));
    MakW1->setText(shortestNumber(n.makW1));
    CarW2->setText(shortestNumber(n.carW2));
    MakW2->setText(shortestNumber(n.makW2));
    CarNet->setText(shortestNumber(n.carNet));
    MakNet->setText(shortestNumber(n.makNet));
    Net->setText(shortestNumber(n.net));
    // The size must be settled first, since the centring below uses it. In a main frame 900 wide,
    // a panel 400 wide goes to x = 450 - 200 = 250.
    Frame5->adjustSize();
    Frame5->move(MainFrame->width() / 2 - Frame5->width() / 2, MainFrame->height() / 2 - Frame5->height() / 2);
    Frame5->show();
    // Brings the panel above its sibling frames, which would otherwise be able to cover it.
    Frame5->raise();
}

// Both save buttons change together, which is why save() can test Image3 alone for either of them.
void FrmSocandWeight::setSaveEnabled(bool on) {
    Image3->setEnabled(on);
    Image6->setEnabled(on);
}

// Stores the ticket first, then shows the nets, and prints last if asked. Printing therefore works
// on a stored ticket, and its outcome does not change what was saved.
void FrmSocandWeight::save(bool andPrint) {
    // While the summary is up the ticket is already stored; nothing more to write.
    if (!loaded_ || !Image3->isEnabled() || Frame5->isVisible()) return;
    Nets n;
    // A plain save passes true for refuseZero, a save with printing passes false. On refusal or
    // failure the method ends before any state changes, so the vehicle stays loaded and the
    // operator can correct the entry and try again.
    if (!service_.save(entry(), !andPrint, &n)) return;
    // The failures are those of the save just made, so they are handed over before another save
    // can replace them.
    if (deckLink_) deckLink_->saved(service_.photoFailures());
    showNets(n);
    printSource_ = QStringLiteral("weight");
    // Prevents a second save of the same ticket, and lets offerPlate propose the next vehicle
    // again.
    loaded_ = false;
    setSaveEnabled(false);
    if (andPrint) {
        service_.print(ticketId_);
        // With printing, the panel is taken down as soon as the print call returns; after a plain
        // save it stays until Command2, or the next vehicle, closes it.
        Frame5->hide();
    }
}

void FrmSocandWeight::newWeighing() {
    Frame5->hide();
    // Cleared before the picker opens, so cancelling leaves no vehicle loaded; only a successful
    // SelectCar sets it again.
    loaded_ = false;
    // An empty std::function throws when called, so an unset hook counts as no choice.
    const QString car = pickVehicle ? pickVehicle() : QString();
    if (!car.isEmpty()) SelectCar(car);
    // Each new weighing starts with the car, even if the trailer was the last part weighed. Coming
    // after SelectCar, it also overrides a trailer choice left from the previous vehicle.
    Option4->setChecked(true);
    // Save acts only on a loaded vehicle (the picker may have been cancelled).
    setSaveEnabled(loaded_);
    hidedate();
}

void FrmSocandWeight::leave(bool toFirstWeighing) {
    // If the window does not close, the operator stays here and the first weighing is not
    // requested.
    if (!closeChild(this)) return;
    if (toFirstWeighing) emit firstWeighingRequested();
}

void FrmSocandWeight::closeEvent(QCloseEvent* e) {
    // A closed screen must not keep the scale's port open.
    MyComm1->setOpenPort(false);
    e->accept();
}

// MainFrame is in no layout of this widget, so nothing centres it automatically. It is placed
// again on each resize and each show.
void FrmSocandWeight::placeFrame() { centreFrame(this, MainFrame); }

void FrmSocandWeight::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeFrame();
}

void FrmSocandWeight::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    placeFrame();
}

bool FrmSocandWeight::eventFilter(QObject* watched, QEvent* e) {
    // Leaving the exit picture is noticed by a move over any other filtered widget, which puts its
    // normal picture back. The move itself is not consumed, so the widget under the mouse still
    // receives it.
    if (e->type() == QEvent::MouseMove && watched != Image5) Image5->showNormal();
    return QWidget::eventFilter(watched, e);
}

}  // namespace wb
