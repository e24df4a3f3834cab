#pragma once
#include <QString>
#include <array>
#include <functional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTime;
class QTimeEdit;
class QVBoxLayout;
class QWidget;

namespace wb {

class Database;
class PictureButton;
class Prompter;
class StableCapture;
struct AppSession;
namespace scale {
class MyComm;
}

// The routines the first and second weighing screens share, written once.

// The six choice lists of a weighing screen.
struct ChoiceBoxes {
    QComboBox* customer;
    QComboBox* driver;
    QComboBox* carType;
    QComboBox* cargo;
    QComboBox* city;
    QComboBox* container;
};
// Which lists keep the text they showed across a refill: the first weighing
// screen keeps every list's, the second only the container's.
enum class KeepText { EveryList, ContainerOnly };
void FillComboBox(Database& db, const ChoiceBoxes& boxes, KeepText keep);

// The order in which each screen writes the scale fields (an error stops the
// sequence where it happens).
enum class ScaleSteps { FirstWeighing, SecondWeighing };
// Applies the session's scale fields to the control and switches reading on.
// A refused setting is shown with its own description (empty title); the
// screen goes on without live weight.
void ReSetSSetting(scale::MyComm& comm, const AppSession& session, Prompter& prompter, ScaleSteps steps);

// The covers over the date and time pickers: Text1(0) truck date, Text1(1)
// truck time, Text1(2) trailer time, Text1(3) trailer date.
struct DateCovers {
    QRadioButton* truckOption;    // Option4
    QRadioButton* trailerOption;  // Option5
    std::array<QLineEdit*, 4> text1;
};
// Uncovers the pickers of the part the capture destination names.
void Showdate(const DateCovers& covers);
// Covers all four again.
void hidedate(const DateCovers& covers);

// A borderless locked box named "Text1(i)" laid over picker in one cell;
// caption names the picker and its cover for assistive technology.
QWidget* coveredPicker(QWidget* picker, QLineEdit*& cover, int index, QLabel* caption, QWidget* parent);

// Ties a caption to its field: the label's buddy, and the field's accessible
// name (the toolkit would take a surrounding group box's title instead).
void tieLabel(QLabel* label, QWidget* field);

// The ticket details frame "بيانات العميل" of both weighing screens: the
// five editable lists, the direction, remarks, the hidden container kind and
// count, the trailer check box and the truck and trailer numbers.
struct DetailsFrame {
    QGroupBox* frame;
    QComboBox *customer, *driver, *carType, *city, *cargo, *container;
    QLineEdit *containerCount, *rmk, *carNo, *makNo;
    QRadioButton *optOut, *optIn, *optExt;
    QCheckBox* chkMak;
};
// customerName: each screen spells its customer list its own way.
DetailsFrame buildDetailsFrame(QWidget* parent, const char* customerName);

// The scale frame of both weighing screens: the scale link control MyComm1
// (interval 1, "DigifaceWide" 20.25 bold), the capture picture Image1 with
// its caption Label1, and the capture destinations Option4 (truck, chosen)
// and Option5. Each screen adds its own controls below them in layout.
struct ScaleFrame {
    QGroupBox* frame;
    QVBoxLayout* layout;
    scale::MyComm* comm;
    PictureButton* picture;
    QLabel* hint;
    QRadioButton *truckOption, *trailerOption;
    QLabel* deck;  // the deck's lights (LblDeck), hidden unless the scale has a signal module
    QPushButton* deckOverride;  // BtnDeckOverride beside it, shown with it
};
ScaleFrame buildScaleFrame(QWidget* parent, Prompter& prompter, const QString& hint, int pictureWidth);

// The captured value of a weight box lives in its tag.
inline constexpr const char* kCapturedTag = "Tag";

// A click on the capture picture: the shown weight goes into the box of the
// chosen part (asking first when it holds a weight), with its tag and the
// part's time, and that part's date and time are uncovered; declining to
// replace a weight uncovers them too. Where only a stable weight may be taken,
// the gate takes it once the scale reports one, at the time it does; a wait
// that ends without one leaves the screen as it was.
struct CaptureTargets {
    QLineEdit *truckBox, *trailerBox;
    QTimeEdit *truckTime, *trailerTime;
};
void captureWeight(Prompter& prompter, StableCapture& gate, const scale::MyComm& comm, const DateCovers& covers,
                   const CaptureTargets& targets, std::function<QTime()> now);

// A picture of the button row with its caption below (also its accessible
// name); pressedBorder gives it a sunken border while the mouse button is down.
PictureButton* addRowPicture(QBoxLayout* row, const char* name, const QString& icon, const QString& caption,
                             bool pressedBorder, QWidget* parent);

}  // namespace wb
