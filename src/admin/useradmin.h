#pragma once
#include <QString>
#include <QVariant>
#include <QVector>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// Operator accounts as the users dialog administers them. Passwords are
// stored as hashes: an existing account's password is never shown, a typed
// one replaces it, an empty one keeps it.
class UserAdmin {
public:
    struct Account {
        QVariant id;
        QString name;
        QVariant perm;  // User_Perm as stored
    };
    enum class Move { First, Previous, Next, Last };

    static const QString kMissingData;
    static const QString kAreYouSure;
    static const QString kDeleteTitle;
    static const QString kDuplicateName;

    UserAdmin(Database& db, AppSession& session, Prompter& prompter)
        : db_(db), session_(session), prompter_(prompter) {}

    // Lists the accounts the operator may see (below level 3: no level-3
    // account) and makes the first current; back to browsing.
    void load();
    const QVector<Account>& accounts() const { return accounts_; }
    int position() const { return pos_; }
    const Account* current() const;
    // Whether the operator may give level 3 ("صيانة النظام").
    bool maintenanceAllowed() const;
    bool entering() const { return entering_; }

    // Stores edits of the current account's name and password, then moves.
    // False (nothing moves) when the edits are refused.
    bool move(Move to, const QString& name, const QString& password);
    bool storeEdits(const QString& name, const QString& password);

    // New: an empty account is being entered.
    void startNew();
    // Save: the new account with level 1 to 3 (0: none chosen, the column's
    // default stays). Refused with a message when name or password is empty,
    // the name breaks the account name rule or is taken (as the login matches
    // names), or the level is beyond the operator's.
    bool save(const QString& name, const QString& password, int level);
    // Delete: asks first; false when the list is empty or the answer is No.
    bool remove();

private:
    bool nameTaken(const QString& name, const QVariant& exceptId);
    bool acceptableName(const QString& name);
    void lockNames();

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    QVector<Account> accounts_;
    int pos_ = -1;
    bool entering_ = false;
};

}  // namespace wb
