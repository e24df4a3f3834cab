#pragma once
#include "shell/firstrun.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wb {

class Prompter;

// The first-run set-up ("اعداد البرنامج لأول مرة"), shown when the program
// folder has no settings.ini: the database and the scale's serial port.
// Accepted once everything is written; cancel writes nothing.
class FrmFirstRun : public QDialog {
    Q_OBJECT
public:
    FrmFirstRun(const QString& appDir, Prompter& prompter, QWidget* parent = nullptr);

    FirstRunAnswers answers() const;
    FirstRunSetup& setup() { return setup_; }

    QRadioButton* OptNewDb;
    QRadioButton* OptExistingDb;
    QRadioButton* OptServer;
    QLineEdit* TxtDbFile;
    QPushButton* CmdBrowse;
    QGroupBox* FrameAdmin;
    QLineEdit* TxtAdminName;
    QLineEdit* TxtAdminPassword;
    QLineEdit* TxtAdminPassword2;
    QGroupBox* FrameServer;
    QLineEdit* TxtHost;
    QLineEdit* TxtPort;
    QLineEdit* TxtDatabase;
    QLineEdit* TxtUser;
    QLineEdit* TxtServerPassword;
    QPushButton* CmdTestConnection;
    QComboBox* CmbPort;
    QPushButton* CmdOk;
    QPushButton* CmdCancel;

public slots:
    void finish();
    void testConnection();
    // Fills the port list from the serial ports present.
    void refreshPorts();

private:
    void kindChanged();
    void browse();

    QString appDir_;
    Prompter& prompter_;
    FirstRunSetup setup_;
    QString defaultFile_;
};

}  // namespace wb
