#pragma once
#include "shell/screencontext.h"
#include "supervision/rules.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace wb::supervision {

// "قواعد المراجعة": each rule switched on, set to block a save where it can,
// and its figures (an empty box takes the default, shown greyed). Level 3.
class FrmReviewRules : public QDialog {
    Q_OBJECT
public:
    explicit FrmReviewRules(const ScreenContext& context, QWidget* parent = nullptr);
    // Reads the stored rules; false (after a message) below level 3.
    bool load();

    // One rule's controls; objectNames "GrpRule_<name>", "ChkEnabled_<name>",
    // "ChkBlock_<name>" (blocking rules only), "Txt_<name>_<key>".
    struct RuleBox {
        QGroupBox* group = nullptr;
        QCheckBox* enabled = nullptr;
        QCheckBox* block = nullptr;
        QMap<QString, QLineEdit*> figures;  // by key
    };
    QMap<Rule, RuleBox> rules;
    QPushButton* CmdSave;
    QPushButton* CmdCancel;

    // The settings as the dialog now shows them.
    RuleSet shown() const;

public slots:
    void save();

private:
    AppSession& session_;
    Prompter& prompter_;
    RuleStore store_;
};

}  // namespace wb::supervision
