/*
 * Lets a supervisor go through the open flags and decide them. load() checks the level, then
 * refresh() sweeps for long-pending vehicles and starts again from the newest flag. The position
 * is held in top_, earlier_ and more_, which readPage() turns into page_ and the table rows. A
 * decision goes to the store by flag id and the page is then read again, so the rows follow the
 * database and not local edits. Row numbers of the table are indexes into page_, so the two must
 * be filled together.
 */
#include "supervision/frmreview.h"

#include "common/appsession.h"
#include "common/clock.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "devices/photostore.h"
#include "shell/namedbutton.h"
#include "supervision/rulecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wb::supervision {

namespace {
// The flags leave out Qt::ItemIsEditable, so a cell can be selected but not typed into.
// leftToRight only centres the text and sets no direction. The table owns the item once setItem()
// has it.
QTableWidgetItem* cell(const QString& text, bool leftToRight = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (leftToRight) item->setTextAlignment(Qt::AlignCenter);
    return item;
}
}  // namespace

// Builds the controls and connections and leaves page_ empty; load() fills the dialog. The clock
// is borrowed, may be null, and must outlive the dialog, as must the database, session and
// prompter kept by reference.
FrmReview::FrmReview(const ScreenContext& context, QWidget* parent, Clock* clock)
    : QDialog(parent), db_(context.db), session_(context.session), prompter_(context.prompter), clock_(clock),
      store_(context.db, context.session, context.prompter) {
    setObjectName(QStringLiteral("FrmReview"));
    setWindowTitle(QStringLiteral("مراجعة المشرف"));
    setLayoutDirection(Qt::RightToLeft);

    LblCount = new QLabel(this);
    LblCount->setObjectName(QStringLiteral("LblCount"));
    QFont bold = LblCount->font();
    bold.setBold(true);
    LblCount->setFont(bold);

    GrdFlags = new QTableWidget(0, ColCount, this);
    GrdFlags->setObjectName(QStringLiteral("GrdFlags"));
    GrdFlags->setAccessibleName(QStringLiteral("الملاحظات المفتوحة"));
    GrdFlags->setHorizontalHeaderLabels({QStringLiteral("الوقت"), QStringLiteral("القاعدة"), QStringLiteral("التذكرة"),
                                         QStringLiteral("رقم السيارة"), QStringLiteral("الوزن"), QStringLiteral("المحطة"),
                                         QStringLiteral("التفاصيل")});
    GrdFlags->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdFlags->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdFlags->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdFlags->verticalHeader()->hide();
    GrdFlags->horizontalHeader()->setStretchLastSection(true);
    GrdFlags->setColumnWidth(ColTime, 135);
    GrdFlags->setColumnWidth(ColRule, 250);
    GrdFlags->setColumnWidth(ColTicket, 70);
    GrdFlags->setColumnWidth(ColCar, 110);
    GrdFlags->setColumnWidth(ColWeight, 80);
    GrdFlags->setColumnWidth(ColStation, 90);
    GrdFlags->setMinimumSize(1000, 300);
    GrdFlags->setWordWrap(false);

    CmdPrevious = namedButton(this, "CmdPrevious", QStringLiteral("الصفحة السابقة"));
    CmdNext = namedButton(this, "CmdNext", QStringLiteral("الصفحة التالية"));
    CmdRefresh = namedButton(this, "CmdRefresh", QStringLiteral("تحديث"));

    LblPhoto = new QLabel(this);
    LblPhoto->setObjectName(QStringLiteral("LblPhoto"));
    LblPhoto->setAlignment(Qt::AlignCenter);
    // This size is also the box into which showSelected() scales a picture.
    LblPhoto->setFixedSize(240, 180);
    LblPhoto->setFrameShape(QFrame::StyledPanel);
    LblPhoto->hide();

    auto* lblNote = new QLabel(QStringLiteral("ملاحظة المشرف"), this);
    lblNote->setObjectName(QStringLiteral("LblNote"));
    TxtNote = new QLineEdit(this);
    TxtNote->setObjectName(QStringLiteral("TxtNote"));
    TxtNote->setAccessibleName(lblNote->text());
    lblNote->setBuddy(TxtNote);
    CmdApprove = namedButton(this, "CmdApprove", QStringLiteral("قبول"));
    CmdReject = namedButton(this, "CmdReject", QStringLiteral("رفض"));
    CmdClose = namedButton(this, "CmdClose", QStringLiteral("اغلاق"));

    auto* top = new QHBoxLayout;
    top->addWidget(LblCount);
    top->addStretch(1);
    top->addWidget(CmdRefresh);
    top->addWidget(CmdPrevious);
    top->addWidget(CmdNext);
    auto* middle = new QHBoxLayout;
    middle->addWidget(GrdFlags, 1);
    middle->addWidget(LblPhoto, 0, Qt::AlignTop);
    auto* decision = new QHBoxLayout;
    decision->addWidget(lblNote);
    decision->addWidget(TxtNote, 1);
    decision->addWidget(CmdApprove);
    decision->addWidget(CmdReject);
    decision->addSpacing(24);
    decision->addWidget(CmdClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addLayout(top);
    lay->addLayout(middle, 1);
    lay->addLayout(decision);

    connect(CmdRefresh, &QPushButton::clicked, this, &FrmReview::refresh);
    connect(CmdNext, &QPushButton::clicked, this, &FrmReview::nextPage);
    connect(CmdPrevious, &QPushButton::clicked, this, &FrmReview::previousPage);
    connect(CmdApprove, &QPushButton::clicked, this, &FrmReview::approve);
    connect(CmdReject, &QPushButton::clicked, this, &FrmReview::reject);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(GrdFlags, &QTableWidget::itemSelectionChanged, this, &FrmReview::showSelected);
}

// The level is tested before refresh(), so a user below 3 starts neither the sweep nor a read.
bool FrmReview::load() {
    applySkin(this);
    if (session_.permLevel() < 3) {
        prompter_.critical(QStringLiteral("مراجعة المشرف لمستخدم الصلاحية الثالثة فقط"));
        return false;
    }
    refresh();
    return true;
}

// The sweep is guarded apart from the read, so a failure in it does not keep the page from being
// read. It runs first so that the flags it raises can appear on that page.
void FrmReview::refresh() {
    guarded(prompter_, [this] {
        sweepLongPending(db_, session_, clock_ ? clock_->now() : QDateTime::currentDateTime());
    });
    top_ = 0;
    earlier_.clear();
    readPage();
}

// Pages follow ids and not row offsets, so flags decided meanwhile do not make the next page skip
// rows. With a first page of ids 200 down to 151, earlier_ becomes [0] and top_ becomes 151, so
// the next page starts at 150 or below. The test is needed because this public slot can be called
// while the button is disabled.
void FrmReview::nextPage() {
    if (!more_ || page_.isEmpty()) return;
    earlier_ << top_;
    top_ = page_.last().id;
    readPage();
}

// Takes back the top that nextPage() put away: with earlier_ at [0, 151] it leaves [0] and reads
// below 151 again.
void FrmReview::previousPage() {
    if (earlier_.isEmpty()) return;
    top_ = earlier_.takeLast();
    readPage();
}

void FrmReview::readPage() {
    page_.clear();
    more_ = false;
    qint64 open = 0;
    guarded(prompter_, [this, &open] {
        // One row past the page says whether another follows.
        page_ = store_.openPage(top_, pageSize + 1);
        // With pageSize 50, a 51st row sets more_ and is dropped; it opens the next page, whose
        // top is the last id kept here.
        more_ = page_.size() > pageSize;
        if (more_) page_.removeLast();
        open = store_.openCount();
    });
    // Everything on this page was decided: the page before it, if any.
    if (page_.isEmpty() && !earlier_.isEmpty()) {
        // Each call takes one top off earlier_, so the recursion ends at the newest page at the
        // latest.
        top_ = earlier_.takeLast();
        readPage();
        return;
    }
    LblCount->setText(QStringLiteral("الملاحظات المفتوحة: %1").arg(open));
    LblCount->setAccessibleName(LblCount->text());
    // Going through zero rows drops the old items and selection before the new page is filled in.
    GrdFlags->setRowCount(0);
    GrdFlags->setRowCount(int(page_.size()));
    for (int row = 0; row < page_.size(); ++row) {
        const Flag& f = page_[row];
        GrdFlags->setItem(row, ColTime, cell(f.raisedAt.toString(QStringLiteral("yyyy/MM/dd HH:mm")), true));
        GrdFlags->setItem(row, ColRule, cell(ruleTitle(f.rule)));
        // A flag may have no ticket, as with a deck pass, and then the cell stays empty instead of
        // showing 0.
        GrdFlags->setItem(row, ColTicket, cell(f.ticket.isNull() ? QString() : QString::number(f.ticket.toLongLong()), true));
        GrdFlags->setItem(row, ColCar, cell(f.carNo));
        GrdFlags->setItem(row, ColWeight, cell(f.weight.isNull() ? QString() : generalNumber(f.weight.toDouble()), true));
        GrdFlags->setItem(row, ColStation, cell(f.station));
        auto* detail = cell(f.detail);
        detail->setToolTip(f.detail);
        GrdFlags->setItem(row, ColDetail, detail);
    }
    CmdPrevious->setEnabled(!earlier_.isEmpty());
    CmdNext->setEnabled(more_);
    if (!page_.isEmpty()) GrdFlags->setCurrentCell(0, ColTime);
    // Called directly as well, because an empty page selects nothing and the buttons and picture
    // must still be brought up to date.
    showSelected();
}

void FrmReview::showSelected() {
    const int row = GrdFlags->currentRow();
    // The current row can remain after the selection is cleared, so both are tested before a
    // decision is allowed.
    const bool any = row >= 0 && row < page_.size() && !GrdFlags->selectedItems().isEmpty();
    CmdApprove->setEnabled(any);
    CmdReject->setEnabled(any);
    // Cleared before the early returns below, so a flag without a readable picture does not show
    // the previous one's.
    LblPhoto->clear();
    LblPhoto->hide();
    if (!any || page_[row].photo.isEmpty()) return;
    const QString path = QDir(devices::PhotoStore(session_).folder()).filePath(page_[row].photo);
    if (!QFileInfo::exists(path)) return;
    const QPixmap picture(path);
    if (picture.isNull()) return;
    // The proportions are kept: a 1920x1080 picture becomes 240x135 in the 240x180 label.
    LblPhoto->setPixmap(picture.scaled(LblPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    LblPhoto->setAccessibleName(QStringLiteral("صورة الميزان: %1").arg(ruleTitle(page_[row].rule)));
    LblPhoto->show();
}

void FrmReview::decide(bool approve) {
    const int row = GrdFlags->currentRow();
    if (row < 0 || row >= page_.size()) return;
    // The id is copied out because readPage() clears page_.
    const qint64 id = page_[row].id;
    bool done = false;
    // A flag another supervisor decided meanwhile is said by the store; the
    // page is read again either way.
    guarded(prompter_, [&] { done = store_.decide(id, approve, TxtNote->text()); });
    // The note is kept when the decision was not stored, so it need not be typed again.
    if (done) TxtNote->clear();
    readPage();
    // The flag that moved into the decided one's place is next.
    if (!page_.isEmpty()) GrdFlags->setCurrentCell(qMin(row, int(page_.size()) - 1), ColTime);
}

}  // namespace wb::supervision
