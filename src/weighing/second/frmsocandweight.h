#pragma once
#include "common/clock.h"
#include "shell/screencontext.h"
#include "weighing/second/completion.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace wb {

class DeckLink;

class StableCapture;

class PictureButton;
namespace scale {
class MyComm;
}

// The second weighing screen: a pending ticket loaded by SelectCar, its
// second weights captured from the scale, the live net, and completing it.
class FrmSocandWeight : public QWidget {
    Q_OBJECT
public:
    explicit FrmSocandWeight(const ScreenContext& context, const Clock* clock = nullptr, QWidget* parent = nullptr);
    ~FrmSocandWeight() override;

    // The opening steps: the scale link, the lists, the level's rights.
    void load();
    // Loads the car's pending ticket; false (and nothing loaded) when it has none.
    bool SelectCar(const QString& carNo);
    void FillComboBox();
    void ReSetSSetting();
    void Showdate();
    void hidedate();
    // Computes the nets and shows the summary panel.
    void GetNet();
    SecondWeighingEntry entry() const;
    Completion& service() { return service_; }
    bool ticketLoaded() const { return loaded_; }
    int loadedTicket() const { return ticketId_; }

    // "وزنة جديدة" asks the picker for the next vehicle; by default the
    // pending vehicle picker, modal. Returns the chosen car or "".
    std::function<QString()> pickVehicle;

    QComboBox *CmbCUST_NAME, *CmbDriver_Name, *CmbCar_Type, *CmbCity, *Cmbcargo, *CmbContainer;
    QLineEdit *TxtContainerCount, *txtRmk, *txtCar_No, *txtMak_No;
    QRadioButton *Optout, *Optin, *OptExt, *Option4, *Option5;
    QCheckBox* ChKMak;
    scale::MyComm* MyComm1;
    // Holds a capture back until the weight is stable, where the site asks for it.
    StableCapture* stableCapture;
    PictureButton *Image1, *Image2, *Image3, *Image5, *Image6, *Image7;
    QLabel *Label1, *Label15;
    QFrame* PicNet;
    QLineEdit* TxtNet;
    QLineEdit *txtCar_W2, *TxtCar_W1, *txtMak_W2, *txtMak_W1;
    QDateEdit *DTPCar_Date2, *DtpMak_Date2;
    QTimeEdit *DtpCar_Time2, *DtpMak_Time2;
    std::array<QLineEdit*, 4> Text1{};
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5;
    QLineEdit *CarW1, *MakW1, *CarW2, *MakW2, *CarNet, *MakNet, *Net;
    QPushButton* Command2;
    QFrame *Frame10, *MainFrame;

signals:
    // "الوزنة الاولى": the screen has closed; the first weighing comes next.
    void firstWeighingRequested();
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
    QWidget* buildSummary();
    QWidget* buildButtons();
    void capture();
    void updateLiveNet();
    void showNets(const Nets& n);
    void save(bool andPrint);
    void newWeighing();
    void leave(bool toFirstWeighing);
    void setSaveEnabled(bool on);
    void placeFrame();
    void offerPlate(const QString& plate);
    QDateTime now() const;

    ScreenContext ctx_;
    Clock ownClock_;
    const Clock& clock_;
    Completion service_;
    int ticketId_ = 0;
    bool loaded_ = false;
    QString printSource_ = QStringLiteral("tempweight");
    DeckLink* deckLink_ = nullptr;
};

}  // namespace wb
