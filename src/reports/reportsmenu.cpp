/*
 * Keeps one report request alive for the reports screen and prints the operator list through a
 * fresh one.
 */
#include "reports/reportsmenu.h"

#include "common/appsession.h"
#include "reports/expressions.h"

namespace wb {

ReportsMenu::ReportsMenu(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter) {
    recreate();
}

QStringList ReportsMenu::disabledButtons(int level) {
    if (level == 1) return {QStringLiteral("Command1"), QStringLiteral("Command7")};
    return {};
}

// The old request is destroyed here, so a reference taken earlier from Crpt() must not be used
// afterwards.
reports::ReportRequest& ReportsMenu::recreate() {
    crpt_ = std::make_unique<reports::ReportRequest>(db_, session_, prompter_);
    crpt_->setParentWidget(parent_);
    ++created_;
    return *crpt_;
}

bool ReportsMenu::printOperatorList() {
    reports::ReportRequest& r = recreate();
    r.setDataFiles(0, session_.DbFile);
    r.setPassword(QChar(u'\n') + session_.DbPassword);
    r.setReportFileName(QStringLiteral("users.rpt"));
    r.setFormulas(50, reports::formulaText(QStringLiteral("Com_Name"), session_.ComName));
    // Level 3 prints every operator; for other levels the rows whose User_Perm is 3 are left out.
    if (session_.permLevel() != 3) r.setSelectionFormula(QString::fromLatin1(kOperatorSelection));
    r.setAction(1);
    return r.lastResult().ok;
}

}  // namespace wb
