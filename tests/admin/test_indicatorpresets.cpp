// The common indicators in the scale settings: choosing one fills the boxes,
// the running line test follows at once, and the optional frame steps are
// stored only when an indicator needs them.
#include "admin/frmscalesetting.h"
#include "admintests.h"
#include "common/appsession.h"
#include "common/numeric.h"
#include "data/recordset.h"
#include "scale/indicators.h"
#include "scale/textescape.h"
#include "shell/accounts.h"
#include "shell/screencontext.h"
#include "support/indicatorsim.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QtTest>

using namespace wb;
using wb::test::Pty;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// The scale settings dialog with a pseudo terminal as its scale. Port 7 is mapped to the
// terminal's path, so what a test writes to pty arrives in the dialog's line test as if an
// indicator had sent it.
struct Bench {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    ScreenContext context{t.db(), s, p};
    Pty pty;
    FrmScaleSetting f{context};
    Bench() {
        // The path is known only at run time, so the map is written here, and before the tester is
        // pointed at it.
        t.writeSettingsIni(QStringLiteral("[ports]\n7=%1\n").arg(pty.path));
        f.load();
        f.tester().setPortMapFile(QDir(t.dir()).filePath(QStringLiteral("settings.ini")));
        // Typed after load(), which fills the boxes from the stored settings.
        f.txtport->setText(QStringLiteral("7"));
    }
    // Picks an indicator as a user would. Qt emits activated only for a user's choice and not for
    // setCurrentIndex(), so the signal is sent by hand. Index 0 is the entry for no listed
    // indicator and -1 means not found, hence i > 0. A failed check leaves only this helper; the
    // calling test goes on.
    void choose(const QString& name) {
        const int i = f.CmbIndicator->findData(name);
        QVERIFY2(i > 0, qPrintable(name));
        f.CmbIndicator->setCurrentIndex(i);
        emit f.CmbIndicator->activated(i);
    }
    // Opens the table afresh on each call, so columns added by an OK in between are seen.
    // DecimalDigit stands for both step columns.
    bool hasStepColumns() {
        return t->openRecordSet(QStringLiteral("select * from TblScaleSetting")).hasColumn(QStringLiteral("DecimalDigit"));
    }
};

}  // namespace

class TestIndicatorPresets : public QObject {
    Q_OBJECT
private slots:
    void listedInTableOrder();
    void choosingFillsBoxesAndTheRunningTestFollows_data();
    void choosingFillsBoxesAndTheRunningTestFollows();
    void stepsStoredOnlyWhenNeeded();
    void badStepRefusedNothingWritten();
    void stabilityStoredOnlyWhenAsked();
    void badStabilityRefused_data();
    void badStabilityRefused();
};

// Entry 0 of the box is no indicator, so preset i sits at i + 1 and the box holds one entry more
// than the table.
void TestIndicatorPresets::listedInTableOrder() {
    Bench b;
    const auto& presets = scale::indicatorPresets();
    QCOMPARE(b.f.CmbIndicator->count(), presets.size() + 1);
    for (int i = 0; i < presets.size(); ++i) {
        QVERIFY(b.f.CmbIndicator->itemText(i + 1).startsWith(presets[i].caption + u':'));
        // The sample frame is compared in escaped form, since control characters such as STX would
        // not be visible in a list.
        QVERIFY(b.f.CmbIndicator->itemText(i + 1).contains(scale::escapeText(presets[i].testFrame)));
    }
    // The delivered settings are no indicator of the list.
    QCOMPARE(b.f.CmbIndicator->currentIndex(), 0);
}

// The rows come from the preset table itself, so a preset added there is tested without a change
// here.
void TestIndicatorPresets::choosingFillsBoxesAndTheRunningTestFollows_data() {
    QTest::addColumn<QString>("name");
    for (const scale::IndicatorPreset& p : scale::indicatorPresets()) QTest::newRow(qPrintable(p.name)) << p.name;
}

void TestIndicatorPresets::choosingFillsBoxesAndTheRunningTestFollows() {
    QFETCH(QString, name);
    // The name was taken from the same table, so the lookup result is used without a null check.
    const scale::IndicatorPreset& p = *scale::findIndicatorPreset(name);
    Bench b;
    // The test runs on the delivered settings, which find nothing in this frame.
    b.f.CmdTest->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(b.f.tester().running());

    b.choose(name);
    // Each box must show the preset's own value, numbers as plain decimal text.
    QCOMPARE(b.f.TxtBeforeWeight->text(), p.before);
    QCOMPARE(b.f.TxtAfterWeight->text(), p.after);
    QCOMPARE(b.f.txtDiGiCount->text(), QString::number(p.digits));
    QCOMPARE(b.f.txtScale_String->text(), p.line);
    QCOMPARE(b.f.txtUnit->text(), p.unit);
    QCOMPARE(b.f.TxtDecimalDigit->text(), QString::number(p.decimalDigit));
    QCOMPARE(b.f.TxtCheckSum->text(), QString::number(p.checkSum));
    QCOMPARE(b.f.txtport->text(), QStringLiteral("7"));  // the port is the site's, not the indicator's
    QVERIFY(b.f.tester().running());
    // The running test must have taken over the new settings by itself: CmdTest was not clicked
    // again after the choice.
    QCOMPARE(b.f.tester().cycleSettings().decimalDigit, p.decimalDigit);

    // Latin-1 turns each character of the frame into one byte, so a control character such as STX
    // goes over the line as the single byte 0x02.
    QVERIFY(b.pty.write(p.testFrame.toLatin1()));
    // Built from the preset's weight and unit, in the form "= weight unit". The label is searched
    // for it and not compared whole, so other text may stand around it.
    const QString expected = QStringLiteral("= %1 %2").arg(generalNumber(p.testWeight), p.unit);
    // The bytes arrive through the event loop, so the label is polled until it shows the weight or
    // the wait runs out. On failure the message gives both the label and the expected text.
    QTRY_VERIFY2(b.f.lblWeight->text().contains(expected), qPrintable(b.f.lblWeight->text() + QStringLiteral(" / ") + expected));
    if (name == QLatin1String("stx-decimal")) {
        // STX cannot be seen in its box: it is spelled out below the boxes.
        QVERIFY(b.f.lblMarkers->text().contains(QStringLiteral("\\x02")));
        b.f.show();
        wb::test::saveScreenshot(&b.f, "admin-scale-presets.png");
        // The list as the installer sees it, opened under the dialog.
        if (!qEnvironmentVariableIsEmpty("WB_SCREENSHOTS")) {
            // The popup is a window of its own and would be missing from a grab of the dialog. It
            // is opened only when pictures are wanted.
            b.f.CmbIndicator->showPopup();
            QWidget* popup = b.f.CmbIndicator->view()->window();
            QTRY_VERIFY(popup->isVisible());
            wb::test::saveScreenshot(popup, "admin-scale-presets-list.png");
            b.f.CmbIndicator->hidePopup();
        }
    }
    // The boxes stay editable: a wrong marker typed now finds nothing.
    b.f.CmdTest->click();
    // CmdTest works as a switch: the click above stopped the test, the next one starts it with the
    // markers typed here, and the last one stops it again.
    b.f.TxtBeforeWeight->setText(QStringLiteral("NOPE"));
    // With the other marker cleared, NOPE alone decides, and the same frame that gave a weight
    // before now gives none.
    b.f.TxtAfterWeight->clear();
    b.f.CmdTest->click();
    QVERIFY(b.pty.write(p.testFrame.toLatin1()));
    QTRY_COMPARE(b.f.lblWeight->text(), QStringLiteral("لم يوجد وزن بهذه العلامات"));
    b.f.CmdTest->click();
    WB_VERIFY_PROMPTS(b.p);
}

void TestIndicatorPresets::stepsStoredOnlyWhenNeeded() {
    Bench b;
    // An indicator without steps leaves the table's columns as delivered.
    b.choose(QStringLiteral("st-gs"));
    // OK stores the settings and the same dialog object is used again below, so one bench can go
    // through several saves in a row.
    b.f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(!b.hasStepColumns());
    // OK also updates the session, so the new marker counts in this run without another login.
    QCOMPARE(b.s.ScaleBeforeText, QStringLiteral("GS,"));
    QCOMPARE(b.s.ScaleDecimalDigit, short(0));

    b.choose(QStringLiteral("stx-decimal"));
    b.f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    // The first indicator that needs a step brings the columns into the table.
    QVERIFY(b.hasStepColumns());
    QCOMPARE(b.t->scalar(QStringLiteral("select DecimalDigit from TblScaleSetting")).toInt(), 1);
    QCOMPARE(b.t->scalar(QStringLiteral("select CheckSum from TblScaleSetting")).toInt(), 2);
    QCOMPARE(b.s.ScaleBeforeText, QStringLiteral("\x02"));
    // The session fields are short, and QCOMPARE wants the same type on both sides.
    QCOMPARE(b.s.ScaleDecimalDigit, short(1));
    QCOMPARE(b.s.ScaleCheckSum, short(2));

    // Opened again, the dialog names the indicator its settings match.
    FrmScaleSetting again(b.context);
    // A second dialog starts from what was stored, not from the boxes of the first. The
    // indicator's name is found by comparing settings, so the values 1 and 2 have to survive the
    // save.
    again.load();
    QCOMPARE(again.CmbIndicator->currentData().toString(), QStringLiteral("stx-decimal"));
    QCOMPARE(again.TxtCheckSum->text(), QStringLiteral("2"));
    // Back to an indicator without steps: both off.
    b.choose(QStringLiteral("ww"));
    b.f.CmdOk->click();
    // The steps must be written back as 0. Left at 1 and 2, they would go on being applied to an
    // indicator that uses neither.
    QCOMPARE(b.t->scalar(QStringLiteral("select DecimalDigit from TblScaleSetting")).toInt(), 0);
    QCOMPARE(b.s.ScaleCheckSum, short(0));
    WB_VERIFY_PROMPTS(b.p);
}

void TestIndicatorPresets::badStepRefusedNothingWritten() {
    Bench b;
    // Read before choose() changes the marker box, so the comparison at the end shows that the
    // refused OK stored none of the boxes, not just that it skipped the bad one.
    const QVariant before = b.t->scalar(QStringLiteral("select BeforeWeight from TblScaleSetting"));
    b.choose(QStringLiteral("stx-decimal"));
    // Three kinds of bad input: not a number, too large and negative.
    for (const char* bad : {"x", "100", "-1"}) {
        b.f.TxtDecimalDigit->setText(QString::fromLatin1(bad));
        // The answer has to be scripted before the click, because the message comes up during it.
        // Checking the prompts inside the loop ties one message to each value.
        b.p.expectContaining(QStringLiteral("موضع رقم العلامة العشرية يجب ان يكون رقما صحيحا"));
        b.f.CmdOk->click();
        WB_VERIFY_PROMPTS(b.p);
    }
    QCOMPARE(b.t->scalar(QStringLiteral("select BeforeWeight from TblScaleSetting")), before);
    QVERIFY(!b.hasStepColumns());
}

void TestIndicatorPresets::stabilityStoredOnlyWhenAsked() {
    Bench b;
    // Looks for StableOnly, not DecimalDigit: the stability columns are added separately from the
    // step columns.
    auto hasColumns = [&] {
        return b.t->openRecordSet(QStringLiteral("select * from TblScaleSetting")).hasColumn(QStringLiteral("StableOnly"));
    };
    // The defaults: off, 10 s, 2 s, never ask; the delivered table stays as it is.
    QVERIFY(!b.f.ChkStableOnly->isChecked());
    QCOMPARE(b.f.TxtStableWait->text(), QStringLiteral("10"));
    QCOMPARE(b.f.TxtStableHold->text(), QStringLiteral("2"));
    QCOMPARE(b.f.TxtFixedMaxDays->text(), QStringLiteral("0"));
    // Saving the defaults must not add the columns; only a setting that differs from them does.
    b.f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(!hasColumns());
    QVERIFY(!b.s.ScaleStableOnly);

    b.f.ChkStableOnly->setChecked(true);
    b.f.TxtStableWait->setText(QStringLiteral("5"));
    // The leading blank is deliberate: " 3" is accepted, stored as 3, and the box is rewritten as
    // "3", which is checked after OK.
    b.f.TxtStableHold->setText(QStringLiteral(" 3"));
    b.f.TxtFixedMaxDays->setText(QStringLiteral("30"));
    b.f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(hasColumns());
    QVERIFY(b.s.ScaleStableOnly);
    QCOMPARE(b.s.ScaleStableWait, short(5));
    QCOMPARE(b.s.ScaleStableHold, short(3));
    QCOMPARE(b.s.FixedWeightMaxDays, short(30));
    QCOMPARE(b.f.TxtStableHold->text(), QStringLiteral("3"));

    // The next run takes them at login, and the dialog shows them again.
    AppSession next;
    // A fresh session and prompter, so the values below can come only from the database and not
    // from what OK left in b.s.
    ScriptedPrompter p;
    Accounts(b.t.db(), next, p).loadRunSettings();
    QVERIFY(next.ScaleStableOnly);
    QCOMPARE(next.ScaleStableWait, short(5));
    QCOMPARE(next.ScaleStableHold, short(3));
    QCOMPARE(next.FixedWeightMaxDays, short(30));
    FrmScaleSetting again(b.context);
    again.load();
    QVERIFY(again.ChkStableOnly->isChecked());
    QCOMPARE(again.TxtFixedMaxDays->text(), QStringLiteral("30"));
    WB_VERIFY_PROMPTS(p);
}

// One row per broken limit. A wait of 0 is refused, although 0 is the default for the maximum age,
// and a hold of 61 is just past the limit of a minute. The message part names the setting
// concerned, so a refusal over another box would not pass.
void TestIndicatorPresets::badStabilityRefused_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("no wait") << "TxtStableWait" << "0" << "أقصى انتظار لاستقرار الوزن";
    QTest::newRow("wait not a number") << "TxtStableWait" << "abc" << "أقصى انتظار لاستقرار الوزن";
    QTest::newRow("hold beyond a minute") << "TxtStableHold" << "61" << "مدة ثبات القراءة";
    QTest::newRow("negative age") << "TxtFixedMaxDays" << "-1" << "صلاحية الوزن الثابت";
}

void TestIndicatorPresets::badStabilityRefused() {
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Bench b;
    // A copy of the session, taken to compare with after the refused OK.
    AppSession before = b.s;
    // Found by object name, so renaming a box in the dialog means changing the rows above too;
    // otherwise findChild() returns null here.
    b.f.findChild<QLineEdit*>(box)->setText(value);
    // Gives OK a real change to store. The missing column and the unchanged flag below then show
    // that the refusal stopped the whole save.
    b.f.ChkStableOnly->setChecked(true);
    b.p.expectContaining(message);
    b.f.CmdOk->click();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY(!b.t->openRecordSet(QStringLiteral("select * from TblScaleSetting")).hasColumn(QStringLiteral("StableOnly")));
    QCOMPARE(b.s.ScaleStableOnly, before.ScaleStableOnly);
}

// The class name is also what main() compares with the part before "::" in an argument, so
// renaming the class changes how the suite is picked.
WB_ADMIN_SUITE(TestIndicatorPresets)
#include "test_indicatorpresets.moc"
