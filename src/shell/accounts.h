#pragma once
#include <QString>
#include <QStringList>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// Operator accounts and the login-time values of the run.
class Accounts {
public:
    Accounts(Database& db, AppSession& session, Prompter& prompter)
        : db_(db), session_(session), prompter_(prompter) {}

    // Login names in name order, empty names left out.
    QStringList userNames();

    // Reads the company lines and the scale-link settings into the session.
    // A missing row or an empty required column is reported once, in Arabic,
    // and the values of a new database are used instead so the run goes on.
    void loadRunSettings();
    // Re-reads only the company lines (after the company names dialog);
    // false when table setting has no row (the names are then empty).
    bool reloadCompanyNames();

    // Checks name (any letter case, blanks at its ends ignored) and password (exact). On success fills
    // the current operator and returns true. An account still holding a
    // clear-text password is rewritten to a hash on its first login.
    bool login(const QString& name, const QString& password);

    static const QString& failedLoginMessage();
    Prompter& prompter() { return prompter_; }

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
};

}  // namespace wb
