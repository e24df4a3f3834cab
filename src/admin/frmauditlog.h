#pragma once
#include "admin/auditbrowser.h"
#include "shell/screencontext.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace wb {

class Prompter;

// "سجل العمليات": the audit trail, newest first, a page at a time, filtered
// by period, action and car number, exportable to CSV. Reading is AuditBrowser's.
class FrmAuditLog : public QDialog {
    Q_OBJECT
public:
    explicit FrmAuditLog(const ScreenContext& context, QWidget* parent = nullptr);
    // Shows the newest page of the last day.
    void load();
    AuditFilter filter() const;

    QDateTimeEdit *dtFrom, *dtTo;
    QComboBox* cboAction;
    QLineEdit* txtCarNo;
    QPushButton *cmdSearch, *cmdNewest, *cmdNewer, *cmdOlder, *cmdExport, *cmdClose;
    QTableWidget* grdAudit;
    QLabel* lblPage;

public slots:
    void search();
    void older();
    void newer();
    // Writes the filtered rows to `path` (asks for one when empty).
    void exportTo(QString path = QString());

private:
    void showPage(std::optional<qint64> below);
    Prompter& prompter_;
    AuditBrowser browser_;
    QList<std::optional<qint64>> starts_;  // where each page shown so far began
    QVector<AuditRow> rows_;
};

}  // namespace wb
