/*
 * Edits the review rules through one group of controls per rule, built from allRules() and the
 * rule's own figure keys, so the form follows the rule definitions. The controls are kept in the
 * rules map, which both load() and shown() walk. Data goes from the store into the boxes in
 * load(), and back through shown() into the store in save(). An empty figure box stands for the
 * default in both directions. load() must run before save(), since the check boxes start unchecked
 * and would otherwise be stored as rules switched off.
 */
#include "supervision/frmreviewrules.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "common/typedweight.h"
#include "shell/namedbutton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wb::supervision {

namespace {
// A figure as the dialog shows a default: no trailing zeros.
QString figureText(double v) { return QString::number(v, 'g', 10); }
}  // namespace

// The session and prompter are kept by reference and must outlive the dialog. The widgets belong
// to their Qt parents; the rules map only points at them.
FrmReviewRules::FrmReviewRules(const ScreenContext& context, QWidget* parent)
    : QDialog(parent), session_(context.session), prompter_(context.prompter),
      store_(context.db, context.session, context.prompter) {
    setObjectName(QStringLiteral("FrmReviewRules"));
    setWindowTitle(QStringLiteral("قواعد المراجعة"));
    setLayoutDirection(Qt::RightToLeft);

    auto* intro = new QLabel(QStringLiteral("كل قاعدة مفعلة تسجل ملاحظة على التذكرة لمراجعة المشرف، "
                                            "ولا تمنع الحفظ إلا إذا اختير \"يمنع الحفظ\". "
                                            "الخانة الفارغة تأخذ القيمة المبينة فيها."),
                             this);
    intro->setObjectName(QStringLiteral("LblIntro"));
    intro->setWordWrap(true);

    // Two columns of groups: six rules fit a 1366x768 screen.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    int n = 0;
    for (Rule r : allRules()) {
        const QString name = ruleName(r);
        const QString title = ruleTitle(r);
        RuleBox box;
        box.group = new QGroupBox(title, this);
        box.group->setObjectName(QStringLiteral("GrpRule_") + name);
        auto* g = new QGridLayout(box.group);
        g->setVerticalSpacing(4);
        auto* checks = new QHBoxLayout;
        box.enabled = new QCheckBox(QStringLiteral("تفعيل"), box.group);
        box.enabled->setObjectName(QStringLiteral("ChkEnabled_") + name);
        box.enabled->setAccessibleName(QStringLiteral("%1: تفعيل").arg(title));
        checks->addWidget(box.enabled);
        // For a rule that cannot block, box.block stays null, so load() and shown() test it before
        // use.
        if (canBlock(r)) {
            box.block = new QCheckBox(QStringLiteral("يمنع الحفظ"), box.group);
            box.block->setObjectName(QStringLiteral("ChkBlock_") + name);
            box.block->setAccessibleName(QStringLiteral("%1: يمنع الحفظ").arg(title));
            checks->addWidget(box.block);
        }
        checks->addStretch(1);
        g->addLayout(checks, 0, 0, 1, 4);
        int i = 0;
        for (const QString& key : RuleSet::keys(r)) {
            auto* caption = new QLabel(RuleSet::keyTitle(key), box.group);
            caption->setObjectName(QStringLiteral("Lbl_%1_%2").arg(name, key));
            auto* edit = new QLineEdit(box.group);
            edit->setObjectName(QStringLiteral("Txt_%1_%2").arg(name, key));
            edit->setAccessibleName(QStringLiteral("%1: %2").arg(title, caption->text()));
            // The default appears only as a placeholder, so text() stays empty and shown() does
            // not store it as a chosen figure.
            edit->setPlaceholderText(figureText(RuleSet::defaultNumber(r, key)));
            // Figures read left to right inside the right-to-left dialog.
            edit->setLayoutDirection(Qt::LeftToRight);
            edit->setAlignment(Qt::AlignCenter);
            edit->setFixedWidth(90);
            caption->setBuddy(edit);
            // Two caption and box pairs share a row below the check boxes in row 0: figure 0 goes
            // to row 1, columns 0 and 1, figure 1 to row 1, columns 2 and 3, and figure 2 to row
            // 2, column 0.
            const int row = 1 + i / 2, col = (i % 2) * 2;
            g->addWidget(caption, row, col);
            g->addWidget(edit, row, col + 1);
            box.figures.insert(key, edit);
            ++i;
        }
        if (i == 0) {
            auto* none = new QLabel(QStringLiteral("لا تحتاج هذه القاعدة إلى أرقام"), box.group);
            none->setObjectName(QStringLiteral("LblNoFigures_") + name);
            g->addWidget(none, 1, 0, 1, 4);
        }
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
        // rowCount() is the row just past the last one used; giving it the stretch keeps the
        // controls at the top when the neighbouring group is taller.
        g->setRowStretch(g->rowCount(), 1);
        // Rules fill the grid by rows: the third one, with n at 2, goes to row 1, column 0.
        grid->addWidget(box.group, n / 2, n % 2);
        // The map holds a copy of the box, so it is inserted once all the pointers are set.
        rules.insert(r, box);
        ++n;
    }

    CmdSave = namedButton(this, "CmdSave", QStringLiteral("حفظ"));
    CmdCancel = namedButton(this, "CmdCancel", QStringLiteral("الغاء"));
    auto* endButtons = new QHBoxLayout;
    endButtons->addStretch(1);
    endButtons->addWidget(CmdSave);
    endButtons->addWidget(CmdCancel);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(intro);
    lay->addLayout(grid, 1);
    lay->addLayout(endButtons);

    connect(CmdSave, &QPushButton::clicked, this, &FrmReviewRules::save);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The level is tested before the store is read. Otherwise the result is that of guarded(), so the
// caller should open the dialog only on true.
bool FrmReviewRules::load() {
    applySkin(this);
    if (session_.permLevel() < 3) {
        prompter_.critical(QStringLiteral("قواعد المراجعة لمستخدم الصلاحية الثالثة فقط"));
        return false;
    }
    return guarded(prompter_, [this] {
        const RuleSet set = store_.load();
        for (auto it = rules.begin(); it != rules.end(); ++it) {
            const RuleSetting s = set.of(it.key());
            it->enabled->setChecked(s.enabled);
            if (it->block) it->block->setChecked(s.block);
            // A key with no stored value gives an empty string, which clears the box and lets its
            // default show.
            for (auto f = it->figures.begin(); f != it->figures.end(); ++f) f.value()->setText(s.options.value(f.key()));
        }
    });
}

// Reads the widgets and changes nothing, so it can be called at any time. Figures are not checked
// for range here.
RuleSet FrmReviewRules::shown() const {
    RuleSet set;
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        RuleSetting& s = set[it.key()];
        s.enabled = it->enabled->isChecked();
        s.block = it->block && it->block->isChecked();
        for (auto f = it->figures.begin(); f != it->figures.end(); ++f) {
            QString typed = f.value()->text().trimmed();
            // A blank or spaces-only box leaves its key out of the options, which marks it as
            // taking the default.
            if (typed.isEmpty()) continue;
            // Arabic-Indic digits read as digits; anything else goes as typed for the store to refuse.
            if (const auto v = parseTypedWeight(typed, 1e12)) typed = QString::number(*v, 'g', 15);
            // At 15 significant digits a whole figure up to 1e12, which has 13, is written in full
            // without an exponent.
            s.options.insert(f.key(), typed);
        }
    }
    return set;
}

// stored stays false unless the store reports success, so a failure caught by guarded() does not
// close the dialog.
void FrmReviewRules::save() {
    bool stored = false;
    // A refused figure keeps the dialog open as typed.
    guarded(prompter_, [&] { stored = store_.save(shown()); });
    if (stored) accept();
}

}  // namespace wb::supervision
