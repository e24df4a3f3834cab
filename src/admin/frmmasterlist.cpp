/*
 * Runs the grid editor for one master list, chosen by the MasterList given to the constructor. A
 * cell edit waits in the model as a pending change, and commit() writes it when the operator moves
 * to another row, adds a row or closes the dialog. A refused write brings the operator back to
 * that row. moving_ marks moves made by the code itself, which must not trigger a write. load()
 * must run before the dialog is used, because it opens the table and gives the grid its model.
 */
#include "admin/frmmasterlist.h"

#include "admin/navbar.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "common/twips.h"
#include "shell/screencontext.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

namespace wb {

FrmMasterList::FrmMasterList(const MasterList& list, const ScreenContext& context, QWidget* parent)
    : QDialog(parent), prompter_(context.prompter), model_(new MasterListModel(context.db, list, this)) {
    setObjectName(QString::fromLatin1(list.dialog));
    setWindowTitle(list.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);

    DataGrid1 = new QTableView(this);
    DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DataGrid1->horizontalHeader()->setStretchLastSection(true);
    DataGrid1->verticalHeader()->setDefaultSectionSize(DataGrid1->fontMetrics().height() + 10);
    DataGrid1->verticalHeader()->setVisible(false);  // row numbers would read like the ID column
    Adodc1 = new NavBar(true, this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->addWidget(DataGrid1, 1);
    lay->addWidget(Adodc1);

    connect(Adodc1, &NavBar::firstClicked, this, [this] { goToRow(0); });
    connect(Adodc1, &NavBar::previousClicked, this, [this] { goToRow(DataGrid1->currentIndex().row() - 1); });
    connect(Adodc1, &NavBar::nextClicked, this, [this] { goToRow(DataGrid1->currentIndex().row() + 1); });
    connect(Adodc1, &NavBar::lastClicked, this, [this] { goToRow(model_->rowCount() - 1); });
    connect(Adodc1, &NavBar::addClicked, this, &FrmMasterList::addRow);
    connect(Adodc1, &NavBar::removeClicked, this, &FrmMasterList::deleteRow);
    DataGrid1->installEventFilter(this);
    resize(520, 400);
}

void FrmMasterList::load() {
    applySkin(this);
    guarded(prompter_, [this] { model_->open(); });
    DataGrid1->setModel(model_);
    for (int c = 0; c < model_->columnCount(); ++c) DataGrid1->setColumnHidden(c, !model_->visibleColumns().contains(c));
    if (!model_->visibleColumns().isEmpty())
        DataGrid1->setColumnWidth(model_->visibleColumns().first(), twipsToPixels(model_->list().firstColumnTwips, this));
    // setModel() gives the grid a new selection model, so this connection can only be made after
    // it.
    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) { rowChanged(now.row(), before.row()); });
    if (model_->rowCount() > 0) goToRow(0);
    // An empty table causes no row change, so the bar is set here as well, to row -1 of 0.
    Adodc1->setPosition(DataGrid1->currentIndex().row(), model_->rowCount());
    setFixedSize(size());
}

// Editability is asked of row 0, so callers make sure that a row exists. When no visible column is
// editable, the first visible one is taken.
int FrmMasterList::firstEditableColumn() const {
    for (int c : model_->visibleColumns())
        if (model_->flags(model_->index(0, c)) & Qt::ItemIsEditable) return c;
    return model_->visibleColumns().value(0, 0);
}

void FrmMasterList::goToRow(int row) {
    // Targets out of range are ignored, so the bar's buttons need no checks of their own: Previous
    // on row 0 asks for -1, and First on an empty table asks for row 0 of 0.
    if (row < 0 || row >= model_->rowCount()) return;
    const int col = DataGrid1->currentIndex().isValid() ? DataGrid1->currentIndex().column() : firstEditableColumn();
    DataGrid1->setCurrentIndex(model_->index(row, col));
}

void FrmMasterList::rowChanged(int row, int previous) {
    Adodc1->setPosition(row, model_->rowCount());
    // A write is tried only when an existing row is left with a change pending; previous is -1
    // when no row was current before.
    if (moving_ || previous < 0 || row == previous || !model_->hasPendingChange()) return;
    if (commit()) return;
    // Back to the refused row so the operator can correct it.
    moving_ = true;
    // Setting the index calls rowChanged() again. moving_ makes that call update the bar and stop,
    // where it would otherwise try the refused write a second time.
    DataGrid1->setCurrentIndex(model_->index(qMin(previous, model_->rowCount() - 1), DataGrid1->currentIndex().column()));
    moving_ = false;
    Adodc1->setPosition(DataGrid1->currentIndex().row(), model_->rowCount());
}

bool FrmMasterList::commit() {
    bool ok = true;
    guarded(prompter_, [&] {
        QString why;
        ok = model_->commit(&why);
        if (!ok) prompter_.critical(why);
    });
    return ok;
}

void FrmMasterList::addRow() {
    // An earlier change is written first; if it is refused, no row is added and the operator stays
    // with it.
    if (!commit()) return;
    const int row = model_->addRow();
    const QModelIndex at = model_->index(row, firstEditableColumn());
    moving_ = true;  // the new row is the pending change from here on
    DataGrid1->setCurrentIndex(at);
    moving_ = false;
    Adodc1->setPosition(row, model_->rowCount());
    DataGrid1->edit(at);
}

void FrmMasterList::deleteRow() {
    const int row = DataGrid1->currentIndex().row();
    if (row < 0) return;
    guarded(prompter_, [&] {
        QString why;
        bool ok = false;
        {
            // Removing the current row moves the selection, which could make rowChanged() write in
            // the middle of the deletion. The rollback resets moving_ even when deleteRow()
            // throws.
            const QScopedValueRollback<bool> quiet(moving_, true);
            ok = model_->deleteRow(row, &why);
        }
        if (!ok) prompter_.critical(why);
    });
    // The following row takes the place of the deleted one: with rows 0 to 4, deleting row 2
    // leaves row 2 current, and deleting row 4 goes to row 3.
    goToRow(qMin(row, model_->rowCount() - 1));
    // Needed besides goToRow(), which sends no row change when the row number stays the same or
    // the table is now empty.
    Adodc1->setPosition(DataGrid1->currentIndex().row(), model_->rowCount());
}

void FrmMasterList::abandonChanges() {
    // An open editor is closed unwritten first: closing it while rows are
    // dropped would write into them.
    for (QWidget* editor : DataGrid1->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (editor->isVisibleTo(DataGrid1->viewport()))  // closed ones wait hidden for deletion
            emit DataGrid1->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    {
        // Rows vanish under the grid: its moves are not the operator's.
        const QScopedValueRollback<bool> quiet(moving_, true);
        model_->abandon();
    }
    goToRow(0);
    Adodc1->setPosition(DataGrid1->currentIndex().row(), model_->rowCount());
}

// Escape and the window's close button also end here, and returning without the base call keeps
// the dialog open. The model test covers a dialog closed before load().
void FrmMasterList::done(int r) {
    // Closing writes a pending change; a refused one may be dropped or corrected.
    if (DataGrid1->model() && model_->hasPendingChange() && !commit()) {
        if (prompter_.ask(QStringLiteral("هل تريد الخروج بدون حفظ هذا التعديل؟"), Prompter::Buttons::YesNo,
                          Prompter::Icon::Question) != Prompter::Answer::Yes)
            return;
        abandonChanges();
    }
    QDialog::done(r);
}

bool FrmMasterList::eventFilter(QObject* watched, QEvent* e) {
    // While a cell is edited its editor takes the keys, not the grid.
    if (watched == DataGrid1 && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Insert) {
            addRow();
            return true;
        }
        // The single & binds tighter than &&, so Control together with further modifiers counts as
        // well. Delete alone goes on to the grid.
        if (k->key() == Qt::Key_Delete && k->modifiers() & Qt::ControlModifier) {
            deleteRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace wb
