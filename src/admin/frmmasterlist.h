#pragma once
#include "admin/masterlist.h"

#include <QDialog>

class QTableView;

namespace wb {

class NavBar;
class Prompter;
struct ScreenContext;

// The one editor of the five master lists: a grid over the list's table with
// a navigation bar; rows are added, edited and deleted in place.
class FrmMasterList : public QDialog {
    Q_OBJECT
public:
    FrmMasterList(const MasterList& list, const ScreenContext& context, QWidget* parent = nullptr);
    void load();
    MasterListModel* model() const { return model_; }

    QTableView* DataGrid1;
    NavBar* Adodc1;

public slots:
    // Writes a pending change; false (and a message) when it was refused.
    bool commit();
    void addRow();
    void deleteRow();
    // Drops the pending change; the grid shows the stored rows again.
    void abandonChanges();
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void rowChanged(int row, int previous);
    void goToRow(int row);
    int firstEditableColumn() const;

    Prompter& prompter_;
    MasterListModel* model_;
    bool moving_ = false;
};

}  // namespace wb
