#pragma once
#include <QDialog>

#include "devices/deck.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wb {
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::devices {

// The small dialog of the weighing screen for setting one of the deck's
// lights or barriers by hand: the output (those the module drives), on or
// off, and the reason. "تنفيذ" hands them to DeckController::override; a
// refusal is said and the dialog stays open. done() reports the outcome.
class DlgDeckOverride : public QDialog {
    Q_OBJECT
public:
    DlgDeckOverride(DeckController& deck, Database& db, const AppSession& session, Prompter& prompter,
                    QWidget* parent = nullptr);

    QComboBox* CboOutput;
    QLabel* LblOutput;
    QRadioButton *OptOn, *OptOff;
    QLabel* LblReason;
    QLineEdit* TxtReason;
    QPushButton *BtnApply, *BtnCancel;

signals:
    // The override was taken (sent now, or once the module answers again): a line for the status bar.
    void applied(const QString& text);

private:
    void showChoice();
    void apply();

    DeckController& deck_;
    Database& db_;
    const AppSession& session_;
    Prompter& prompter_;
};

}  // namespace wb::devices
