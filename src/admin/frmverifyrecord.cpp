/*
 * Runs verifyRecord() on a worker thread and shows its progress, findings or failure in the
 * dialog. start() resets the state and launches the worker, which posts progress back to the
 * dialog's thread and leaves its outcome in plain members. The thread's finished signal then leads
 * to showResult(), which joins the worker before reading them. cancel() only raises a flag the
 * worker looks at between steps, while stopWorker(), used on closing and destruction, also waits
 * for the end. A non-null worker_ means a check is running.
 */
#include "admin/frmverifyrecord.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "data/database.h"
#include "shell/namedbutton.h"
#include "weighing/shared/weighingform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace wb {

namespace {
QLabel* caption(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
}  // namespace

QString FrmVerifyRecord::runningText() { return QStringLiteral("جار فحص سجل الوزن... يمكن إيقاف الفحص في أي وقت"); }

QString FrmVerifyRecord::cancelledText() { return QStringLiteral("أوقف الفحص قبل أن يكتمل، فلم تعرف حالة سجل الوزن"); }

// The connection string and folder are copied into const members, so the worker can read them
// without touching the session.
FrmVerifyRecord::FrmVerifyRecord(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), conStr_(context.session.ConStr), appDir_(context.session.AppDir), prompter_(context.prompter) {
    setObjectName(QStringLiteral("FrmVerifyRecord"));
    setWindowTitle(QStringLiteral("فحص سجل الوزن"));
    setLayoutDirection(Qt::RightToLeft);
    resize(700, 450);

    lblProgress = caption(this, "lblProgress", QStringLiteral("سير الفحص"));
    prgCheck = new QProgressBar(this);
    prgCheck->setObjectName(QStringLiteral("prgCheck"));
    prgCheck->setRange(0, 100);
    prgCheck->setValue(0);
    tieLabel(lblProgress, prgCheck);

    lblResult = caption(this, "lblResult", QStringLiteral("النتيجة"));
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    QFont bold = lblSummary->font();
    bold.setBold(true);
    lblSummary->setFont(bold);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, because setting those picks a focus policy of its own;
    // StrongFocus lets Tab reach the summary.
    lblSummary->setFocusPolicy(Qt::StrongFocus);
    tieLabel(lblResult, lblSummary);

    lblFindings = caption(this, "lblFindings", QStringLiteral("الملاحظات"));
    lstFindings = new QListWidget(this);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFindings->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFindings->setWordWrap(true);
    tieLabel(lblFindings, lstFindings);

    cmdStart = namedButton(this, "cmdStart", QStringLiteral("فحص"));
    cmdCancel = namedButton(this, "cmdCancel", QStringLiteral("إيقاف"));
    cmdClose = namedButton(this, "cmdClose", QStringLiteral("إغلاق"));
    cmdCancel->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblProgress, 0, 0);
    grid->addWidget(prgCheck, 0, 1);
    grid->addWidget(lblResult, 1, 0, Qt::AlignTop);
    grid->addWidget(lblSummary, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdStart);
    bar->addWidget(cmdCancel);
    bar->addStretch();
    bar->addWidget(cmdClose);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addWidget(lblFindings);
    all->addWidget(lstFindings, 1);
    all->addLayout(bar);

    connect(cmdStart, &QPushButton::clicked, this, &FrmVerifyRecord::start);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmVerifyRecord::cancel);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The worker's function uses this object, and destroying a QThread that still runs aborts the
// program, so it is joined first.
FrmVerifyRecord::~FrmVerifyRecord() { stopWorker(); }

void FrmVerifyRecord::load() { start(); }

void FrmVerifyRecord::start() {
    if (worker_) return;
    // These members have no lock; they can be reset here because no worker exists yet.
    stop_ = false;
    stopped_ = false;
    error_.clear();
    result_ = {};
    lstFindings->clear();
    lblSummary->setText(runningText());
    prgCheck->setValue(0);
    cmdStart->setEnabled(false);
    cmdCancel->setEnabled(true);
    // A connection of its own: Qt's connections belong to the thread that opened them.
    worker_.reset(QThread::create([this] {
        // An exception must not leave the thread's function, since that would end the program; its
        // text is kept for showResult().
        try {
            const std::unique_ptr<Database> db = Database::open(conStr_, appDir_);
            result_ = record::verifyRecord(*db, [this](qint64 done, qint64 total) {
                if (stop_) {
                    // Records that the check was really cut short. A stop request that comes after
                    // the last callback leaves this false, and the complete result is shown.
                    stopped_ = true;
                    return false;
                }
                // Widgets may be touched only from the GUI thread, so the numbers are copied into
                // a call queued there.
                QMetaObject::invokeMethod(this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
                return true;
            });
        } catch (...) {
            error_ = failureText(std::current_exception());
        }
    }));
    // Connected before start(), so that even a very short check cannot finish unnoticed.
    connect(worker_.get(), &QThread::finished, this, &FrmVerifyRecord::showResult);
    worker_->start();
}

void FrmVerifyRecord::cancel() {
    if (!worker_) return;
    stop_ = true;
    // Stays disabled until showResult() finds the worker ended; a second request would add
    // nothing.
    cmdCancel->setEnabled(false);
}

void FrmVerifyRecord::showProgress(qint64 done, qint64 total) {
    // A queued report can arrive after the worker was joined, and a total of 0 would divide by
    // zero. With 50 of 200 done the bar shows 25.
    if (!worker_ || total <= 0) return;
    prgCheck->setValue(int(std::min<qint64>(100, done * 100 / total)));
}

void FrmVerifyRecord::showResult() {
    if (!worker_) return;
    // finished is emitted just before the thread ends, so the wait is needed before deleting it;
    // it also makes the worker's last writes visible here.
    worker_->wait();
    worker_.reset();
    cmdStart->setEnabled(true);
    cmdCancel->setEnabled(false);
    // Failure is tested first, then a stop; only a check that passed both has a result to show.
    if (!error_.isEmpty()) {
        prgCheck->setValue(0);
        lblSummary->setText(QStringLiteral("لم يكتمل الفحص"));
        prompter_.critical(QStringLiteral("تعذر فحص سجل الوزن:\n%1").arg(error_));
        emit checkEnded();
        return;
    }
    if (stopped_) {
        lblSummary->setText(cancelledText());
        emit checkEnded();
        return;
    }
    // The last progress report may have fallen short of the full total.
    prgCheck->setValue(100);
    lblSummary->setText(result_.arabicSummary());
    for (const record::Finding& f : result_.findings) lstFindings->addItem(f.arabicLine());
    if (result_.moreFindings > 0)
        lstFindings->addItem(QStringLiteral("و%1 ملاحظة أخرى لم تعرض هنا").arg(result_.moreFindings));
    emit checkEnded();
}

// Blocks the calling thread until the worker reaches its next callback or ends. The signal is then
// disconnected, so this path shows no result and does not emit checkEnded().
void FrmVerifyRecord::stopWorker() {
    if (!worker_) return;
    stop_ = true;
    worker_->wait();
    disconnect(worker_.get(), nullptr, this, nullptr);
    worker_.reset();
}

// Accept, reject and the close box all come through here.
void FrmVerifyRecord::done(int r) {
    // Closing stops the check: it ends at its next step.
    stopWorker();
    QDialog::done(r);
}

}  // namespace wb
