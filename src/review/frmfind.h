#pragma once
#include "review/ticketreview.h"
#include "shell/screencontext.h"

#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wb {

class PictureButton;

// The ticket browser: the current completed ticket, read-only, with the
// navigation, search, print, void and reuse commands. What each command does
// is TicketReview's; this form shows the ticket it leaves current.
class FrmFind : public QWidget {
    Q_OBJECT
public:
    explicit FrmFind(const ScreenContext& context, QWidget* parent = nullptr);
    ~FrmFind() override;

    // Reads the list, shows the first ticket and applies the level's rights.
    void load();
    TicketReview& service() { return service_; }
    // Fills FramePhotos with the current ticket's pictures and LblPlateMismatch
    // with its plate warnings (shown with each ticket).
    void showPhotos();
    // Fills LblFlags and marks txtID with the current ticket's flags.
    void showFlags();

    QLineEdit *txtID, *txtCust_Name, *txtDriver_Name, *txtCar_Type, *txtcargo, *txtCity, *txtCar_No, *txtMak_No,
        *txtRmk, *txtIn_Out_ext;
    QLineEdit *txtCar_Date1, *txtCar_Time1, *txtCar_W1, *txtMak_W1;
    QLineEdit *txtCar_Date2, *txtCar_Time2, *txtCar_W2, *txtMak_W2;
    QLineEdit *txtCar_Net, *txtMak_Net, *txtTotal;
    QRadioButton *Optout, *Optin, *OptExt;
    PictureButton *Image1, *Image2, *Image3, *Image4;  // first, next, previous, last
    PictureButton *Label4, *Label5, *Label6, *Label7;  // their captions, clickable too
    PictureButton *Image5, *Image6, *Image7, *Image8;  // void, back, print, search
    QPushButton *Command3, *Command4;
    QFrame* Frame6;  // the search panel
    QLineEdit* Text1;
    QPushButton *Command1, *Command2;
    QFrame* MainFrame;
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4;
    // The ticket's camera pictures (hidden when it has none); a click enlarges one.
    QGroupBox* FramePhotos;
    // A typed car number that differs from the plate camera's reading (hidden when none).
    QLabel* LblPlateMismatch;
    // The supervisor's flags on the ticket (hidden when none); a flagged
    // ticket's number box is marked too (property "flagged").
    QLabel* LblFlags;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    QWidget* buildTicket();
    QWidget* buildWeighings();
    QWidget* buildCommands();
    void buildSearchPanel();
    // Runs a command that may reach the database, then shows where it left the list.
    void act(const std::function<void()>& command);
    void showCurrent();
    void showDirection();
    void applyLevel();
    void openSearch();
    void closeSearch();
    void leave();
    void placeFrame();

    ScreenContext ctx_;
    TicketReview service_;
    bool flaggedShown_ = false;
};

}  // namespace wb
