/*
 * Builds and runs one period dialog, shaped by its PeriodKind: two date pickers in every case, and
 * lists or direction buttons where the report needs them. Controls that a kind does not use stay
 * null, and choice() relies on that. The constructor fills the lists, hands a recreated request to
 * the service for preparation and sets the opening period. Printing gathers the controls into a
 * PeriodChoice and passes it to the service with the menu's request. The service and the menu are
 * held by reference and must outlive the dialog.
 */
#include "reports/forms/frmrperiod.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/skin.h"
#include "reports/reportsmenu.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wb {

namespace {
// Room for a long customer name; a car number takes half of it.
constexpr int kListChars = 20;
}  // namespace

FrmRPeriod::FrmRPeriod(PeriodKind kind, PeriodReports& service, ReportsMenu& menu, Prompter& prompter,
                       const AppSession& session, QWidget* parent)
    : QDialog(parent), kind_(kind), service_(service), menu_(menu), prompter_(prompter) {
    const PeriodReportSpec& spec = PeriodReports::spec(kind);
    setObjectName(QString::fromLatin1(spec.form));
    setWindowTitle(QString::fromUtf8(spec.caption));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no control box
    setModal(true);

    auto* top = new QVBoxLayout(this);
    // addList() appends its rows here, so form_ must be set before the switch below.
    form_ = new QFormLayout;
    top->addLayout(form_);

    DTPicker1 = new QDateTimeEdit(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker2 = new QDateTimeEdit(this);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    for (QDateTimeEdit* p : {DTPicker1, DTPicker2}) {
        p->setLayoutDirection(Qt::LeftToRight);  // a date reads left to right
        p->setCalendarPopup(true);
    }
    form_->addRow(QStringLiteral("من"), DTPicker1);
    form_->addRow(QStringLiteral("الى"), DTPicker2);

    // Kinds without a case, such as ClintS or CargoS, ask for the period alone. Cargo has two
    // lists, so its labels are written here instead of coming from the single spec.listLabel.
    switch (kind) {
    case PeriodKind::Car:
    case PeriodKind::CarCount:
        CmbCar_no = addList("CmbCar_no", QString::fromUtf8(spec.listLabel));
        break;
    case PeriodKind::Clint:
        CmbCUST_NAME = addList("CmbCUST_NAME", QString::fromUtf8(spec.listLabel));
        break;
    case PeriodKind::Cargo:
        CmbCargo = addList("CmbCargo", QStringLiteral("الشحنة"));
        CmbCUST_NAME = addList("CmbCUST_NAME", QStringLiteral("العميل"));
        break;
    case PeriodKind::InOut: {
        auto* row = new QHBoxLayout;
        auto* group = new QButtonGroup(this);
        const auto opt = [&](const char* name, const char* caption) {
            auto* b = new QRadioButton(QString::fromUtf8(caption), this);
            b->setObjectName(QString::fromLatin1(name));
            group->addButton(b);
            row->addWidget(b);
            return b;
        };
        Optout = opt("Optout", "صادر   /");
        Optin = opt("Optin", "وارد   /");
        OptExt = opt("OptExt", "خارجى  /");
        OAll = opt("OAll", "الكل");
        // The group is exclusive and starts with one button checked, so one of the four is checked
        // whenever choice() looks.
        Optout->setChecked(true);
        top->addLayout(row);
        break;
    }
    default:
        break;
    }

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("طباعة"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("الغاء الامر"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    top->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &FrmRPeriod::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmRPeriod::Command2_Click);

    // Opening: skin, lists, a fresh request, the pickers.
    applySkin(this);
    guarded(prompter_, [&] {
        // Covers the kinds with a single list: the car list if there is one, else the customer
        // list. Cargo is kept out because its customer list gets the "all customers" entry first
        // and reads its own column.
        if (CmbCar_no || (CmbCUST_NAME && kind != PeriodKind::Cargo))
            (CmbCar_no ? CmbCar_no : CmbCUST_NAME)->addItems(service_.choices(spec.listColumn));
        if (CmbCargo) {
            CmbCargo->addItems(service_.choices(PeriodReports::kCargoListColumn));
            CmbCUST_NAME->addItem(PeriodReports::allCustomers());
            CmbCUST_NAME->addItems(service_.choices(PeriodReports::kCustomerListColumn));
        }
    });
    // Must follow the filling, since adding entries to an empty combo box selects the first one.
    // With index -1 the text is empty, and choice() reports it so.
    for (QComboBox* c : {CmbCar_no, CmbCUST_NAME, CmbCargo})
        if (c) c->setCurrentIndex(-1);  // nothing chosen at start
    // The request is renewed for each dialog, so settings of an earlier report do not carry over;
    // Command1_Click fetches it again through menu_.Crpt().
    service_.prepareRequest(menu_.recreate());
    const QString format = PeriodReports::pickerDisplayFormat(session.PeriodPickerFormat);
    DTPicker1->setDisplayFormat(format);
    DTPicker2->setDisplayFormat(format);
    DTPicker1->setDateTime(service_.openingFrom());
    DTPicker2->setDateTime(service_.openingTo());
}

QComboBox* FrmRPeriod::addList(const char* name, const QString& label) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);  // the operator may also type a value
    // A typed value is not added to the list when Enter is pressed, yet it still counts, because
    // choice() reads the current text and not the index.
    c->setInsertPolicy(QComboBox::NoInsert);
    // A width of its own rather than its widest entry: measuring every text of
    // a list of thousands of car numbers was half the time the dialog took to open.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(kListChars);
    c->setMinimumWidth(220);
    form_->addRow(label, c);
    return c;
}

// Fields whose control does not exist keep the defaults of PeriodChoice.
PeriodChoice FrmRPeriod::choice() const {
    PeriodChoice c;
    c.from = DTPicker1->dateTime();
    c.to = DTPicker2->dateTime();
    if (CmbCar_no) c.car = CmbCar_no->currentText();
    if (CmbCUST_NAME) c.customer = CmbCUST_NAME->currentText();
    if (CmbCargo) c.cargo = CmbCargo->currentText();
    // Codes are 1 for Optout, 2 for Optin, 3 for OptExt and 0 for OAll. Testing Optout for null is
    // enough, as the four buttons are created together.
    if (Optout) c.direction = Optout->isChecked() ? 1 : Optin->isChecked() ? 2 : OptExt->isChecked() ? 3 : 0;
    return c;
}

void FrmRPeriod::Command1_Click() {
    const PeriodChoice c = choice();
    // accept() is handed over as a callback, so the dialog is not closed here: it stays open until
    // the service calls back.
    guarded(prompter_, [&] { service_.print(kind_, c, menu_.Crpt(), [this] { accept(); }); });
}

void FrmRPeriod::Command2_Click() { reject(); }

}  // namespace wb
