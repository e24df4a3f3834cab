/*
 * Edits the scale settings and tries them out on the line before they are stored. The boxes hold
 * the working copy: display() fills them from a ScaleSettingsText, typed() collects them again,
 * and saving, testing and matching an indicator all start from typed(). Choosing an indicator
 * fills several boxes from a preset, and display() in turn selects the preset that the boxes
 * match. A test runs in test_, which sends its readings to showReading(); the button, a refused
 * restart or closing the dialog ends it. load() must follow the constructor, which leaves the
 * boxes empty.
 */
#include "admin/frmscalesetting.h"

#include "common/bidi.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "scale/indicators.h"
#include "scale/textescape.h"
#include "shell/clsglobal.h"
#include "shell/namedbutton.h"
#include "shell/screencontext.h"

#include <QCheckBox>
#include <QComboBox>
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
// A frame or marker read left to right inside Arabic text; the marks keep a
// leading backslash with the text that follows it.
QString frameText(const QString& latin1) {
    const QChar lrm(0x200E);
    // Escaping comes first, so that it cannot turn the marks themselves into escape text.
    return ltrIsolate(lrm + scale::escapeText(latin1) + lrm);
}
QLineEdit* box(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignCenter);
    // Width for the main column; the boxes of the side column lower it to 60 after creation.
    e->setMinimumWidth(200);
    return e;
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
    TxtDecimalDigit = box(this, "TxtDecimalDigit");
    TxtCheckSum = box(this, "TxtCheckSum");
    TxtDecimalDigit->setToolTip(QStringLiteral("لبعض المؤشرات: ترتيب الحرف بعد الوزن الذى يعطى عدد الخانات العشرية (0 = بدون)"));
    TxtCheckSum->setToolTip(QStringLiteral("لبعض المؤشرات: ترتيب أول حرفى مجموع التحقق بعد الوزن (0 = بدون)"));
    ChkStableOnly = new QCheckBox(QStringLiteral("أخذ الوزن المستقر فقط"), this);
    ChkStableOnly->setObjectName(QStringLiteral("ChkStableOnly"));
    ChkStableOnly->setToolTip(QStringLiteral("لا يؤخذ الوزن الا بعد ان تصل قراءة مستقرة من الميزان"));
    TxtStableWait = box(this, "TxtStableWait");
    TxtStableHold = box(this, "TxtStableHold");
    TxtFixedMaxDays = box(this, "TxtFixedMaxDays");
    for (QLineEdit* e : {TxtStableWait, TxtStableHold, TxtFixedMaxDays}) e->setMinimumWidth(60);
    TxtStableHold->setToolTip(QStringLiteral("للمؤشرات التى لا ترسل علامة الاستقرار: يعد الوزن مستقرا اذا لم يتغير طوال هذه المدة"));
    TxtFixedMaxDays->setToolTip(QStringLiteral("يسأل البرنامج قبل استخدام وزن ثابت اقدم من هذا العدد من الايام (0 = لا يسأل)"));
    CmbIndicator = new QComboBox(this);
    ChkScaleProfile = new QCheckBox(QStringLiteral("وضع الميزان التجاري"), this);
    ChkScaleProfile->setObjectName(QStringLiteral("ChkScaleProfile"));
    ChkScaleProfile->setToolTip(QStringLiteral("يرفض كل وزن ليس من مضاعفات فترة الميزان او يتجاوز سعته، ولا يأخذ الا قراءة حديثة"));
    TxtScaleInterval = box(this, "TxtScaleInterval");
    TxtScaleMax = box(this, "TxtScaleMax");
    TxtScaleMin = box(this, "TxtScaleMin");
    TxtScaleFreshMs = box(this, "TxtScaleFreshMs");
    TxtScaleZeroBand = box(this, "TxtScaleZeroBand");
    for (QLineEdit* e : {TxtScaleInterval, TxtScaleMax, TxtScaleMin, TxtScaleFreshMs, TxtScaleZeroBand}) e->setMinimumWidth(60);
    TxtScaleMin->setToolTip(QStringLiteral("فارغ = 20 فترة"));
    TxtScaleZeroBand->setToolTip(QStringLiteral("لا يؤخذ وزن جديد الا بعد عودة الميزان الى هذا الحد حول الصفر منذ آخر وزنة (0 = بدون)"));
    ChkJoinFrames = new QCheckBox(QStringLiteral("وصل القراءة المقطوعة"), this);
    ChkJoinFrames->setObjectName(QStringLiteral("ChkJoinFrames"));
    ChkJoinFrames->setToolTip(QStringLiteral("يكمل البرنامج القراءة التى وصل نصفها فى دفعة ونصفها فى الدفعة التالية (يعمل دائما فى الوضع التجاري)"));
    CmbIndicator->setObjectName(QStringLiteral("CmbIndicator"));
    // The item data is the key by which applyIndicator() and selectMatchingIndicator() look up a
    // preset, and this entry names none. It must stay at index 0, to which
    // selectMatchingIndicator() falls back.
    CmbIndicator->addItem(QStringLiteral("غير محدد (الاعدادات كما هى)"), QString());
    // Each indicator by its description and the frame it sends, read left to right.
    for (const scale::IndicatorPreset& p : scale::indicatorPresets())
        CmbIndicator->addItem(QStringLiteral("%1: %2").arg(p.caption, frameText(p.testFrame)), p.name);
    CmbIndicator->setMinimumContentsLength(52);
    // The width follows the 52 characters set above and not the longest entry, so a long caption
    // or frame cannot widen the dialog.
    CmbIndicator->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CmbIndicator->setToolTip(QStringLiteral("اختيار مؤشر معروف يملأ العلامات وعدد الارقام ومعلومات الاتصال، ويمكن تعديلها بعد ذلك"));
    lblMarkers = new QLabel(this);
    lblMarkers->setObjectName(QStringLiteral("lblMarkers"));
    lblMarkers->setStyleSheet(QStringLiteral("color: #24405e;"));
    CmdOk = namedButton(this, "CmdOk", QStringLiteral("حفظ"));
    CmdCancel = namedButton(this, "CmdCancel", QStringLiteral("خروج"));
    CmdTest = namedButton(this, "CmdTest", kStartTest);
    CmdTest->setToolTip(QStringLiteral("يفتح المنفذ بالاعدادات المكتوبة ويعرض ما يصل من الميزان والوزن المستخرج"));

    const std::pair<QLineEdit*, const char*> rows[] = {
        {txtUnit, "وحدة الوزن"},          {TxtBeforeWeight, "النص قبل الوزن"}, {TxtAfterWeight, "النص بعد الوزن"},
        {txtDiGiCount, "عدد ارقام الوزن"}, {txtport, "رقم المنفذ"},          {txtScale_String, "معلومات الاتصال"},
        {TxtWaitBuffer, "انتظار البيانات"}, {TxtDecimalDigit, "موضع رقم العلامة العشرية"},
        {TxtCheckSum, "موضع مجموع التحقق"}};
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    auto* indicatorCaption = new QLabel(QStringLiteral("نوع المؤشر"), this);
    indicatorCaption->setObjectName(QStringLiteral("LabelIndicator"));
    indicatorCaption->setBuddy(CmbIndicator);
    grid->addWidget(indicatorCaption, 0, 0);
    grid->addWidget(CmbIndicator, 0, 1);
    // Row 0 is taken by the indicator list. The nine boxes fill rows 1 to 9, with captions named
    // Label1 to Label9 by row; r is 10 after the loop, which is the row of lblMarkers.
    int r = 1;
    for (const auto& [edit, caption] : rows) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QStringLiteral("Label%1").arg(r));
        l->setBuddy(edit);
        grid->addWidget(l, r, 0);  // right to left: the caption stands at the right
        grid->addWidget(edit, r, 1);
        ++r;
    }
    grid->addWidget(lblMarkers, r, 1);

    auto* stableBox = new QGroupBox(QStringLiteral("الوزن المستقر والوزن الثابت"), this);
    stableBox->setObjectName(QStringLiteral("FrameStable"));
    auto* sg = new QGridLayout(stableBox);
    sg->setHorizontalSpacing(12);
    sg->addWidget(ChkStableOnly, 0, 0, 1, 2);
    const std::pair<QLineEdit*, const char*> stableRows[] = {
        {TxtStableWait, "أقصى انتظار للاستقرار (ثانية)"},
        {TxtStableHold, "مدة ثبات القراءة (ثانية)"},
        {TxtFixedMaxDays, "صلاحية الوزن الثابت (يوم، 0 = دائما)"}};
    int sr = 1;
    for (const auto& [edit, caption] : stableRows) {
        auto* l = new QLabel(QString::fromUtf8(caption), stableBox);
        l->setBuddy(edit);
        sg->addWidget(l, sr, 0);
        sg->addWidget(edit, sr++, 1);
    }
    sg->setColumnStretch(1, 1);

    auto* tradeBox = new QGroupBox(QStringLiteral("الميزان التجاري"), this);
    tradeBox->setObjectName(QStringLiteral("FrameTrade"));
    auto* pg = new QGridLayout(tradeBox);
    pg->setHorizontalSpacing(12);
    // Two settings a row: the dialog must still fit a 768-pixel screen.
    pg->addWidget(ChkScaleProfile, 0, 0, 1, 2);
    pg->addWidget(ChkJoinFrames, 0, 2, 1, 2);
    const std::pair<QLineEdit*, const char*> tradeRows[] = {
        {TxtScaleInterval, "فترة الميزان d"},
        {TxtScaleMax, "سعة الميزان Max"},
        {TxtScaleMin, "الحد الأدنى Min"},
        {TxtScaleZeroBand, "حد العودة الى الصفر"},
        {TxtScaleFreshMs, "عمر القراءة (ملي ثانية)"}};
    int pi = 0;
    for (const auto& [edit, caption] : tradeRows) {
        auto* l = new QLabel(QString::fromUtf8(caption), tradeBox);
        l->setBuddy(edit);
        // Row 0 holds the check boxes, and each pair of columns a caption and its box: pi 0 gives
        // row 1, column 0; pi 1 gives row 1, column 2; pi 4 gives row 3, column 0.
        const int row = 1 + pi / 2, col = 2 * (pi % 2);
        pg->addWidget(l, row, col);
        pg->addWidget(edit, row, col + 1);
        ++pi;
    }
    pg->setColumnStretch(1, 1);
    pg->setColumnStretch(3, 1);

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
    // The settings at the right, stability and the line test beside them:
    // the dialog must fit a 768-pixel screen.
    auto* side = new QVBoxLayout;
    side->addWidget(stableBox);
    side->addWidget(tradeBox);
    side->addWidget(testBox);
    side->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addLayout(grid);
    columns->addLayout(side);
    lay->addLayout(columns);
    lay->addLayout(buttons);

    connect(CmdOk, &QPushButton::clicked, this, &FrmScaleSetting::save);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Opening the line may fail in ways of its own: one message, the dialog stays.
    connect(CmdTest, &QPushButton::clicked, this, [this] { guarded(prompter_, [this] { toggleTest(); }); });
    // activated comes only from the operator's own choice, not from setCurrentIndex(). With
    // currentIndexChanged, selectMatchingIndicator() would write the preset over the boxes just
    // loaded.
    connect(CmbIndicator, &QComboBox::activated, this,
            [this](int index) { guarded(prompter_, [this, index] { applyIndicator(index); }); });
    // These two also fire when display() or applyIndicator() sets a new text, so neither has to
    // call showMarkers().
    connect(TxtBeforeWeight, &QLineEdit::textChanged, this, &FrmScaleSetting::showMarkers);
    connect(TxtAfterWeight, &QLineEdit::textChanged, this, &FrmScaleSetting::showMarkers);
    connect(&test_, &ScaleTest::reading, this, &FrmScaleSetting::showReading);
    // Closing the dialog ends a running test, so that the test does not go on behind it.
    connect(this, &QDialog::finished, this, [this] { setTesting(false); });
    // These are the boxes that eventFilter() steps through with Up and Down; the two lists must
    // agree.
    for (QLineEdit* e : {txtUnit, txtDiGiCount, txtport, txtScale_String}) e->installEventFilter(this);
}

void FrmScaleSetting::load() {
    applySkin(this);
    guarded(prompter_, [this] { display(service_.load()); });
    adjustSize();
    setFixedSize(sizeHint());
}

// The list fills ScaleSettingsText by position, and the values are all strings, so one out of
// place still compiles and lands in the wrong setting. Keep the order of the struct when adding
// one. Text is passed on as typed, with no trimming or range check; the check boxes become 1 or 0.
ScaleSettingsText FrmScaleSetting::typed() const {
    return {txtUnit->text(),  TxtBeforeWeight->text(), TxtAfterWeight->text(), txtDiGiCount->text(),
            txtport->text(),  txtScale_String->text(), TxtWaitBuffer->text(), TxtDecimalDigit->text(),
            TxtCheckSum->text(), ChkStableOnly->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
            TxtStableWait->text(), TxtStableHold->text(), TxtFixedMaxDays->text(),
            ChkScaleProfile->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), TxtScaleInterval->text(),
            TxtScaleMax->text(), TxtScaleMin->text(), TxtScaleFreshMs->text(), TxtScaleZeroBand->text(),
            ChkJoinFrames->isChecked() ? QStringLiteral("1") : QStringLiteral("0")};
}

// Counterpart of typed(), by member name. A check box is set only by 1, with spaces around it
// allowed; an empty or other text clears it.
void FrmScaleSetting::display(const ScaleSettingsText& v) {
    txtUnit->setText(v.unit);
    TxtBeforeWeight->setText(v.before);
    TxtAfterWeight->setText(v.after);
    txtDiGiCount->setText(v.digits);
    txtport->setText(v.port);
    txtScale_String->setText(v.settings);
    TxtWaitBuffer->setText(v.waitBuffer);
    TxtDecimalDigit->setText(v.decimalDigit);
    TxtCheckSum->setText(v.checkSum);
    ChkStableOnly->setChecked(v.stableOnly.trimmed() == u"1");
    TxtStableWait->setText(v.stableWait);
    TxtStableHold->setText(v.stableHold);
    TxtFixedMaxDays->setText(v.fixedMaxDays);
    ChkScaleProfile->setChecked(v.profile.trimmed() == u"1");
    TxtScaleInterval->setText(v.interval);
    TxtScaleMax->setText(v.max);
    TxtScaleMin->setText(v.min);
    TxtScaleFreshMs->setText(v.freshMs);
    TxtScaleZeroBand->setText(v.zeroBand);
    ChkJoinFrames->setChecked(v.joinFrames.trimmed() == u"1");
    // Must come last, as it compares what the boxes now hold.
    selectMatchingIndicator();
}

// Compares the boxes with each preset by markers, digit count, line settings and the two
// positions. Unit and port are left out, so a preset still matches after either is changed.
void FrmScaleSetting::selectMatchingIndicator() {
    const ScaleSettingsText v = typed();
    // Empty or non-numeric text becomes 0, so a blank box matches a preset that has 0 there.
    const short decimalDigit = short(v.decimalDigit.toInt()), checkSum = short(v.checkSum.toInt());
    int found = 0;
    // Index 0 stands for no indicator, so the search starts at 1 and the first match wins. found
    // stays 0 when nothing matches.
    for (int i = 1; i < CmbIndicator->count(); ++i) {
        const scale::IndicatorPreset* p = scale::findIndicatorPreset(CmbIndicator->itemData(i).toString());
        // Markers and line settings must agree to the character, spaces included. Digits are
        // compared as text after trimming, so " 7 " matches 7 but "07" does not.
        if (p && p->before == v.before && p->after == v.after && QString::number(p->digits) == v.digits.trimmed() &&
            p->line == v.settings && p->decimalDigit == decimalDigit && p->checkSum == checkSum) {
            found = i;
            break;
        }
    }
    CmbIndicator->setCurrentIndex(found);
}

void FrmScaleSetting::showMarkers() {
    // A marker such as STX cannot be seen in its box: spell it out.
    auto hidden = [](const QString& t) {
        // Control codes below 0x20 and the code 0x7f count as hidden. One of them is enough to
        // have the whole marker spelled out; a plain space (0x20) is not, and an empty box adds
        // nothing.
        for (const QChar c : t)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
        return false;
    };
    QStringList parts;
    if (hidden(TxtBeforeWeight->text()))
        parts << QStringLiteral("قبل الوزن: %1").arg(frameText(TxtBeforeWeight->text()));
    if (hidden(TxtAfterWeight->text()))
        parts << QStringLiteral("بعد الوزن: %1").arg(frameText(TxtAfterWeight->text()));
    lblMarkers->setText(parts.join(QStringLiteral("   ")));
}

// Fills in only what a preset holds; the port, TxtWaitBuffer and the stability and trade settings
// stay. Nothing is stored until save().
void FrmScaleSetting::applyIndicator(int index) {
    const scale::IndicatorPreset* p = scale::findIndicatorPreset(CmbIndicator->itemData(index).toString());
    if (!p) return;  // "not chosen" leaves the boxes as they are
    txtUnit->setText(p->unit);
    TxtBeforeWeight->setText(p->before);
    TxtAfterWeight->setText(p->after);
    txtDiGiCount->setText(QString::number(p->digits));
    txtScale_String->setText(p->line);
    TxtDecimalDigit->setText(QString::number(p->decimalDigit));
    TxtCheckSum->setText(QString::number(p->checkSum));
    // A running test goes on with the new settings. It restarts only after the boxes are filled,
    // because typed() reads them. The old weight is cleared, as it was found with the former
    // settings.
    if (test_.running()) {
        QString why;
        lblWeight->clear();
        if (!test_.start(typed(), &why)) {
            // A refused restart ends the test, so the button is set back before the message is
            // shown.
            setTesting(false);
            prompter_.critical(why);
        }
    }
}

void FrmScaleSetting::save() {
    guarded(prompter_, [this] {
        ScaleSettingsText v = typed();
        // The dialog stays open after saving. v is shown again, so what the service leaves in it
        // replaces the typed text; when save() returns false, the boxes stay as they are.
        if (service_.save(v)) display(v);
    });
}

// Keeps the button in step with test_. Turning it on starts nothing, so callers start test_ first;
// turning it off stops test_, and closing the dialog does this even with no test running.
void FrmScaleSetting::setTesting(bool on) {
    if (!on) test_.stop();
    CmdTest->setText(on ? kStopTest : kStartTest);
}

void FrmScaleSetting::toggleTest() {
    if (test_.running()) {
        setTesting(false);
        return;
    }
    // Cleared before the start, so that results of an earlier test are not taken for this one.
    lblReceived->clear();
    lblWeight->clear();
    QString why;
    // Tests what is typed, saved or not. When the start is refused, the button keeps its start
    // caption, since setTesting(true) is not reached.
    if (!test_.start(typed(), &why)) {
        prompter_.critical(why);
        return;
    }
    setTesting(true);
}

void FrmScaleSetting::showReading(const ScaleTest::Reading& r) {
    // Keep the last text that came; most ticks receive nothing.
    if (!r.received.isEmpty()) lblReceived->setText(ltrIsolate(r.received));
    // The cases in order: a weight was found, the line is silent, text came without a weight. When
    // none holds, the last result stays. One call of arg() fills all three places, so a percent
    // sign in the weight text is not taken for a place marker. Weight text 01250 with value 1250
    // and unit kg gives "01250" = 1250 kg.
    if (r.extracted)
        lblWeight->setText(ltrIsolate(QStringLiteral("\"%1\" = %2 %3").arg(r.weightText, generalNumber(r.value), txtUnit->text())));
    else if (r.silent)
        lblWeight->setText(QStringLiteral("لا يصل شىء من الميزان (Dc)"));
    else if (!r.received.isEmpty())
        lblWeight->setText(QStringLiteral("لم يوجد وزن بهذه العلامات"));
}

void FrmScaleSetting::keyPressEvent(QKeyEvent* e) {
    // Return and the keypad's Enter save and stop here; QDialog would click its default button
    // instead.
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
            // Up and Down step through these four only, passing over the marker boxes: Down in
            // txtDiGiCount (index 1) goes to txtport (index 2). At the ends the target is -1 or 4;
            // the key is still taken and nothing moves.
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
