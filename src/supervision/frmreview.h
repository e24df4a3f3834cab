#pragma once
#include "shell/screencontext.h"
#include "supervision/flags.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace wb {
class Clock;
}

namespace wb::supervision {

// "مراجعة المشرف": the open flags, newest first, a page at a time along the
// flags' id; the selected one approved or rejected with a note. Opening and
// "تحديث" first flag the vehicles pending too long. Level 3.
class FrmReview : public QDialog {
    Q_OBJECT
public:
    // clock: the moment the long-pending sweep stands at (the system's when null).
    explicit FrmReview(const ScreenContext& context, QWidget* parent = nullptr, Clock* clock = nullptr);
    // Sweeps and shows the newest page; false (after a message) below level 3.
    bool load();

    // Columns of GrdFlags.
    enum Column { ColTime, ColRule, ColTicket, ColCar, ColWeight, ColStation, ColDetail, ColCount };
    int pageSize = 50;

    QLabel* LblCount;
    QTableWidget* GrdFlags;
    QPushButton *CmdPrevious, *CmdNext, *CmdRefresh;
    QLabel* LblPhoto;
    QLineEdit* TxtNote;
    QPushButton *CmdApprove, *CmdReject, *CmdClose;

    // The flags of the page shown, in the table's order.
    const QList<Flag>& page() const { return page_; }

public slots:
    void refresh();
    void nextPage();
    void previousPage();
    void approve() { decide(true); }
    void reject() { decide(false); }

private:
    void decide(bool approve);
    // Reads the page that starts below top_ (0: the newest).
    void readPage();
    void showSelected();

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    Clock* clock_;
    FlagStore store_;
    QList<Flag> page_;
    qint64 top_ = 0;           // the page shows flags with id below this (0: from the newest)
    QList<qint64> earlier_;    // the tops of the pages before this one
    bool more_ = false;        // whether older flags follow this page
};

}  // namespace wb::supervision
