#pragma once
#include "record/verify.h"
#include "shell/screencontext.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;

namespace wb {

class Prompter;

// "فحص سجل الوزن": the check of the weighing record (verifyRecord) on a
// worker thread with a connection of its own, with its progress, a way to
// stop it, and its result in Arabic.
class FrmVerifyRecord : public QDialog {
    Q_OBJECT
public:
    explicit FrmVerifyRecord(const ScreenContext& context, QWidget* parent = nullptr);
    ~FrmVerifyRecord() override;
    // Starts the check.
    void load();
    bool running() const { return worker_ != nullptr; }

    QLabel *lblProgress, *lblResult, *lblFindings;
    QProgressBar* prgCheck;
    QLabel* lblSummary;
    QListWidget* lstFindings;
    QPushButton *cmdStart, *cmdCancel, *cmdClose;

    static QString runningText();
    static QString cancelledText();

public slots:
    void start();
    void cancel();

signals:
    // The check ended: finished, stopped or failed; its result is shown.
    void checkEnded();

protected:
    void done(int r) override;

private:
    void showProgress(qint64 done, qint64 total);
    void showResult();
    void stopWorker();

    const QString conStr_, appDir_;
    Prompter& prompter_;
    std::unique_ptr<QThread> worker_;
    std::atomic<bool> stop_{false};
    // Written by the worker, read once it has ended.
    record::VerifyResult result_;
    QString error_;
    bool stopped_ = false;
};

}  // namespace wb
