/*
 * Builds the reports screen, a white panel of ten buttons with an exit picture, and starts the
 * chosen report. Command1 prints through the menu object directly, while the other nine open a
 * period dialog for their own PeriodKind. Those dialogs share the one ReportsMenu and
 * PeriodReports owned by the screen, and they are run through runner_, so a replaced runner sees
 * all of them. The panel belongs to no layout, so the resize and show events place it by hand.
 */
#include "reports/forms/frmreports.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/skin.h"
#include "common/twips.h"
#include "reports/forms/frmrperiod.h"
#include "shell/picturebutton.h"

#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The exit pictures live in the shell's resources.
static void initReportFormResources() { Q_INIT_RESOURCE(shell); }

namespace wb {

namespace {
QPixmap exitPicture(bool hover) {
    return QIcon(hover ? QStringLiteral(":/shell/icons/exit_hover.svg") : QStringLiteral(":/shell/icons/exit.svg"))
        .pixmap(64, 64);
}
}  // namespace

FrmReports::FrmReports(Database& db, AppSession& session, Prompter& prompter, Clock& clock, QWidget* parent)
    : QWidget(parent), menu_(db, session, prompter), periods_(db, session, prompter, clock), session_(session),
      prompter_(prompter), runner_([](QDialog& d) { d.exec(); }) {
    // Has to come before exitPicture() is called below: resources linked in from a static library
    // are not found until they are registered.
    initReportFormResources();
    setObjectName(QStringLiteral("FrmReports"));
    setWindowTitle(QStringLiteral("تقارير"));
    setLayoutDirection(Qt::RightToLeft);
    // Needed here and on Frame1: without tracking, move events arrive only while a mouse button is
    // held, and mouseMoveEvent could not put the normal exit picture back.
    setMouseTracking(true);
    applySkin(this);
    menu_.setParentWidget(this);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::NoFrame);
    Frame1->setAutoFillBackground(true);
    QPalette pal = Frame1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Frame1->setPalette(pal);
    Frame1->setMouseTracking(true);

    auto* v = new QVBoxLayout(Frame1);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    v->addLayout(grid);
    // Holds the address of each member pointer so that the loop can create the button and store
    // it. The name becomes the object name, by which the level rule at the end finds the button.
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
    } buttons[] = {
        {&Command1, "Command1", "طباعة اكواد المستخدمين"},  {&Command2, "Command2", "عدد مرات دخول سيارة معينة"},
        {&Command3, "Command3", "عميل معين خلال فترة"},     {&Command4, "Command4", "العملاء خلال فترة"},
        {&Command5, "Command5", "عدد الاوزان خلال فترة"},    {&Command6, "Command6", "الصادر / الوارد"},
        {&Command7, "Command7", "الاوزان الملغاه خلال فترة"}, {&Command8, "Command8", "شحنة معينة خلال فترة"},
        {&Command9, "Command9", "الشحنات"},                 {&Command10, "Command10", "حركة سيارة معينة خلال فترة"},
    };
    // A twip is 1/1440 inch, so at 96 dots per inch this is 249 by 35 pixels.
    const QSize size(twipsToPixels(3735, this), twipsToPixels(525, this));
    // The bound must match the table above. Index 4, Command5, lands in row 2, column 0.
    for (int i = 0; i < 10; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[i].caption), Frame1);
        b->setObjectName(QString::fromLatin1(buttons[i].name));
        b->setFixedSize(size);
        // Column 0 is the right one in a right-to-left layout.
        grid->addWidget(b, i / 2, i % 2);
        *buttons[i].button = b;
    }
    Image7 = new PictureButton(exitPicture(false), Frame1);
    Image7->setObjectName(QStringLiteral("Image7"));
    Image7->setHoverPixmap(exitPicture(true));
    Image7->setFixedSize(72, 72);
    // AlignAbsolute keeps the picture at the physical left; a plain AlignLeft would be mirrored in
    // this right-to-left layout.
    v->addWidget(Image7, 0, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignBottom);
    Frame1->adjustSize();

    connect(Command1, &QPushButton::clicked, this, &FrmReports::Command1_Click);
    // Copies the button pointers, so it must stay below the loop that assigns them.
    const struct {
        QPushButton* button;
        PeriodKind kind;
    } dialogs[] = {{Command2, PeriodKind::CarCount}, {Command3, PeriodKind::Clint},     {Command4, PeriodKind::ClintS},
                   {Command5, PeriodKind::WeightCount}, {Command6, PeriodKind::InOut}, {Command7, PeriodKind::DelWeight},
                   {Command8, PeriodKind::Cargo},    {Command9, PeriodKind::CargoS},    {Command10, PeriodKind::Car}};
    for (const auto& d : dialogs) {
        // A copy for the lambda to hold, since the table and d are gone by the time of a click.
        const PeriodKind kind = d.kind;
        connect(d.button, &QPushButton::clicked, this, [this, kind] { openPeriodDialog(kind); });
    }
    connect(Image7, &PictureButton::clicked, this, &FrmReports::Image7_Click);

    // The level rule, checked on every load.
    for (const QString& name : ReportsMenu::disabledButtons(session_.permLevel()))
        if (auto* b = Frame1->findChild<QPushButton*>(name)) b->setEnabled(false);
    resize(Frame1->width() + 80, Frame1->height() + 80);
}

void FrmReports::Command1_Click() {
    guarded(prompter_, [this] { menu_.printOperatorList(); });
}

// The dialog lives on the stack for one run, so a runner must be done with it when it returns; the
// default exec() blocks until then.
void FrmReports::openPeriodDialog(PeriodKind kind) {
    guarded(prompter_, [&] {
        FrmRPeriod dlg(kind, periods_, menu_, prompter_, session_, this);
        runner_(dlg);
    });
}

// Inside an MDI area the surrounding subwindow is what has to close; standing alone, the screen
// closes itself.
void FrmReports::Image7_Click() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

// A panel 400 high in a screen 300 high would start at -50; the lower bound of 0 keeps its top
// edge in view.
void FrmReports::placeFrame() {
    // Centred across the width: half the screen's width minus half the panel's.
    Frame1->move(width() / 2 - Frame1->width() / 2, std::max(0, (height() - Frame1->height()) / 2));
}

void FrmReports::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeFrame();
}

void FrmReports::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Done on showing because the subwindow becomes the parent after construction.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no control box
    placeFrame();
}

void FrmReports::mouseMoveEvent(QMouseEvent* e) {
    Image7->showNormal();  // the screen's background puts the normal picture back
    QWidget::mouseMoveEvent(e);
}

}  // namespace wb
