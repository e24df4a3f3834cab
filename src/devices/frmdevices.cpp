/*
 * Edits the devices of one scale in a table and hands the whole table to the store in one call.
 * load fills a row per stored device through addRow; after that the table itself is the working
 * copy, and shown and typedPasswords read it back row by row. A device's id and a newly typed
 * password have no column of their own: they travel as item data on the name cell. Added and
 * removed rows reach the store through save alone, so cancelling leaves it untouched. The
 * constructor leaves the table empty, so load has to run before the dialog is of use.
 */
#include "devices/frmdevices.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "shell/screencontext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wb::devices {

namespace {
// The kinds as the operator reads them, in the combo's order.
const QList<std::pair<Kind, QString>>& kindTitles() {
    // The first entry doubles as the fallback: addRow selects index 0 when a device's kind is not
    // found here, so a change of order changes that fallback too.
    static const QList<std::pair<Kind, QString>> t = {
        {Kind::Camera, QStringLiteral("كاميرا")},
        {Kind::Plate, QStringLiteral("كاميرا لوحات")},
        {Kind::Modbus, QStringLiteral("وحدة اشارات وحواجز")},
        {Kind::Display, QStringLiteral("شاشة عرض")},
    };
    return t;
}

// Where a row keeps its device's id and the password typed for it (null: unchanged).
constexpr int kIdRole = Qt::UserRole;
// Both roles sit on the ColName item, so they move with their row when one above it is removed.
constexpr int kPasswordRole = Qt::UserRole + 1;

// Addresses, accounts and options are Latin text: read and typed left to
// right inside the right-to-left table.
class LeftToRight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class may return no editor, hence the check before the direction is set.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* e = QStyledItemDelegate::createEditor(parent, option, index);
        if (e) e->setLayoutDirection(Qt::LeftToRight);
        return e;
    }

protected:
    // The base call fills the option from the index, so the overrides must follow it or they would
    // be overwritten. The direction is set along with the alignment because Qt mirrors AlignLeft
    // to the right in a right-to-left option.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->direction = Qt::LeftToRight;
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

// Auto-default is switched off because a push button in a QDialog has it on by default, and Enter
// in the password box would then click one of the buttons.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    return b;
}
}  // namespace

FrmDevices::FrmDevices(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), session_(context.session), prompter_(context.prompter),
      store_(context.db, context.session, context.prompter) {
    setObjectName(QStringLiteral("FrmDevices"));
    setWindowTitle(QStringLiteral("الأجهزة"));
    setLayoutDirection(Qt::RightToLeft);
    // A port of 0 or below falls back to scale 1; the number is fixed for the life of the dialog,
    // and load, shown and save all use it.
    scale_ = session_.ScalePort > 0 ? session_.ScalePort : 1;

    LblScale = new QLabel(QStringLiteral("أجهزة الميزان رقم %1").arg(scale_), this);
    LblScale->setObjectName(QStringLiteral("LblScale"));

    GrdDevices = new QTableWidget(0, ColCount, this);
    GrdDevices->setObjectName(QStringLiteral("GrdDevices"));
    GrdDevices->setAccessibleName(QStringLiteral("الأجهزة"));
    GrdDevices->setHorizontalHeaderLabels({QStringLiteral("النوع"), QStringLiteral("الاسم"), QStringLiteral("العنوان"),
                                           QStringLiteral("المستخدم"), QStringLiteral("يعمل"), QStringLiteral("خيارات")});
    GrdDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdDevices->verticalHeader()->hide();
    GrdDevices->horizontalHeader()->setStretchLastSection(true);
    GrdDevices->setColumnWidth(ColKind, 150);
    GrdDevices->setColumnWidth(ColName, 140);
    GrdDevices->setColumnWidth(ColAddress, 240);
    GrdDevices->setColumnWidth(ColUser, 100);
    GrdDevices->setColumnWidth(ColEnabled, 50);
    GrdDevices->setMinimumSize(900, 260);
    // One delegate serves three columns. A view does not take ownership of a column delegate, so
    // the table is made its parent to have it deleted.
    auto* ltr = new LeftToRight(GrdDevices);
    for (int c : {ColAddress, ColUser, ColOptions}) GrdDevices->setItemDelegateForColumn(c, ltr);

    CmdAdd = button(this, "CmdAdd", QStringLiteral("اضافة جهاز"));
    CmdRemove = button(this, "CmdRemove", QStringLiteral("حذف الجهاز"));
    auto* lblPassword = new QLabel(QStringLiteral("كلمة سر الجهاز المختار"), this);
    lblPassword->setObjectName(QStringLiteral("LblPassword"));
    TxtPassword = new QLineEdit(this);
    TxtPassword->setObjectName(QStringLiteral("TxtPassword"));
    TxtPassword->setEchoMode(QLineEdit::Password);
    TxtPassword->setPlaceholderText(QStringLiteral("فارغة: بدون تغيير"));
    TxtPassword->setAccessibleName(lblPassword->text());
    TxtPassword->setEnabled(false);
    lblPassword->setBuddy(TxtPassword);
    CmdSave = button(this, "CmdSave", QStringLiteral("حفظ"));
    CmdCancel = button(this, "CmdCancel", QStringLiteral("الغاء"));

    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(CmdAdd);
    rowButtons->addWidget(CmdRemove);
    rowButtons->addSpacing(24);
    rowButtons->addWidget(lblPassword);
    rowButtons->addWidget(TxtPassword);
    rowButtons->addStretch(1);
    auto* endButtons = new QHBoxLayout;
    endButtons->addStretch(1);
    endButtons->addWidget(CmdSave);
    endButtons->addWidget(CmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(LblScale);
    lay->addWidget(GrdDevices, 1);
    lay->addLayout(rowButtons);
    lay->addLayout(endButtons);

    connect(CmdAdd, &QPushButton::clicked, this, &FrmDevices::addDevice);
    connect(CmdRemove, &QPushButton::clicked, this, &FrmDevices::removeDevice);
    connect(CmdSave, &QPushButton::clicked, this, &FrmDevices::save);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(GrdDevices, &QTableWidget::currentCellChanged, this, [this](int row) { showPasswordOf(row); });
    // textEdited fires for the operator's typing but not for setText, so showPasswordOf can fill
    // the box without writing the text back into a row.
    connect(TxtPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int row = GrdDevices->currentRow();
        if (row < 0) return;
        // Emptied again: the stored password stays.
        GrdDevices->item(row, ColName)->setData(kPasswordRole, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

// Runs after construction and before the dialog is shown. The level is checked before anything is
// read, so a refused operator gets an empty table. Selecting the first row fires
// currentCellChanged, which enables the password box; with no devices the box stays disabled.
bool FrmDevices::load() {
    applySkin(this);
    if (session_.permLevel() < 3) {
        prompter_.critical(QStringLiteral("اعدادات الأجهزة لمستخدم الصلاحية الثالثة فقط"));
        return false;
    }
    const bool ok = guarded(prompter_, [this] {
        GrdDevices->setRowCount(0);
        for (const Device& d : store_.forScale(scale_)) addRow(d);
    });
    if (GrdDevices->rowCount() > 0) GrdDevices->setCurrentCell(0, ColName);
    return ok;
}

// Appends a row and fills every column: shown reads each cell without a null check, so a column
// left without its item or combo would crash it.
void FrmDevices::addRow(const Device& d) {
    const int row = GrdDevices->rowCount();
    GrdDevices->insertRow(row);
    auto* kind = new QComboBox(GrdDevices);
    kind->setObjectName(QStringLiteral("CboKind%1").arg(row));
    kind->setAccessibleName(QStringLiteral("النوع"));
    // Each entry carries kindName as its data, and that is what shown reads back; the Arabic title
    // is for display and can change freely.
    for (const auto& [k, title] : kindTitles()) kind->addItem(title, kindName(k));
    kind->setCurrentIndex(std::max(0, kind->findData(kindName(d.kind))));
    GrdDevices->setCellWidget(row, ColKind, kind);
    auto* name = new QTableWidgetItem(d.name);
    name->setData(kIdRole, d.id);
    GrdDevices->setItem(row, ColName, name);
    GrdDevices->setItem(row, ColAddress, new QTableWidgetItem(d.address));
    GrdDevices->setItem(row, ColUser, new QTableWidgetItem(d.user));
    auto* enabled = new QTableWidgetItem;
    // Without ItemIsEditable the cell can be ticked but opens no text editor.
    enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    enabled->setCheckState(d.enabled ? Qt::Checked : Qt::Unchecked);
    GrdDevices->setItem(row, ColEnabled, enabled);
    GrdDevices->setItem(row, ColOptions, new QTableWidgetItem(encodeOptions(d.options)));
}

// Shows what was typed for this row in this dialog, masked by the echo mode, or an empty box when
// nothing was. A row of -1 means no selection: the box is cleared and disabled, so nothing can be
// typed that belongs to no device.
void FrmDevices::showPasswordOf(int row) {
    TxtPassword->setEnabled(row >= 0);
    TxtPassword->setText(row >= 0 ? GrdDevices->item(row, ColName)->data(kPasswordRole).toString() : QString());
}

// Builds the list in row order, which typedPasswords relies on: a device's index here is its row
// there.
QList<Device> FrmDevices::shown() const {
    QList<Device> out;
    for (int row = 0; row < GrdDevices->rowCount(); ++row) {
        Device d;
        d.scale = scale_;
        d.id = GrdDevices->item(row, ColName)->data(kIdRole).toLongLong();
        const auto* kind = qobject_cast<QComboBox*>(GrdDevices->cellWidget(row, ColKind));
        kindFromName(kind->currentData().toString(), &d.kind);
        d.name = GrdDevices->item(row, ColName)->text();
        d.address = GrdDevices->item(row, ColAddress)->text();
        d.user = GrdDevices->item(row, ColUser)->text();
        d.enabled = GrdDevices->item(row, ColEnabled)->checkState() == Qt::Checked;
        // Options typed without a key and '=' do not survive the map, so save checks the raw text
        // with optionsProblem before it calls this.
        d.options = decodeOptions(GrdDevices->item(row, ColOptions)->text());
        out << d;
    }
    return out;
}

// Keys are row numbers at the time of the call. With three rows and the middle one removed, the
// last device moves from row 2 to row 1, and its password is then keyed 1, matching its index in
// shown. Rows without a typed password are left out and keep their stored one. No empty text gets
// in, since an emptied box resets the data to null; the store would take an empty text as a
// removal.
DeviceStore::Passwords FrmDevices::typedPasswords() const {
    DeviceStore::Passwords out;
    for (int row = 0; row < GrdDevices->rowCount(); ++row) {
        const QVariant typed = GrdDevices->item(row, ColName)->data(kPasswordRole);
        if (!typed.isNull()) out.insert(row, typed.toString());
    }
    return out;
}

// The row must exist and be current before its name cell is opened for editing; making it current
// also points the password box at the new device.
void FrmDevices::addDevice() {
    Device d;
    d.scale = scale_;
    addRow(d);
    GrdDevices->setCurrentCell(GrdDevices->rowCount() - 1, ColName);
    GrdDevices->editItem(GrdDevices->item(GrdDevices->rowCount() - 1, ColName));
}

// Takes the row out of the table only. A stored device is deleted when save passes a list that no
// longer has its id. The password box is refreshed afterwards because the row numbers have
// shifted.
void FrmDevices::removeDevice() {
    const int row = GrdDevices->currentRow();
    if (row < 0) return;
    GrdDevices->removeRow(row);
    showPasswordOf(GrdDevices->currentRow());
}

// Checks the options of every row first and stops at the first bad one, before the store is
// called.
void FrmDevices::save() {
    for (int row = 0; row < GrdDevices->rowCount(); ++row)
        if (const QString why = DeviceStore::optionsProblem(GrdDevices->item(row, ColName)->text(),
                                                            GrdDevices->item(row, ColOptions)->text());
            !why.isEmpty()) {
            prompter_.critical(why);
            return;
        }
    // Stays false when the store refuses the list or throws, so the dialog closes only after a
    // completed save.
    bool stored = false;
    // A refused list keeps the dialog open as typed.
    guarded(prompter_, [&] { stored = store_.save(scale_, shown(), typedPasswords()); });
    if (stored) accept();
}

}  // namespace wb::devices
