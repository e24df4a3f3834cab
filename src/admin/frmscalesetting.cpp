#include "admin/frmscalesetting.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "shell/clsglobal.h"
#include "shell/screencontext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wb {

namespace {
QLineEdit* box(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignCenter);
    e->setMinimumWidth(200);
    return e;
}
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);  // Enter saves wherever it is pressed
    return b;
}
const QString kStartTest = QStringLiteral("اختبار");
const QString kStopTest = QStringLiteral("ايقاف الاختبار");
}  // namespace

FrmScaleSetting::FrmScaleSetting(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), prompter_(context.prompter), service_(context.db, context.session, context.prompter) {
    setObjectName(QStringLiteral("FrmScaleSetting"));
    setWindowTitle(QStringLiteral("اعدادات الميزان"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setLayoutDirection(Qt::RightToLeft);

    txtUnit = box(this, "txtUnit");
    TxtBeforeWeight = box(this, "TxtBeforeWeight");
    TxtAfterWeight = box(this, "TxtAfterWeight");
    txtDiGiCount = box(this, "txtDiGiCount");
    txtport = box(this, "txtport");
    txtScale_String = box(this, "txtScale_String");
    TxtWaitBuffer = box(this, "TxtWaitBuffer");
    CmdOk = button(this, "CmdOk", QStringLiteral("حفظ"));
    CmdCancel = button(this, "CmdCancel", QStringLiteral("خروج"));
    CmdTest = button(this, "CmdTest", kStartTest);
    CmdTest->setToolTip(QStringLiteral("يفتح المنفذ بالاعدادات المكتوبة ويعرض ما يصل من الميزان والوزن المستخرج"));

    const std::pair<QLineEdit*, const char*> rows[] = {
        {txtUnit, "وحدة الوزن"},          {TxtBeforeWeight, "النص قبل الوزن"}, {TxtAfterWeight, "النص بعد الوزن"},
        {txtDiGiCount, "عدد ارقام الوزن"}, {txtport, "رقم المنفذ"},          {txtScale_String, "معلومات الاتصال"},
        {TxtWaitBuffer, "انتظار البيانات"}};
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    int r = 0;
    for (const auto& [edit, caption] : rows) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QStringLiteral("Label%1").arg(r + 1));
        l->setBuddy(edit);
        grid->addWidget(l, r, 0);  // right to left: the caption stands at the right
        grid->addWidget(edit, r, 1);
        ++r;
    }

    auto* testBox = new QGroupBox(QStringLiteral("اختبار الاتصال بالميزان"), this);
    testBox->setObjectName(QStringLiteral("FrameTest"));
    lblReceived = new QLabel(testBox);
    lblReceived->setObjectName(QStringLiteral("lblReceived"));
    lblReceived->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblReceived->setMinimumWidth(260);
    lblReceived->setStyleSheet(QStringLiteral("font-family: monospace; background: white; padding: 2px;"));
    lblWeight = new QLabel(testBox);
    lblWeight->setObjectName(QStringLiteral("lblWeight"));
    lblWeight->setStyleSheet(QStringLiteral("font-weight: bold; padding: 2px;"));
    auto* tg = new QGridLayout(testBox);
    tg->addWidget(new QLabel(QStringLiteral("المستلم"), testBox), 0, 0);
    tg->addWidget(lblReceived, 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("الوزن"), testBox), 1, 0);
    tg->addWidget(lblWeight, 1, 1);
    tg->addWidget(CmdTest, 2, 1, Qt::AlignLeading);
    tg->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addLayout(grid);
    lay->addWidget(testBox);
    lay->addLayout(buttons);

    connect(CmdOk, &QPushButton::clicked, this, &FrmScaleSetting::save);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdTest, &QPushButton::clicked, this, &FrmScaleSetting::toggleTest);
    connect(&test_, &ScaleTest::reading, this, &FrmScaleSetting::showReading);
    connect(this, &QDialog::finished, this, [this] { setTesting(false); });
    for (QLineEdit* e : {txtUnit, txtDiGiCount, txtport, txtScale_String}) e->installEventFilter(this);
}

void FrmScaleSetting::load() {
    applySkin(this);
    guarded(prompter_, [this] { display(service_.load()); });
    adjustSize();
    setFixedSize(sizeHint());
}

ScaleSettingsText FrmScaleSetting::typed() const {
    return {txtUnit->text(),  TxtBeforeWeight->text(), TxtAfterWeight->text(), txtDiGiCount->text(),
            txtport->text(),  txtScale_String->text(), TxtWaitBuffer->text()};
}

void FrmScaleSetting::display(const ScaleSettingsText& v) {
    txtUnit->setText(v.unit);
    TxtBeforeWeight->setText(v.before);
    TxtAfterWeight->setText(v.after);
    txtDiGiCount->setText(v.digits);
    txtport->setText(v.port);
    txtScale_String->setText(v.settings);
    TxtWaitBuffer->setText(v.waitBuffer);
}

void FrmScaleSetting::save() {
    guarded(prompter_, [this] {
        ScaleSettingsText v = typed();
        if (service_.save(v)) display(v);
    });
}

void FrmScaleSetting::setTesting(bool on) {
    if (!on) test_.stop();
    CmdTest->setText(on ? kStopTest : kStartTest);
}

void FrmScaleSetting::toggleTest() {
    if (test_.running()) {
        setTesting(false);
        return;
    }
    lblReceived->clear();
    lblWeight->clear();
    QString why;
    if (!test_.start(typed(), &why)) {
        prompter_.critical(why);
        return;
    }
    setTesting(true);
}

void FrmScaleSetting::showReading(const ScaleTest::Reading& r) {
    // Keep the last text that came; most ticks receive nothing.
    if (!r.received.isEmpty()) lblReceived->setText(ltrIsolate(r.received));
    if (r.extracted)
        lblWeight->setText(ltrIsolate(QStringLiteral("\"%1\" = %2 %3").arg(r.weightText, generalNumber(r.value), txtUnit->text())));
    else if (r.silent)
        lblWeight->setText(QStringLiteral("لا يصل شىء من الميزان (Dc)"));
    else if (!r.received.isEmpty())
        lblWeight->setText(QStringLiteral("لم يوجد وزن بهذه العلامات"));
}

void FrmScaleSetting::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QDialog::keyPressEvent(e);  // Escape closes without writing
}

bool FrmScaleSetting::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            QLineEdit* const order[] = {txtUnit, txtDiGiCount, txtport, txtScale_String};
            for (int i = 0; i < 4; ++i) {
                if (order[i] != watched) continue;
                const int to = key == Qt::Key_Up ? i - 1 : i + 1;
                if (to >= 0 && to < 4) ClsGlobal::SelectText(order[to]);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace wb
