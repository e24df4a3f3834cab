#pragma once
#include "devices/devicestore.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace wb {
struct ScreenContext;
}

namespace wb::devices {

// "الأجهزة": the devices around this station's scale (level 3). A password is
// typed into its own box and never shown again: the box stays empty, which
// keeps the stored one.
class FrmDevices : public QDialog {
    Q_OBJECT
public:
    explicit FrmDevices(const ScreenContext& context, QWidget* parent = nullptr);
    // Reads the scale's devices; false (after a message) for an operator below level 3.
    bool load();

    // Columns of GrdDevices.
    enum Column { ColKind, ColName, ColAddress, ColUser, ColEnabled, ColOptions, ColCount };

    QLabel* LblScale;
    QTableWidget* GrdDevices;
    QPushButton* CmdAdd;
    QPushButton* CmdRemove;
    QLineEdit* TxtPassword;
    QPushButton* CmdSave;
    QPushButton* CmdCancel;

    // The devices as the table now shows them, and the passwords typed for them.
    QList<Device> shown() const;
    DeviceStore::Passwords typedPasswords() const;

public slots:
    void addDevice();
    void removeDevice();
    void save();

private:
    void addRow(const Device& d);
    void showPasswordOf(int row);

    AppSession& session_;
    Prompter& prompter_;
    DeviceStore store_;
    int scale_ = 1;
};

}  // namespace wb::devices
