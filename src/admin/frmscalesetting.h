#pragma once
#include "admin/scalesettings.h"
#include "admin/scaletest.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wb {

struct ScreenContext;

// The scale settings dialog ("اعدادات الميزان"): the one row of
// TblScaleSetting in seven boxes, save, exit, and a live test of the typed
// settings on the scale line.
class FrmScaleSetting : public QDialog {
    Q_OBJECT
public:
    explicit FrmScaleSetting(const ScreenContext& context, QWidget* parent = nullptr);

    // Skin and the first row in the boxes.
    void load();
    ScaleSettingsText typed() const;
    ScaleTest& tester() { return test_; }

    // Common indicators by name: choosing one fills the boxes below.
    QComboBox* CmbIndicator;
    QLineEdit* txtUnit;
    QLineEdit* TxtBeforeWeight;
    QLineEdit* TxtAfterWeight;
    QLineEdit* txtDiGiCount;
    QLineEdit* txtport;
    QLineEdit* txtScale_String;
    QLineEdit* TxtWaitBuffer;
    QLineEdit* TxtDecimalDigit;
    QLineEdit* TxtCheckSum;
    // Stable-weight capture and fixed-weight age.
    QCheckBox* ChkStableOnly;
    QLineEdit* TxtStableWait;
    QLineEdit* TxtStableHold;
    QLineEdit* TxtFixedMaxDays;
    // The trade profile: interval, capacity, minimum, fresh readings, the
    // return to zero, and joining frames cut between two reads.
    QCheckBox* ChkScaleProfile;
    QLineEdit* TxtScaleInterval;
    QLineEdit* TxtScaleMax;
    QLineEdit* TxtScaleMin;
    QLineEdit* TxtScaleFreshMs;
    QLineEdit* TxtScaleZeroBand;
    QCheckBox* ChkJoinFrames;
    QLabel* lblMarkers;  // the markers with control characters made visible
    QPushButton* CmdOk;
    QPushButton* CmdCancel;
    QPushButton* CmdTest;
    QLabel* lblReceived;
    QLabel* lblWeight;

public slots:
    void save();
    void toggleTest();
    // Fills the boxes from the chosen row of the common indicators and, when
    // the test runs, starts it again on the new settings.
    void applyIndicator(int index);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void display(const ScaleSettingsText& v);
    void showReading(const ScaleTest::Reading& r);
    void setTesting(bool on);
    void showMarkers();
    void selectMatchingIndicator();

    Prompter& prompter_;
    ScaleSettings service_;
    ScaleTest test_;
};

}  // namespace wb
