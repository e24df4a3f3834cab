#pragma once
#include "common/clock.h"
#include "shell/screencontext.h"
#include "weighing/first/firstweighing.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

namespace wb {

class DeckLink;

class StableCapture;

class PictureButton;
namespace scale {
class MyComm;
}

// The first weighing screen: the vehicle's details, the live weight and its
// capture. Saving and printing are FirstWeighing's; this form only gathers
// what it holds and shows the result.
class FrmFristWeight : public QWidget {
    Q_OBJECT
public:
    explicit FrmFristWeight(const ScreenContext& context, const Clock* clock = nullptr, QWidget* parent = nullptr);
    ~FrmFristWeight() override;

    // Pickers, lists, the scale link and the level's rights.
    void load();

    void FillComboBox();
    void ReSetSSetting();
    void Showdate();
    void hidedate();
    void ClearFirstWeighingForm();
    // What the screen holds, as the save takes it.
    FirstWeighingEntry entry() const;
    FirstWeighing& service() { return service_; }

    QComboBox *CmbCust_Name, *CmbDriver_Name, *CmbCar_Type, *CmbCity, *Cmbcargo, *CmbContainer;
    QRadioButton *Optout, *Optin, *OptExt, *Option4, *Option5;
    QLineEdit *txtRmk, *TxtContainerCount, *txtCar_No, *txtMak_No, *TxtCar_W1, *txtMak_W1;
    QCheckBox *ChKMak, *Check1;
    scale::MyComm* MyComm1;
    // Holds a capture back until the weight is stable, where the site asks for it.
    StableCapture* stableCapture;
    PictureButton *Image1, *Image2, *Image3, *Image4, *Image5, *Image6, *Image7;
    QDateEdit *DTPCar_Date1, *DtpMak_Date1;
    QTimeEdit *DtpCar_Time1, *DtpMak_Time1;
    std::array<QLineEdit*, 4> Text1{};
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4;
    QFrame *Frame10, *MainFrame;

signals:
    // "الوزنة الثانية": the screen has closed; the pending vehicles come next.
    void secondWeighingRequested();
    // A line for the main window's status bar (a camera or a module that failed).
    void statusMessage(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    QWidget* buildDetails();
    QWidget* buildScale();
    QWidget* buildWeights();
    QWidget* buildButtons();
    void capture();
    void save();
    void saveAndPrint();
    void leave(bool toSecondWeighing);
    void placeFrame();
    void applyTrailerCheck();
    void applyDestination();
    QDateTime now() const;

    ScreenContext ctx_;
    Clock ownClock_;
    const Clock& clock_;
    FirstWeighing service_;
    DeckLink* deckLink_ = nullptr;
};

}  // namespace wb
