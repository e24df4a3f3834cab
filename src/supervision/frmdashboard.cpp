/*
 * Shows the dashboard's figures as labels, charts and tables, renews them on a timer, and saves
 * the window as a PNG or PDF. The constructor only builds the widgets; load() does the first read
 * and starts the timer. From then on refresh() reads a DashboardData and display() keeps a copy in
 * data_ and fills the widgets from it. The tonnage pies are drawn from that copy, so changing the
 * period needs no new read. The exports picture the window as it stands, so they show the figures
 * last displayed.
 */
#include "supervision/frmdashboard.h"

#include "common/clock.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "shell/namedbutton.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace wb::supervision {

namespace {

// The pie shows this many names; the rest are one slice.
constexpr int kSlices = 6;

// The text can be selected with mouse or keyboard, so a figure can be copied out.
QLabel* figure(QWidget* parent, const char* name, const QString& accessible) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAccessibleName(accessible);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(150);
    l->setStyleSheet(QStringLiteral("QLabel { background: white; padding: 6px; }"));
    return l;
}

// The view takes ownership of the chart set on it. Animations are off, so an export made just
// after a refresh does not catch bars or slices halfway through their movement.
QChartView* chartView(QWidget* parent, const char* name, const QString& accessible) {
    auto* v = new QChartView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setAccessibleName(accessible);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(320, 240);
    auto* c = new QChart;
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    v->setChart(c);
    return v;
}

// Charts draw with their theme's fonts unless told: the application's
// (Arabic-capable) font at chart sizes.
void useFont(QChart* c, const QFont& base) {
    QFont title = base;
    title.setBold(true);
    // pointSize() is -1 for a font sized in pixels, hence the fallback to 11. A base of 12 gives a
    // title of 12 and labels of 10; a base of 9 gives labels of 8, the lower limit.
    title.setPointSize(base.pointSize() > 0 ? base.pointSize() : 11);
    c->setTitleFont(title);
    QFont small = base;
    small.setPointSize(qMax(8, title.pointSize() - 2));
    c->legend()->setFont(small);
    // Reaches just the axes already on the chart, so a caller has to add its axes before calling
    // this.
    for (QAbstractAxis* a : c->axes()) {
        a->setLabelsFont(small);
        a->setTitleFont(small);
    }
}

// Starts without rows; the headers fix the number of columns, and display() sets the row count.
QTableWidget* grid(QWidget* parent, const char* name, const QString& accessible, const QStringList& headers) {
    auto* g = new QTableWidget(0, int(headers.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setAccessibleName(accessible);
    g->setHorizontalHeaderLabels(headers);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return g;
}

// The English locale fixes digits and separators whatever the system's locale is: 1234.56 becomes
// "1,234.6".
QString tonnesText(double t) { return QLocale(QLocale::English).toString(t, 'f', 1); }

// Written without colons, which Windows does not allow in file names.
QString fileStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd-HHmm")); }

}  // namespace

// A caller may pass its own clock, which must then outlive the dialog; otherwise the dialog makes
// one. figures_ is given a reference to that clock, so ownClock_ has to be initialised first, and
// that order follows the member declarations in the class, not this list.
FrmDashboard::FrmDashboard(const ScreenContext& context, QWidget* parent, Clock* clock)
    : QDialog(parent),
      prompter_(context.prompter),
      ownClock_(clock ? nullptr : std::make_unique<Clock>()),
      figures_(context.db, context.session, context.prompter, clock ? *clock : *ownClock_) {
    setObjectName(QStringLiteral("FrmDashboard"));
    setWindowTitle(QStringLiteral("لوحة المتابعة"));
    setAccessibleName(windowTitle());
    setLayoutDirection(Qt::RightToLeft);
    resize(1200, 800);

    lblTitle = new QLabel(QStringLiteral("لوحة المتابعة"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAccessibleName(lblTitle->text());
    QFont big = lblTitle->font();
    big.setBold(true);
    // At least 12 points, which also covers a font sized in pixels, where pointSize() + 4 would be
    // 3.
    big.setPointSize(qMax(12, big.pointSize() + 4));
    lblTitle->setFont(big);
    lblUpdated = new QLabel(this);
    lblUpdated->setObjectName(QStringLiteral("lblUpdated"));
    lblUpdated->setAccessibleName(QStringLiteral("وقت التحديث"));
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setAccessibleName(QStringLiteral("خطأ التحديث"));
    lblError->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    // Stays hidden until a refresh fails; refresh() shows it and hides it again after the next
    // success.
    lblError->hide();

    lblTodayVehicles = figure(this, "lblTodayVehicles", QStringLiteral("سيارات اليوم"));
    lblTodayTonnes = figure(this, "lblTodayTonnes", QStringLiteral("أطنان اليوم"));
    lblWeekVehicles = figure(this, "lblWeekVehicles", QStringLiteral("سيارات الأسبوع"));
    lblWeekTonnes = figure(this, "lblWeekTonnes", QStringLiteral("أطنان الأسبوع"));
    lblPending = figure(this, "lblPending", QStringLiteral("السيارات المعلقة"));
    lblOnSite = figure(this, "lblOnSite", QStringLiteral("متوسط مدة البقاء"));
    lblOpenFlags = figure(this, "lblOpenFlags", QStringLiteral("ملاحظات المراجعة المفتوحة"));

    cboPeriod = new QComboBox(this);
    cboPeriod->setObjectName(QStringLiteral("cboPeriod"));
    cboPeriod->setAccessibleName(QStringLiteral("فترة الأطنان"));
    cboPeriod->addItem(QStringLiteral("اليوم"));
    cboPeriod->addItem(QStringLiteral("الأسبوع"));

    chtPerHour = chartView(this, "chtPerHour", QStringLiteral("السيارات في كل ساعة"));
    chtCargo = chartView(this, "chtCargo", QStringLiteral("الأطنان حسب الشحنة"));
    chtCustomer = chartView(this, "chtCustomer", QStringLiteral("الأطنان حسب العميل"));

    grdOperators = grid(this, "grdOperators", QStringLiteral("عدد الوزنات لكل مستخدم"),
                        {QStringLiteral("المستخدم"), QStringLiteral("وزنة أولى"), QStringLiteral("وزنة ثانية")});
    grdPending = grid(this, "grdPending", QStringLiteral("السيارات المعلقة"),
                      {QStringLiteral("التذكرة"), QStringLiteral("السيارة"), QStringLiteral("الانتظار")});

    cmdRefresh = namedButton(this, "cmdRefresh", QStringLiteral("تحديث"));
    cmdPng = namedButton(this, "cmdPng", QStringLiteral("حفظ صورة"));
    cmdPdf = namedButton(this, "cmdPdf", QStringLiteral("حفظ PDF"));
    cmdClose = namedButton(this, "cmdClose", QStringLiteral("إغلاق"));

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    // Sets the interval without starting the timer, so nothing is read before load() is called.
    tmrRefresh->setInterval(kRefreshMs);

    auto* head = new QHBoxLayout;
    head->addWidget(lblTitle);
    head->addStretch();
    head->addWidget(lblError);
    head->addWidget(lblUpdated);

    auto* figures = new QHBoxLayout;
    // Equal stretch gives the seven figures the same share of the width.
    for (QLabel* l : {lblTodayVehicles, lblTodayTonnes, lblWeekVehicles, lblWeekTonnes, lblPending, lblOnSite, lblOpenFlags})
        figures->addWidget(l, 1);

    auto* tonnageBar = new QHBoxLayout;
    auto* lblPeriod = new QLabel(QStringLiteral("أطنان"), this);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    lblPeriod->setBuddy(cboPeriod);
    tonnageBar->addWidget(lblPeriod);
    tonnageBar->addWidget(cboPeriod);
    tonnageBar->addStretch();

    auto* charts = new QGridLayout;
    charts->addWidget(chtPerHour, 0, 0, 1, 2);
    charts->addLayout(tonnageBar, 1, 0, 1, 2);
    charts->addWidget(chtCargo, 2, 0);
    charts->addWidget(chtCustomer, 2, 1);
    // The two chart rows share the height equally; the period row between them has no stretch and
    // keeps its natural height.
    charts->setRowStretch(0, 3);
    charts->setRowStretch(2, 3);

    auto* side = new QVBoxLayout;
    auto* lblOperators = new QLabel(QStringLiteral("وزنات اليوم لكل مستخدم"), this);
    lblOperators->setObjectName(QStringLiteral("lblOperators"));
    lblOperators->setBuddy(grdOperators);
    auto* lblPendingList = new QLabel(QStringLiteral("السيارات المعلقة الآن"), this);
    lblPendingList->setObjectName(QStringLiteral("lblPendingList"));
    lblPendingList->setBuddy(grdPending);
    side->addWidget(lblOperators);
    side->addWidget(grdOperators, 1);
    side->addWidget(lblPendingList);
    side->addWidget(grdPending, 1);

    auto* body = new QHBoxLayout;
    body->addLayout(charts, 5);
    body->addLayout(side, 2);

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdRefresh);
    bar->addStretch();
    bar->addWidget(cmdPng);
    bar->addWidget(cmdPdf);
    bar->addWidget(cmdClose);

    auto* all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addLayout(figures);
    all->addLayout(body, 1);
    all->addLayout(bar);

    connect(cmdRefresh, &QPushButton::clicked, this, &FrmDashboard::refresh);
    connect(tmrRefresh, &QTimer::timeout, this, &FrmDashboard::refresh);
    // Connected after the two items were added, because the first addItem() already changes the
    // current index and would call showTonnage() on a half-built window.
    connect(cboPeriod, &QComboBox::currentIndexChanged, this, [this] { showTonnage(); });
    // The lambda drops the checked state that clicked() sends and calls the export without a path,
    // so that it asks for one.
    connect(cmdPng, &QPushButton::clicked, this, [this] { exportPng(); });
    connect(cmdPdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Clock is a complete type, as the destruction of ownClock_ requires.
FrmDashboard::~FrmDashboard() = default;

// The first read happens at once, since the timer's first tick comes a full interval later.
void FrmDashboard::load() {
    refresh();
    tmrRefresh->start();
}

// The read finishes before display() starts, so when it fails the earlier figures stay on screen
// together with their own update time. Catching everything keeps an exception from leaving a slot
// and running into Qt's event loop.
void FrmDashboard::refresh() {
    try {
        display(figures_.read());
        lblError->clear();
        lblError->hide();
    } catch (...) {
        // The timer asks again: one line, never a message box on every tick.
        lblError->setText(QStringLiteral("تعذر تحديث اللوحة: %1").arg(failureText(std::current_exception())));
        lblError->show();
    }
}

void FrmDashboard::display(const DashboardData& d) {
    // Kept because showTonnage() needs the rows when the period changes and askPath() needs the
    // time, both long after this call.
    data_ = d;
    lblUpdated->setText(QStringLiteral("آخر تحديث %1").arg(d.at.toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
    lblTodayVehicles->setText(QStringLiteral("سيارات اليوم\n%1").arg(d.todayVehicles));
    lblTodayTonnes->setText(QStringLiteral("أطنان اليوم\n%1").arg(tonnesText(d.todayTonnes)));
    lblWeekVehicles->setText(QStringLiteral("سيارات الأسبوع\n%1").arg(d.weekVehicles));
    lblWeekTonnes->setText(QStringLiteral("أطنان الأسبوع\n%1").arg(tonnesText(d.weekTonnes)));
    // The list comes with the longest wait first, so first() is the longest; the empty case is
    // handled apart because first() must not be called on an empty list.
    lblPending->setText(d.pending.isEmpty() ? QStringLiteral("معلقة الآن\n0")
                                            : QStringLiteral("معلقة الآن\n%1 (أطولها %2)")
                                                  .arg(d.pending.size())
                                                  .arg(durationText(d.pending.first().waitSecs)));
    // Without a completed vehicle there is no average, and a dash says so where a duration of 0
    // would mislead.
    lblOnSite->setText(d.onSiteVehicles ? QStringLiteral("متوسط مدة البقاء\n%1").arg(durationText(d.averageOnSiteSecs))
                                        : QStringLiteral("متوسط مدة البقاء\n-"));
    lblOpenFlags->setText(QStringLiteral("ملاحظات مفتوحة\n%1").arg(d.openFlags));

    // Vehicles per hour: today beside the week's average day.
    {
        QChart* c = chtPerHour->chart();
        // Deletes the old series together with their bar sets, so the chart is rebuilt from
        // nothing on each refresh.
        c->removeAllSeries();
        // removeAxis() hands ownership of the axis back, so it must be deleted here or old axes
        // would pile up with each refresh. The loop runs over the list axes() returned, not over
        // the chart's own.
        for (QAbstractAxis* a : c->axes()) {
            c->removeAxis(a);
            delete a;
        }
        auto* today = new QBarSet(QStringLiteral("اليوم"));
        auto* week = new QBarSet(QStringLiteral("متوسط يوم في الأسبوع"));
        QStringList hours;
        // Starts at 1 so that a day without vehicles still gets an axis from 0 to 1 rather than an
        // empty range.
        int top = 1;
        for (int h = 0; h < 24; ++h) {
            // Both vectors need 24 entries and weekDays must be at least 1. With 7 vehicles at
            // this hour over 3 days the average is 2.33: the bar shows 2.3, and the axis must
            // reach at least 3.
            const double avg = double(d.weekPerHour[h]) / d.weekDays;
            *today << d.todayPerHour[h];
            *week << std::round(avg * 10) / 10;
            top = qMax(top, qMax(d.todayPerHour[h], int(std::ceil(avg))));
            hours << QString::number(h);
        }
        auto* s = new QBarSeries;
        s->append(today);
        s->append(week);
        c->addSeries(s);
        auto* x = new QBarCategoryAxis;
        x->append(hours);
        x->setTitleText(QStringLiteral("الساعة"));
        auto* y = new QValueAxis;
        y->setRange(0, top);
        y->setLabelFormat(QStringLiteral("%d"));
        // Up to 5 vehicles there is a tick for each whole number: a top of 3 gives 4 ticks, 0 to
        // 3. Above that the axis keeps 6 ticks, so the labels do not crowd.
        y->setTickCount(qMin(top, 5) + 1);
        y->setTitleText(QStringLiteral("سيارات"));
        // attachAxis() works only when the series and the axis are both on the chart already, so
        // the axes are added before the two calls below.
        c->addAxis(x, Qt::AlignBottom);
        c->addAxis(y, Qt::AlignLeft);
        s->attachAxis(x);
        s->attachAxis(y);
        c->setTitle(QStringLiteral("السيارات في كل ساعة (%1 اليوم، %2 في الأسبوع)").arg(d.todayVehicles).arg(d.weekVehicles));
        c->legend()->setAlignment(Qt::AlignBottom);
        // Called last because the new axes must exist to receive the fonts.
        useFont(c, font());
    }
    // Redraws the pies from the new data for whichever period is selected, so a refresh does not
    // reset the user's choice.
    showTonnage();

    // Rows beyond the new count are deleted with their items. In the rows that stay, setItem()
    // takes ownership of the new item and deletes the one it replaces, so nothing needs clearing
    // first.
    grdOperators->setRowCount(int(d.operators.size()));
    for (int i = 0; i < d.operators.size(); ++i) {
        const OperatorCount& o = d.operators[i];
        const QString cells[] = {o.name, QString::number(o.firsts), QString::number(o.seconds)};
        for (int c = 0; c < 3; ++c) grdOperators->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    grdPending->setRowCount(int(d.pending.size()));
    for (int i = 0; i < d.pending.size(); ++i) {
        const PendingVehicle& p = d.pending[i];
        const QString cells[] = {QString::number(p.ticket), p.carNo, durationText(p.waitSecs)};
        // Since when, on a pointer's rest.
        const QString since = p.since.isValid() ? p.since.toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
        // The tip is set on the three cells alike, so it appears wherever the pointer rests in the
        // row.
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(since);
            grdPending->setItem(i, c, item);
        }
    }
}

void FrmDashboard::showTonnage() {
    // Relies on the order in which the constructor added the items: 0 is today, 1 is the week.
    const bool week = cboPeriod->currentIndex() == 1;
    const QString period = week ? QStringLiteral("الأسبوع") : QStringLiteral("اليوم");
    const auto fill = [&](QChartView* v, const QList<Tonnage>& rows, const QString& title) {
        QChart* c = v->chart();
        c->removeAllSeries();
        auto* s = new QPieSeries;
        double rest = 0;
        for (int i = 0; i < rows.size(); ++i) {
            // Expects the rows largest first. Up to 6 rows are named in full; with 8 rows the
            // first 5 are named and the other 3 are summed into one slice, 6 slices again. The
            // second test stops a list of exactly 6 from hiding a single name behind the
            // collective slice.
            if (i < kSlices - 1 || rows.size() == kSlices) {
                QPieSlice* p = s->append(QStringLiteral("%1: %2 طن").arg(rows[i].name, tonnesText(rows[i].tonnes)), rows[i].tonnes);
                // Hides the text at the slice itself; the legend still shows it.
                p->setLabelVisible(false);
            } else {
                rest += rows[i].tonnes;
            }
        }
        // Skipped when nothing was summed, which keeps an empty entry out of the legend.
        if (rest > 0) s->append(QStringLiteral("أخرى: %1 طن").arg(tonnesText(rest)), rest);
        c->addSeries(s);
        c->setTitle(QStringLiteral("%1 (%2)").arg(title, period));
        s->setPieSize(0.75);
        c->legend()->setAlignment(Qt::AlignRight);
        // Room for a customer's whole name beside its tonnes.
        c->legend()->setMinimumWidth(qMax(200, v->width() * 3 / 5));
        useFont(c, font());
    };
    fill(chtCargo, week ? data_.cargoWeek : data_.cargoToday, QStringLiteral("الأطنان حسب الشحنة"));
    fill(chtCustomer, week ? data_.customerWeek : data_.customerToday, QStringLiteral("الأطنان حسب العميل"));
}

// The suggested name carries the time of the figures shown, not the time of the click. An empty
// result means the user cancelled the dialog.
QString FrmDashboard::askPath(const QString& title, const QString& suffix, const QString& filter) {
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("dashboard-%1%2").arg(fileStamp(data_.at), suffix));
    return QFileDialog::getSaveFileName(this, title, start, filter);
}

// A caller that passes a path gets no dialog. If the path is still empty after asking, the user
// cancelled and nothing is written.
void FrmDashboard::exportPng(QString path) {
    if (path.isEmpty()) path = askPath(QStringLiteral("حفظ صورة اللوحة"), QStringLiteral(".png"), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    guarded(prompter_, [&] {
        // grab() draws the window with its children at their present size. save() reports failure
        // only by its result, so that is turned into a Failure for guarded() to handle.
        if (!grab().save(path, "PNG")) throw Failure(QStringLiteral("تعذر حفظ الصورة في الملف %1").arg(QDir::toNativeSeparators(path)));
    });
}

// Takes its path as exportPng() does, but paints a picture of the window onto one page.
void FrmDashboard::exportPdf(QString path) {
    if (path.isEmpty()) path = askPath(QStringLiteral("حفظ اللوحة PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    guarded(prompter_, [&] {
        {
            // The writer lives in an inner block so that it is destroyed, and its file closed,
            // before the size is checked at the end.
            QPdfWriter pdf(path);
            pdf.setTitle(windowTitle());
            pdf.setCreator(QString::fromLatin1(kAppTitle));
            pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
            // The window as it shows, drawn at twice its size and fitted to the
            // page: the PDF engine draws the charts' legends only in part.
            QImage shot(size() * 2, QImage::Format_RGB32);
            // With this ratio the painter goes on using the window's own coordinates while filling
            // twice the pixels: a 1200 by 800 window gives an image of 2400 by 1600.
            shot.setDevicePixelRatio(2);
            // A new QImage holds undefined pixels, so they are set before anything is drawn.
            shot.fill(Qt::white);
            {
                // The inner block ends this painter before the image is drawn onto the page.
                QPainter ip(&shot);
                render(&ip, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            }
            // Set before painting begins and before the page is measured, since paintRectPixels()
            // below depends on it.
            pdf.setResolution(300);
            QPainter p;
            // Fails when the file cannot be opened for writing, for example in a folder without
            // write permission.
            if (!p.begin(&pdf)) throw Failure(QStringLiteral("تعذر إنشاء الملف %1").arg(QDir::toNativeSeparators(path)));
            // A4 landscape less the 10 mm margins is 277 by 190 mm, roughly 3270 by 2240 pixels at
            // 300 dpi. A 1200 by 800 window is then limited by the width and becomes about 3270 by
            // 2180.
            const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
            const QSize fit = QSize(width(), height()).scaled(page.size(), Qt::KeepAspectRatio);
            // The origin is the corner inside the margins, so the picture sits at the top left and
            // spare room falls to the right or below.
            p.drawImage(QRect(QPoint(0, 0), fit), shot);
            p.end();
        }
        // A last check on the closed file: size() is 0 for a missing file as well as for an empty
        // one.
        if (QFileInfo(path).size() <= 0) throw Failure(QStringLiteral("تعذر حفظ الملف %1").arg(QDir::toNativeSeparators(path)));
    });
}

}  // namespace wb::supervision
