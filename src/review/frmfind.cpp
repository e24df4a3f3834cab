/*
 * Shows one completed ticket in read-only boxes and turns clicks into calls on service_, which
 * holds the list position. The constructor builds the widgets and connects them; load() then opens
 * the list. Moves, print, void, reuse and search go through act(), which runs the command under
 * guarded() and then calls showCurrent() to refill the boxes, pictures, warnings and flags from
 * service_.current(). No ticket data is kept here apart from what the widgets display, so a new
 * command that can move or change the ticket should go through act() as well.
 */
#include "review/frmfind.h"

#include "common/failure.h"
#include "common/numeric.h"
#include "data/weighingrecord.h"
#include "shell/childwindow.h"
#include "shell/picturebutton.h"
#include "weighing/shared/weighingform.h"

#include <QButtonGroup>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QPixmap>
#include <QDialog>
#include <QToolButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Stands outside namespace wb because Q_INIT_RESOURCE declares an external function and does not
// work from inside a namespace.
static void initReviewResources() { Q_INIT_RESOURCE(review); }

namespace wb {

namespace {
// Used twice, and independently: shownBox() takes it for the look of a box, shownText() for the
// format of a value. The two may differ for one field: the time boxes are built as Date but filled
// as Text, and txtID is built as Number but filled as Text.
enum class Kind { Text, Number, Date };

// Makes a display box that can neither be edited nor take the focus. The object name equals the
// member's name, so the box can be found by it from outside.
QLineEdit* shownBox(const char* name, QWidget* parent, Kind kind = Kind::Text) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    if (kind != Kind::Text) {
        // Numbers, dates and times read left to right inside the right-to-left form.
        t->setLayoutDirection(Qt::LeftToRight);
        t->setAlignment(Qt::AlignCenter);
        t->setMinimumWidth(110);
    } else {
        t->setMinimumWidth(230);
    }
    return t;
}

// Turns a column value into box text. A null gives an empty text, so a weight not stored shows
// blank and not as 0.
QString shownText(const QVariant& v, Kind kind) {
    if (v.isNull()) return {};
    switch (kind) {
    case Kind::Number: return generalNumber(v.toDouble());
    case Kind::Date: {
        const QString s = v.toString();
        // The first ten characters are the date part of an ISO value: "2024-03-05T00:00:00" is cut
        // to "2024-03-05" and shown as "2024/03/05". A value that does not parse as such a date is
        // shown whole, as it was stored.
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : s;
    }
    case Kind::Text: break;
    }
    return v.toString();
}

// Takes two grid columns, the caption in col and the box in col + 1. Pairs that share a row
// therefore start at columns 0 and 2.
void addPair(QGridLayout* g, int row, int col, const QString& label, QWidget* box, QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    tieLabel(caption, box);
    g->addWidget(caption, row, col);
    g->addWidget(box, row, col + 1);
}
}  // namespace

FrmFind::FrmFind(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context), service_(context.db, context.session, context.prompter) {
    // The icons are loaded from resource paths while build() runs, so the resources are registered
    // before it.
    initReviewResources();
    prepareChildWindow(this, QStringLiteral("FrmFind"), QStringLiteral("مراجعة بيانات"));
    build();
}

FrmFind::~FrmFind() = default;

// The order matters: the connections at the end use pointers that buildTicket(), buildWeighings(),
// buildCommands() and buildSearchPanel() fill in, so they come after all four.
void FrmFind::build() {
    MainFrame = new QFrame(this);
    MainFrame->setObjectName(QStringLiteral("MainFrame"));
    // With tracking on, move events arrive without a button pressed. They go to this frame and not
    // to the form, so the event filter passes them to eventFilter().
    MainFrame->setMouseTracking(true);
    MainFrame->installEventFilter(this);
    auto* v = new QVBoxLayout(MainFrame);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(6);
    auto* top = new QHBoxLayout;
    // Right to left: the ticket's details stand on the right.
    top->addWidget(buildTicket());
    top->addWidget(buildWeighings());
    v->addLayout(top);
    FramePhotos = new QGroupBox(QStringLiteral("صور الكاميرات"), MainFrame);
    FramePhotos->setObjectName(QStringLiteral("FramePhotos"));
    // Installs itself as the layout of FramePhotos. showPhotos() casts that layout back to
    // QHBoxLayout, so a change of type here must be made there too.
    new QHBoxLayout(FramePhotos);
    FramePhotos->hide();
    v->addWidget(FramePhotos);
    LblPlateMismatch = new QLabel(MainFrame);
    LblPlateMismatch->setObjectName(QStringLiteral("LblPlateMismatch"));
    LblPlateMismatch->setStyleSheet(QStringLiteral("color: #b71c1c; font-weight: bold;"));
    LblPlateMismatch->setWordWrap(true);
    LblPlateMismatch->hide();
    v->addWidget(LblPlateMismatch);
    LblFlags = new QLabel(MainFrame);
    LblFlags->setObjectName(QStringLiteral("LblFlags"));
    LblFlags->setStyleSheet(QStringLiteral("color: #8a4b00; font-weight: bold;"));
    LblFlags->setWordWrap(true);
    LblFlags->hide();
    v->addWidget(LblFlags);
    v->addWidget(buildCommands());
    auto* reuse = new QHBoxLayout;
    Command3 = new QPushButton(QStringLiteral("اتاحة استخدام الوزنة الثانية كوزنة اولى للتذكرة القادمة"), MainFrame);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command4 = new QPushButton(QStringLiteral("اعادة استخدام الوزنة الاولى كوزنة اولى للتذكرة القادمة"), MainFrame);
    Command4->setObjectName(QStringLiteral("Command4"));
    reuse->addWidget(Command3);
    reuse->addWidget(Command4);
    v->addLayout(reuse);
    buildSearchPanel();

    // showCurrent() writes the direction code into this hidden box like any other column, and the
    // change of text sets the option button. No separate call is needed when the ticket changes.
    connect(txtIn_Out_ext, &QLineEdit::textChanged, this, [this] { showDirection(); });
    // A picture and its caption appear as a pair with the same move, so a click on either does the
    // same. Names and moves do not run in parallel: Image2 is next and Image3 is previous.
    const std::pair<PictureButton*, void (TicketReview::*)()> moves[] = {
        {Image1, &TicketReview::moveFirst}, {Label4, &TicketReview::moveFirst},
        {Image2, &TicketReview::moveNext},  {Label5, &TicketReview::moveNext},
        {Image3, &TicketReview::movePrevious}, {Label6, &TicketReview::movePrevious},
        {Image4, &TicketReview::moveLast},  {Label7, &TicketReview::moveLast}};
    // The member pointer is copied into the lambda by an init capture: the loop's binding is gone
    // by the time of a click, and C++17 does not let a lambda capture a structured binding by
    // name.
    for (const auto& [picture, move] : moves)
        connect(picture, &PictureButton::clicked, this, [this, move = move] { act([this, move] { (service_.*move)(); }); });
    connect(Image7, &PictureButton::clicked, this, [this] { act([this] { service_.print(); }); });
    connect(Image5, &PictureButton::clicked, this, [this] { act([this] { service_.voidCurrent(); }); });
    connect(Image8, &PictureButton::clicked, this, [this] { openSearch(); });
    connect(Image6, &PictureButton::clicked, this, [this] { leave(); });
    connect(Command3, &QPushButton::clicked, this, [this] { act([this] { service_.reuse(ReusedWeighing::Second); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { act([this] { service_.reuse(ReusedWeighing::First); }); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        act([this] {
            // The panel closes only when the search reports success. Otherwise it stays open with
            // the typed number still in it, ready to be corrected.
            if (service_.search(Text1->text())) closeSearch();
        });
    });
    connect(Command2, &QPushButton::clicked, this, [this] { closeSearch(); });
    // Enter in the number box clicks the button, so keyboard and mouse run the same search.
    connect(Text1, &QLineEdit::returnPressed, Command1, &QPushButton::click);
}

QWidget* FrmFind::buildTicket() {
    Frame1 = new QGroupBox(QStringLiteral("بيانات التذكرة"), MainFrame);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(Frame1);
    g->setVerticalSpacing(4);
    txtID = shownBox("txtID", Frame1, Kind::Number);
    txtCust_Name = shownBox("txtCust_Name", Frame1);
    txtDriver_Name = shownBox("txtDriver_Name", Frame1);
    txtCar_Type = shownBox("txtCar_Type", Frame1);
    txtcargo = shownBox("txtcargo", Frame1);
    txtCity = shownBox("txtCity", Frame1);
    txtCar_No = shownBox("txtCar_No", Frame1);
    txtMak_No = shownBox("txtMak_No", Frame1);
    txtRmk = shownBox("txtRmk", Frame1);
    txtIn_Out_ext = shownBox("txtIn_Out_ext", Frame1);
    // Holds the direction code for showDirection(); the user sees the option buttons instead.
    txtIn_Out_ext->hide();
    int row = 0;
    // The first entry spells out std::pair so that the type of the list can be deduced; the
    // entries after it are converted to that type. Their order is the order of the rows.
    for (const auto& [label, box] : {std::pair{QStringLiteral("مسلسل"), txtID},
                                     {QStringLiteral("اسم العميل"), txtCust_Name},
                                     {QStringLiteral("اسم السائق"), txtDriver_Name},
                                     {QStringLiteral("نوع السيارة"), txtCar_Type},
                                     {QStringLiteral("الشحنة"), txtcargo},
                                     {QStringLiteral("المدينة"), txtCity},
                                     {QStringLiteral("رقم السيارة"), txtCar_No},
                                     {QStringLiteral("رقم المقطورة"), txtMak_No},
                                     {QStringLiteral("ملاحظات"), txtRmk}}) {
        addPair(g, row++, 0, label, box, Frame1);
    }
    // Shown, never chosen: the options follow the ticket's direction.
    auto* directions = new QWidget(Frame1);
    // Disabling the holder disables the three options inside it, while setChecked() from code
    // still works on them.
    directions->setEnabled(false);
    auto* dl = new QHBoxLayout(directions);
    dl->setContentsMargins(0, 0, 0, 0);
    Optout = new QRadioButton(QStringLiteral("صادر   /"), directions);
    Optout->setObjectName(QStringLiteral("Optout"));
    Optin = new QRadioButton(QStringLiteral("وارد   /"), directions);
    Optin->setObjectName(QStringLiteral("Optin"));
    OptExt = new QRadioButton(QStringLiteral("خارجى"), directions);
    OptExt->setObjectName(QStringLiteral("OptExt"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* o : {Optout, Optin, OptExt}) {
        group->addButton(o);
        dl->addWidget(o);
    }
    dl->addStretch(1);
    // The nine pairs above fill rows 0 to 8, so the options land in row 9. The hidden box goes to
    // row 10, which also takes the spare height and keeps the rows above together.
    g->addWidget(directions, row++, 1);
    g->addWidget(txtIn_Out_ext, row, 1);
    g->setRowStretch(row, 1);
    return Frame1;
}

QWidget* FrmFind::buildWeighings() {
    auto* box = new QWidget(MainFrame);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    // Adds a titled frame to the column at once, so the frames stand one below the other in the
    // order of the calls.
    auto weighing = [&](const char* name, const QString& title) {
        auto* frame = new QGroupBox(title, box);
        frame->setObjectName(QString::fromLatin1(name));
        v->addWidget(frame);
        return frame;
    };
    Frame2 = weighing("Frame2", QStringLiteral("الوزنة الاولى"));
    auto* g2 = new QGridLayout(Frame2);
    txtCar_Date1 = shownBox("txtCar_Date1", Frame2, Kind::Date);
    // Date is given for the look alone, left to right and centred; showCurrent() fills the times
    // as plain text.
    txtCar_Time1 = shownBox("txtCar_Time1", Frame2, Kind::Date);
    txtCar_W1 = shownBox("txtCar_W1", Frame2, Kind::Number);
    txtMak_W1 = shownBox("txtMak_W1", Frame2, Kind::Number);
    addPair(g2, 0, 0, QStringLiteral("تاريخ الوزنة الاولى"), txtCar_Date1, Frame2);
    addPair(g2, 0, 2, QStringLiteral("وقت الوزنة الاولى"), txtCar_Time1, Frame2);
    addPair(g2, 1, 0, QStringLiteral("الوزنة الاولى للسيارة"), txtCar_W1, Frame2);
    addPair(g2, 1, 2, QStringLiteral("الوزنة الاولى للمقطورة"), txtMak_W1, Frame2);

    Frame3 = weighing("Frame3", QStringLiteral("الوزنة الثانية"));
    auto* g3 = new QGridLayout(Frame3);
    txtCar_Date2 = shownBox("txtCar_Date2", Frame3, Kind::Date);
    txtCar_Time2 = shownBox("txtCar_Time2", Frame3, Kind::Date);
    txtCar_W2 = shownBox("txtCar_W2", Frame3, Kind::Number);
    txtMak_W2 = shownBox("txtMak_W2", Frame3, Kind::Number);
    addPair(g3, 0, 0, QStringLiteral("تاريخ الوزنة الثانية "), txtCar_Date2, Frame3);
    addPair(g3, 0, 2, QStringLiteral("وقت الوزنة الثانية "), txtCar_Time2, Frame3);
    addPair(g3, 1, 0, QStringLiteral("الوزنة الثانية للسيارة"), txtCar_W2, Frame3);
    addPair(g3, 1, 2, QStringLiteral("الوزنة الثانية للمقطورة"), txtMak_W2, Frame3);

    Frame4 = weighing("Frame4", QStringLiteral("الصافى"));
    auto* g4 = new QGridLayout(Frame4);
    txtCar_Net = shownBox("txtCar_Net", Frame4, Kind::Number);
    txtMak_Net = shownBox("txtMak_Net", Frame4, Kind::Number);
    txtTotal = shownBox("txtTotal", Frame4, Kind::Number);
    QFont bold = txtTotal->font();
    bold.setBold(true);
    txtTotal->setFont(bold);
    addPair(g4, 0, 0, QStringLiteral("صافى حمولة السيارة"), txtCar_Net, Frame4);
    addPair(g4, 0, 2, QStringLiteral("صافى حمولة المقطورة"), txtMak_Net, Frame4);
    addPair(g4, 1, 0, QStringLiteral("اجمالى وزن الحمولة"), txtTotal, Frame4);
    v->addStretch(1);
    return box;
}

QWidget* FrmFind::buildCommands() {
    auto* frame = new QFrame(MainFrame);
    frame->setObjectName(QStringLiteral("Frame5"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setMouseTracking(true);
    auto* row = new QHBoxLayout(frame);
    row->addStretch(1);
    // A navigation picture with its caption; both move the list.
    auto navigation = [&](const char* picture, const char* label, const QString& icon, const QString& caption,
                          PictureButton*& image, PictureButton*& text) {
        auto* box = new QWidget(frame);
        box->setMouseTracking(true);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(4, 2, 4, 2);
        col->setSpacing(2);
        // image and text are references to the member pointers, so these assignments set Image1 to
        // Image4 and Label4 to Label7 for the connections in build().
        image = new PictureButton(QIcon(icon).pixmap(36, 36), box);
        image->setObjectName(QString::fromLatin1(picture));
        image->setPressedBorder(true);
        // The picture has no text of its own, so the caption is given to screen readers as its
        // name.
        image->setAccessibleName(caption);
        // An empty pixmap with a text makes the caption a PictureButton too, with the same clicked
        // signal as the picture.
        text = new PictureButton(QPixmap(), box);
        text->setText(caption);
        text->setObjectName(QString::fromLatin1(label));
        col->addWidget(image, 0, Qt::AlignHCenter);
        col->addWidget(text, 0, Qt::AlignHCenter);
        row->addWidget(box);
    };
    navigation("Image1", "Label4", QStringLiteral(":/review/icons/first.svg"), QStringLiteral("الاول"), Image1, Label4);
    // Previous is placed before next so that the row reads first, previous, next, last, although
    // the numbers in the names run differently.
    navigation("Image3", "Label6", QStringLiteral(":/review/icons/previous.svg"), QStringLiteral("السابق"), Image3, Label6);
    navigation("Image2", "Label5", QStringLiteral(":/review/icons/next.svg"), QStringLiteral("التالى"), Image2, Label5);
    navigation("Image4", "Label7", QStringLiteral(":/review/icons/last.svg"), QStringLiteral("الاخير"), Image4, Label7);
    row->addSpacing(36);
    Image7 = addRowPicture(row, "Image7", QStringLiteral(":/weighing/icons/print.svg"), QStringLiteral("طباعة"), true, frame);
    Image5 = addRowPicture(row, "Image5", QStringLiteral(":/review/icons/void.svg"), QStringLiteral("حذف"), true, frame);
    Image8 = addRowPicture(row, "Image8", QStringLiteral(":/review/icons/search.svg"), QStringLiteral("بحث"), true, frame);
    Image6 = addRowPicture(row, "Image6", QStringLiteral(":/shell/icons/exit.svg"), QStringLiteral("رجوع"), true, frame);
    // The back picture alone gets a hover picture here. The mouse handlers below put the plain one
    // back when the pointer moves over the background.
    Image6->setHoverPixmap(QIcon(QStringLiteral(":/shell/icons/exit_hover.svg")).pixmap(44, 44));
    row->addStretch(1);
    return frame;
}

// The panel is a child of the form and belongs to no layout, so its place is set by hand in
// openSearch(). It fills its own background because it lies over the ticket.
void FrmFind::buildSearchPanel() {
    // Floats over the ticket when "بحث" is pressed.
    Frame6 = new QFrame(this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    Frame6->setFrameShape(QFrame::Box);
    Frame6->setAutoFillBackground(true);
    Frame6->setMouseTracking(true);
    Frame6->installEventFilter(this);
    auto* g = new QGridLayout(Frame6);
    g->setContentsMargins(14, 12, 14, 12);
    auto* prompt = new QLabel(QStringLiteral("ادخل رقم التذكرة"), Frame6);
    g->addWidget(prompt, 0, 0);
    Text1 = new QLineEdit(Frame6);
    Text1->setObjectName(QStringLiteral("Text1"));
    tieLabel(prompt, Text1);
    Text1->setLayoutDirection(Qt::LeftToRight);
    Text1->setMinimumWidth(140);
    g->addWidget(Text1, 0, 1);
    Command1 = new QPushButton(QStringLiteral("موافق"), Frame6);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("الغاء الامر"), Frame6);
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    g->addLayout(buttons, 1, 0, 1, 2);
    Frame6->hide();
}

// Called after construction, which by itself reads no ticket. act() shows the ticket that open()
// leaves current, and the right to void is applied afterwards.
void FrmFind::load() {
    act([this] { service_.open(); });
    applyLevel();
}

// The refresh stands outside the guarded command, so once guarded() returns the boxes are read
// again from the service, also when the command stopped halfway.
void FrmFind::act(const std::function<void()>& command) {
    guarded(ctx_.prompter, command);
    showCurrent();
}

void FrmFind::showCurrent() {
    using namespace wcol;
    // Ties each box to its column and to the format of its text. A new box needs an entry here to
    // be filled, besides being created and placed in its build method.
    const std::tuple<QLineEdit*, QLatin1String, Kind> bound[] = {
        {txtID, ID, Kind::Text},
        {txtCust_Name, Cust_Name, Kind::Text},
        {txtDriver_Name, Driver_Name, Kind::Text},
        {txtCar_Type, Car_Type, Kind::Text},
        {txtcargo, Cargo, Kind::Text},
        {txtCity, City, Kind::Text},
        {txtCar_No, Car_No, Kind::Text},
        {txtMak_No, Mak_No, Kind::Text},
        {txtRmk, Rmk, Kind::Text},
        {txtIn_Out_ext, In_Out_ext, Kind::Text},
        {txtCar_Date1, Car_Date1, Kind::Date},
        {txtCar_Time1, Car_Time1, Kind::Text},
        {txtCar_W1, Car_W1, Kind::Number},
        {txtMak_W1, Mak_W1, Kind::Number},
        {txtCar_Date2, Car_Date2, Kind::Date},
        {txtCar_Time2, Car_Time2, Kind::Text},
        {txtCar_W2, Car_W2, Kind::Number},
        {txtMak_W2, Mak_W2, Kind::Number},
        {txtCar_Net, Car_Net, Kind::Number},
        {txtMak_Net, Mak_Net, Kind::Number},
        {txtTotal, Total, Kind::Number}};
    // With no current ticket every box is empty, so print and void find no number.
    const QSqlRecord& row = service_.current();
    // The empty row is tested first so that no column is looked up in a record without fields.
    // Setting txtIn_Out_ext in this loop also triggers showDirection().
    for (const auto& [box, column, kind] : bound) box->setText(row.isEmpty() ? QString() : shownText(row.value(column), kind));
    // Pictures and flags are guarded separately, so trouble in reading the pictures does not keep
    // the flags from being shown. The ticket's boxes are already filled by then.
    guarded(ctx_.prompter, [this] { showPhotos(); });
    guarded(ctx_.prompter, [this] { showFlags(); });
    // The pictures and warnings come and go with the ticket: the frame makes room for them.
    placeFrame();
}

// Builds one text with a heading that gives the number of flags and then a line per flag: two
// flags make three lines. With none, the text is empty and the label is hidden, which also clears
// what the last ticket left.
void FrmFind::showFlags() {
    const auto flags = service_.flags();
    QStringList lines;
    if (!flags.isEmpty()) lines << QStringLiteral("على هذه التذكرة ملاحظات للمراجعة (%1):").arg(flags.size());
    for (const auto& f : flags) {
        // The three values are filled in by one arg() call, so a "%1" inside the detail is not
        // mistaken for a placeholder.
        QString line = QStringLiteral("%1 - %2: %3").arg(supervision::ruleTitle(f.rule), supervision::statusTitle(f.status), f.detail);
        if (!f.note.isEmpty()) line += QStringLiteral("، ملاحظة المشرف: %1").arg(f.note);
        lines << line;
    }
    LblFlags->setText(lines.join(u'\n'));
    LblFlags->setAccessibleName(LblFlags->text());
    LblFlags->setVisible(!flags.isEmpty());
    // Only a flagged ticket touches the number box: an unflagged one looks as it always did.
    const bool flagged = !flags.isEmpty();
    // The property is updated for every ticket, before the early return, so it can be read even
    // when the look does not change.
    txtID->setProperty("flagged", flagged);
    // flaggedShown_ remembers the look now on the box, and the style is touched only when that
    // changes. Going from a flagged ticket to another flagged one returns here; going on to an
    // unflagged one clears the colour and the tip. It starts false, matching the unstyled box.
    if (flagged == flaggedShown_) return;
    flaggedShown_ = flagged;
    txtID->setStyleSheet(flagged ? QStringLiteral("background: #ffe0a3;") : QString());
    txtID->setToolTip(flagged ? QStringLiteral("على هذه التذكرة ملاحظات للمراجعة") : QString());
}

// Rebuilds the strip from nothing for the current ticket, so it can be called repeatedly without
// pictures piling up.
void FrmFind::showPhotos() {
    auto* strip = static_cast<QHBoxLayout*>(FramePhotos->layout());
    // Taking item 0 until none is left empties the layout. The layout does not own the buttons, so
    // widget and item are deleted separately; for the closing stretch widget() is null, and
    // deleting null does nothing.
    while (QLayoutItem* item = strip->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto photos = service_.photos();
    FramePhotos->setVisible(!photos.isEmpty());
    int n = 0;
    for (const auto& p : photos) {
        auto* b = new QToolButton(FramePhotos);
        b->setObjectName(QStringLiteral("Photo%1").arg(++n));
        // The step's text is read by its two ends: "first-trailer" gives the first weighing with
        // the trailer note. A step that does not begin with "first" is captioned as the second
        // weighing.
        const QString part = p.step.startsWith(QLatin1String("first")) ? QStringLiteral("الوزنة الاولى") : QStringLiteral("الوزنة الثانية");
        const QString trailer = p.step.endsWith(QLatin1String("-trailer")) ? QStringLiteral(" (المقطورة)") : QString();
        // The notes added below depend on order: absence is tested before change, so a missing
        // picture is reported as missing and not as changed.
        QString caption = QStringLiteral("%1%2، كاميرا %3").arg(part, trailer).arg(p.camera);
        // A picture missing, or changed since its hash was signed, says so instead.
        if (!p.present) caption += QStringLiteral(": الصورة غير موجودة");
        else if (!p.intact) caption += QStringLiteral(": الصورة تغيرت بعد الوزن");
        b->setAccessibleName(caption);
        b->setToolTip(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setText(caption);  // the camera named: a step's pictures side by side are told apart
        // The picture is loaded and made clickable only when it is intact. In the other case the
        // button stays in the strip, disabled, to carry the note in its caption.
        if (p.intact) {
            const QPixmap picture(p.path);
            b->setIcon(QIcon(picture));
            b->setIconSize(QSize(120, 90));
            // The click comes after the loop and its list are gone, so the lambda keeps its own
            // copies of path and caption. The file is read again then, as the button holds just
            // the small icon.
            const QString path = p.path;
            connect(b, &QToolButton::clicked, this, [this, path, caption] {
                // The dialog lives on the stack: exec() waits until it is closed, and the label
                // inside goes with it.
                QDialog d(this);
                d.setObjectName(QStringLiteral("DlgPhoto"));
                d.setWindowTitle(caption);
                d.setAccessibleName(caption);
                d.setLayoutDirection(Qt::RightToLeft);
                auto* l = new QLabel(&d);
                // Fits the picture into 1024 by 700 with its proportions kept: 1920 x 1080 becomes
                // 1024 x 576. Smaller pictures are enlarged: 640 x 480 becomes 933 x 700.
                l->setPixmap(QPixmap(path).scaled(1024, 700, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                l->setAccessibleName(caption);
                (new QVBoxLayout(&d))->addWidget(l);
                d.exec();
            });
        } else {
            b->setEnabled(false);
        }
        strip->addWidget(b);
    }
    // Takes the free width, so a few pictures stay together at the start of the strip. The next
    // call removes it with the rest.
    strip->addStretch(1);
    // The plate warnings are refreshed here as well, whether or not the ticket has pictures. Their
    // label lies outside FramePhotos, so it can show while that frame is hidden.
    const QStringList warnings = service_.plateWarnings();
    LblPlateMismatch->setText(warnings.join(u'\n'));
    LblPlateMismatch->setAccessibleName(LblPlateMismatch->text());
    LblPlateMismatch->setVisible(!warnings.isEmpty());
}

// Maps the stored code to its option: "1" to Optout, "2" to Optin, "3" to OptExt.
void FrmFind::showDirection() {
    const QString d = txtIn_Out_ext->text();
    if (d == u"1") Optout->setChecked(true);
    else if (d == u"2") Optin->setChecked(true);
    else if (d == u"3") OptExt->setChecked(true);
}

// Asks the service again at each call, so a changed right takes effect without reopening the form.
// It runs on load and on mouse moves over the background.
void FrmFind::applyLevel() { Image5->setEnabled(service_.canVoid()); }

void FrmFind::openSearch() {
    // The size is settled before the move because the centring uses the panel's width. With a form
    // 1000 wide and a panel 300 wide, the panel starts at 500 - 150 = 350.
    Frame6->adjustSize();
    Frame6->move(width() / 2 - Frame6->width() / 2, MainFrame->y() + MainFrame->height() / 3);
    Frame6->show();
    // MainFrame is a sibling covering the same area, so the panel is brought to the front.
    Frame6->raise();
    Text1->setFocus();
}

// Clearing the number makes the next search start with an empty box. Both a successful search and
// the cancel button end here.
void FrmFind::closeSearch() {
    Frame6->hide();
    Text1->clear();
}

void FrmFind::leave() {
    closeChild(this);
}

// Needed whenever the form or the content changes size, hence the calls from resizeEvent(),
// showEvent() and showCurrent().
void FrmFind::placeFrame() { centreFrame(this, MainFrame); }

void FrmFind::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeFrame();
}

void FrmFind::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    placeFrame();
}

void FrmFind::mouseMoveEvent(QMouseEvent* e) {
    // The window background: the back picture is plain again, and the
    // level's right to void is applied anew.
    Image6->showNormal();
    applyLevel();
    QWidget::mouseMoveEvent(e);
}

// Does for the two frames what mouseMoveEvent() does for the bare window. Over the search panel
// only the back picture is reset; over MainFrame the right to void is applied too.
bool FrmFind::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseMove) {
        if (watched == Frame6) {
            Image6->showNormal();
        } else if (watched == MainFrame) {
            Image6->showNormal();
            applyLevel();
        }
    }
    // The moves are watched and not consumed: the base class returns false, so the frame still
    // receives its event.
    return QWidget::eventFilter(watched, e);
}

}  // namespace wb
