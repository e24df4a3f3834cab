/*
 * Edits table Scales one row at a time, with five boxes that a data widget mapper ties to the
 * current row of the model. Typed text stays in the boxes until commit() moves it into the model
 * and writes it, which happens before a move to another row, before a new row and on closing. The
 * constructor builds the boxes from scalesList(), and load() must follow it, since only then is
 * the table opened and each box mapped to its field.
 */
#include "admin/frmscales.h"

#include "admin/masterlist.h"
#include "admin/navbar.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "shell/screencontext.h"

#include <QDataWidgetMapper>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace wb {

namespace {
// The order of the columns is also the order of both boxes arrays below, so a column added here
// needs a box in each and a higher bound in load().
const MasterList& scalesList() {
    static const MasterList l{nullptr, "FrmScales", QStringLiteral("اعدادات الميزان"), 2, QStringLiteral("Scales"),
                              {{QStringLiteral("SCAL_DESCRIPTION"), QStringLiteral("اسم الميزان")},
                               {QStringLiteral("PORT_NO"), QStringLiteral("رقم المنفذ")},
                               {QStringLiteral("Unit"), QStringLiteral("وحدة الوزن")},
                               {QStringLiteral("Digi_LEN"), QStringLiteral("عدد ارقام الوزن")},
                               {QStringLiteral("Comm_String"), QStringLiteral("معلومات الاتصال")}},
                              0};
    return l;
}
}  // namespace

FrmScales::FrmScales(const ScreenContext& context, QWidget* parent)
    : QDialog(parent),
      prompter_(context.prompter),
      model_(new MasterListModel(context.db, scalesList(), this)),
      mapper_(new QDataWidgetMapper(this)) {
    setObjectName(QStringLiteral("FrmScales"));
    setWindowTitle(scalesList().caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);
    QLineEdit** boxes[] = {&txtSCAL_DESCRIPTION, &txtPORT_NO, &txtUnit, &txtDigi_LEN, &txtComm_String};
    auto* grid = new QGridLayout;
    int r = 0;
    for (const auto& [field, heading] : scalesList().columns) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("txt") + field);
        e->setMinimumWidth(220);
        *boxes[r] = e;
        grid->addWidget(new QLabel(heading, this), r, 0);
        grid->addWidget(e, r, 1);
        ++r;
    }
    Adodc1 = new NavBar(true, this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addLayout(grid);
    lay->addWidget(Adodc1);

    // Without this the mapper would put a box's text into the model as soon as the box loses
    // focus.
    mapper_->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    connect(Adodc1, &NavBar::firstClicked, this, [this] { goToRow(0); });
    connect(Adodc1, &NavBar::previousClicked, this, [this] { goToRow(mapper_->currentIndex() - 1); });
    connect(Adodc1, &NavBar::nextClicked, this, [this] { goToRow(mapper_->currentIndex() + 1); });
    connect(Adodc1, &NavBar::lastClicked, this, [this] { goToRow(model_->rowCount() - 1); });
    connect(Adodc1, &NavBar::addClicked, this, [this] {
        if (!commit()) return;
        const int row = model_->addRow();  // written when the operator moves on
        // Set directly and not through goToRow(), whose commit() would try to write the new row
        // before anything is typed.
        mapper_->setCurrentIndex(row);
        Adodc1->setPosition(row, model_->rowCount());
        txtSCAL_DESCRIPTION->setFocus();
    });
    connect(Adodc1, &NavBar::removeClicked, this, [this] {
        const int row = mapper_->currentIndex();
        guarded(prompter_, [&] {
            QString why;
            if (!model_->deleteRow(row, &why)) prompter_.critical(why);
        });
        // Of 4 rows, deleting index 1 shows the row that followed it, again at index 1; deleting
        // index 3 gives min(3, 2) = 2.
        mapper_->setCurrentIndex(qMin(row, model_->rowCount() - 1));
        Adodc1->setPosition(mapper_->currentIndex(), model_->rowCount());
    });
}

void FrmScales::load() {
    applySkin(this);
    guarded(prompter_, [this] { model_->open(); });
    mapper_->setModel(model_);
    QLineEdit* boxes[] = {txtSCAL_DESCRIPTION, txtPORT_NO, txtUnit, txtDigi_LEN, txtComm_String};
    // The model must be set and opened first, since record() supplies the field positions. Fields
    // are found by name, so their order in the table does not matter.
    for (int i = 0; i < 5; ++i)
        mapper_->addMapping(boxes[i], model_->record().indexOf(scalesList().columns[i].first));
    mapper_->toFirst();
    Adodc1->setPosition(mapper_->currentIndex(), model_->rowCount());
    adjustSize();
    setFixedSize(sizeHint());
}

bool FrmScales::commit() {
    bool ok = true;
    guarded(prompter_, [&] {
        // Copies the boxes into the model; without it, commit() below would not see the text typed
        // last.
        mapper_->submit();
        QString why;
        ok = model_->commit(&why);
        if (!ok) prompter_.critical(why);
    });
    return ok;
}

void FrmScales::goToRow(int row) {
    // The range is tested first, so Next on the last row returns without writing anything.
    if (row < 0 || row >= model_->rowCount() || !commit()) return;
    mapper_->setCurrentIndex(row);
    Adodc1->setPosition(row, model_->rowCount());
}

void FrmScales::done(int r) {
    // With no rows the boxes belong to no record, so there is nothing to write. After a refused
    // write the operator chooses between dropping it and staying.
    if (model_->rowCount() > 0 && !commit()) {
        if (prompter_.ask(QStringLiteral("هل تريد الخروج بدون حفظ هذا التعديل؟"), Prompter::Buttons::YesNo,
                          Prompter::Icon::Question) != Prompter::Answer::Yes)
            return;
        model_->abandon();
    }
    QDialog::done(r);
}

}  // namespace wb
