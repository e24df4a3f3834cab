/*
 * Builds the audit log window and walks through the rows page by page. showPage() reads the filter
 * from the boxes, asks browser_ for the rows below a given id and refills the grid. starts_ works
 * as a stack of page starts: search() resets it to one open start, older() pushes the last id
 * shown and newer() pops one, so its size is the page number. load() must follow the constructor,
 * which sets no period and runs no search.
 */
#include "admin/frmauditlog.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "data/auditlog.h"
#include "shell/namedbutton.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wb {

namespace {
QDateTimeEdit* dateTimeBox(QWidget* parent, const char* name) {
    auto* d = new QDateTimeEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    // Dates and times read left to right inside the right-to-left window; set
    // before the format, which the box would otherwise store mirrored.
    d->setLayoutDirection(Qt::LeftToRight);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    d->setCalendarPopup(true);
    return d;
}
}  // namespace

FrmAuditLog::FrmAuditLog(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), prompter_(context.prompter), browser_(context.db) {
    setObjectName(QStringLiteral("FrmAuditLog"));
    setWindowTitle(QStringLiteral("سجل العمليات"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1000, 600);

    dtFrom = dateTimeBox(this, "dtFrom");
    dtTo = dateTimeBox(this, "dtTo");
    cboAction = new QComboBox(this);
    cboAction->setObjectName(QStringLiteral("cboAction"));
    // Empty item data stands for no choice of action; filter() passes on the data, not the label.
    cboAction->addItem(QStringLiteral("كل العمليات"), QString());
    for (const QString& a : audit::allActions()) cboAction->addItem(a, a);
    txtCarNo = new QLineEdit(this);
    txtCarNo->setObjectName(QStringLiteral("txtCarNo"));
    cmdSearch = namedButton(this, "cmdSearch", QStringLiteral("عرض"));
    cmdSearch->setDefault(true);

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("من"), this), 0, 0);
    filters->addWidget(dtFrom, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("إلى"), this), 0, 2);
    filters->addWidget(dtTo, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("العملية"), this), 1, 0);
    filters->addWidget(cboAction, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("رقم السيارة"), this), 1, 2);
    filters->addWidget(txtCarNo, 1, 3);
    filters->addWidget(cmdSearch, 0, 4, 2, 1);

    grdAudit = new QTableWidget(0, AuditBrowser::csvHeader().size(), this);
    grdAudit->setObjectName(QStringLiteral("grdAudit"));
    grdAudit->setHorizontalHeaderLabels(AuditBrowser::csvHeader());
    grdAudit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAudit->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAudit->verticalHeader()->hide();
    grdAudit->horizontalHeader()->setStretchLastSection(true);

    cmdNewest = namedButton(this, "cmdNewest", QStringLiteral("الأحدث"));
    cmdNewer = namedButton(this, "cmdNewer", QStringLiteral("السابق"));
    cmdOlder = namedButton(this, "cmdOlder", QStringLiteral("التالي"));
    cmdExport = namedButton(this, "cmdExport", QStringLiteral("تصدير CSV"));
    cmdClose = namedButton(this, "cmdClose", QStringLiteral("إغلاق"));
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    auto* bar = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(cmdNewest), static_cast<QWidget*>(cmdNewer),
                       static_cast<QWidget*>(cmdOlder), static_cast<QWidget*>(lblPage)})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(cmdExport);
    bar->addWidget(cmdClose);

    auto* all = new QVBoxLayout(this);
    all->addLayout(filters);
    all->addWidget(grdAudit, 1);
    all->addLayout(bar);

    connect(cmdSearch, &QPushButton::clicked, this, &FrmAuditLog::search);
    connect(cmdNewest, &QPushButton::clicked, this, &FrmAuditLog::search);
    connect(cmdOlder, &QPushButton::clicked, this, &FrmAuditLog::older);
    connect(cmdNewer, &QPushButton::clicked, this, &FrmAuditLog::newer);
    connect(cmdExport, &QPushButton::clicked, this, [this] { exportTo(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmAuditLog::load() {
    const QDateTime now = QDateTime::currentDateTime();
    // The period is yesterday 00:00 to today 23:59: opened on the 10th at 08:30, it runs from the
    // 9th 00:00 to the 10th 23:59.
    dtTo->setDateTime(QDateTime(now.date(), QTime(23, 59)));
    dtFrom->setDateTime(QDateTime(now.date().addDays(-1), QTime(0, 0)));
    search();
}

AuditFilter FrmAuditLog::filter() const {
    AuditFilter f;
    f.from = dtFrom->dateTime();
    // The box shows minutes only, so the end is moved to second 59: a chosen 14:30 becomes
    // 14:30:59, and rows written during that minute still fall inside the period.
    f.to = QDateTime(dtTo->date(), QTime(dtTo->time().hour(), dtTo->time().minute(), 59));
    f.action = cboAction->currentData().toString();
    f.carNo = txtCarNo->text();
    return f;
}

// below is the id under which the page begins, or none for the newest rows. The page label and the
// button for newer rows are set from starts_, so callers must bring it up to date first.
void FrmAuditLog::showPage(std::optional<qint64> below) {
    guarded(prompter_, [&] {
        rows_ = browser_.page(filter(), below);
        grdAudit->setRowCount(int(rows_.size()));
        for (int i = 0; i < rows_.size(); ++i) {
            const AuditRow& r = rows_[i];
            // Times and the recorded values read in their own direction inside the right-to-left grid.
            const QString cells[] = {QString::number(r.id),      ltrIsolate(r.time),         r.userId,
                                     r.userName,                 r.action,                   r.ticketNo,
                                     firstStrongIsolate(r.carNo), firstStrongIsolate(r.before), firstStrongIsolate(r.after)};
            // The nine cells stand in the order of csvHeader(), which gives the grid its columns,
            // so a new column needs a cell above and a higher bound here. The grid owns the items
            // and deletes those it replaces.
            for (int c = 0; c < 9; ++c) grdAudit->setItem(i, c, new QTableWidgetItem(cells[c]));
        }
        grdAudit->resizeColumnsToContents();
        lblPage->setText(QStringLiteral("صفحة %1").arg(starts_.size()));
        cmdNewer->setEnabled(starts_.size() > 1);
        // A full page may have older rows behind it, a short one has none. When the rows end
        // exactly at a page boundary, one further page can be opened and is empty.
        cmdOlder->setEnabled(rows_.size() == AuditBrowser::kPageSize);
    });
}

void FrmAuditLog::search() {
    starts_ = {std::nullopt};
    showPage(std::nullopt);
}

void FrmAuditLog::older() {
    // The next page begins below the last id shown. A short page stops here, so last() is not
    // asked of an empty list.
    if (rows_.size() < AuditBrowser::kPageSize) return;
    starts_ << rows_.last().id;
    showPage(starts_.last());
}

void FrmAuditLog::newer() {
    if (starts_.size() < 2) return;
    // Dropping the current start leaves that of the page before: from {none, 900, 850} on page 3
    // it goes back to {none, 900}, and page 2 is read again below 900.
    starts_.removeLast();
    showPage(starts_.last());
}

void FrmAuditLog::exportTo(QString path) {
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("تصدير سجل العمليات"), QStringLiteral("auditlog.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    guarded(prompter_, [&] {
        int n = 0;
        // The filter is read from the boxes again and no page bound is passed, so the export does
        // not depend on the page shown. A returned error is thrown to leave the block before the
        // success message.
        const QString error = browser_.exportCsv(filter(), path, &n);
        if (!error.isEmpty()) throw Failure(error);
        prompter_.ask(QStringLiteral("تم تصدير %1 عملية الى الملف").arg(n));
    });
}

}  // namespace wb
