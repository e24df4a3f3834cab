#pragma once
#include "shell/screencontext.h"
#include "weighing/second/pendingvehicles.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace wb {

// The pending vehicle picker: choose the car whose second weighing begins.
// Accepted only when the car has a pending ticket ready to load.
class FrmSelectCar : public QDialog {
    Q_OBJECT
public:
    explicit FrmSelectCar(const ScreenContext& context, QWidget* parent = nullptr);
    // The picker as an ordinary window over parent: the other windows stay
    // usable, and an open one comes to the front instead of a second. Once a
    // car is accepted, chosen runs with it; the window goes when it closes.
    static FrmSelectCar* openOver(const ScreenContext& context, QWidget* parent,
                                  std::function<void(const QString& car)> chosen);
    // Fills the list and applies the level rule.
    void load();
    QString chosenCar() const { return chosen_; }

    QLabel* Label1;
    QComboBox* CmbCar_No;
    QPushButton *Command1, *Command2, *Command3;

private:
    void ok();
    void remove();

    ScreenContext ctx_;
    PendingVehicles service_;
    QString chosen_;
};

}  // namespace wb
