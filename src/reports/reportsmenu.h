#pragma once
#include "reports/reportrequest.h"

#include <QStringList>
#include <memory>

namespace wb {

struct AppSession;
class Database;
class Prompter;

// The reports screen's work: it hosts the one report request that the
// operator list and every period dialog fill, and prints the operator list.
class ReportsMenu {
public:
    ReportsMenu(Database& db, AppSession& session, Prompter& prompter);

    // The buttons a level may not use.
    static QStringList disabledButtons(int level);
    static inline const char* const kOperatorSelection = " {Users.User_Perm}<> 3";

    reports::ReportRequest& Crpt() { return *crpt_; }
    // Discards the request and creates it afresh; counts how often.
    reports::ReportRequest& recreate();
    int instancesCreated() const { return created_; }

    // The operator list: names and levels only, through "users.rpt".
    bool printOperatorList();

    // Parent window of the preview, kept across re-creations.
    void setParentWidget(QWidget* w) {
        parent_ = w;
        crpt_->setParentWidget(w);
    }

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    std::unique_ptr<reports::ReportRequest> crpt_;
    int created_ = 0;
    QWidget* parent_ = nullptr;
};

}  // namespace wb
