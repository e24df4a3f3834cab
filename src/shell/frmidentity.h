#pragma once
#include "shell/screencontext.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace wb {

// "هوية البرنامج": the inspector's read-only page of the program's identity
// (ProgramIdentity), one line per figure, with a copy of them all to the
// clipboard.
class FrmIdentity : public QDialog {
    Q_OBJECT
public:
    explicit FrmIdentity(const ScreenContext& context, QWidget* parent = nullptr);
    // Collects the identity and shows it.
    void load();

    QLabel* lblIdentity;
    QListWidget* lstIdentity;
    QPushButton *cmdCopy, *cmdClose;

public slots:
    void copyAll();

private:
    const ScreenContext context_;
};

}  // namespace wb
