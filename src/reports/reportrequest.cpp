/*
 * Keeps the values a caller sets for a report and, on action 1, passes itself to a temporary
 * engine and stores the result.
 */
#include "reports/reportrequest.h"

namespace wb::reports {

ReportRequest::ReportRequest(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter) {}

void ReportRequest::setAction(int action) {
    if (action != 1) return;
    // Clearing in a destructor drops the step even when run throws.
    struct ClearStep {
        std::function<void()>& step;
        ~ClearStep() { step = {}; }
    } clear{beforeRead_};
    last_ = ReportEngine(db_, session_, prompter_).run(*this, parent_);
}

void ReportRequest::reset() {
    dataFiles_.clear();
    password_.clear();
    reportFile_.clear();
    formulas_.clear();
    selection_.clear();
    beforeRead_ = {};
    photos_ = {};
    last_ = {};
}

}  // namespace wb::reports
