/*
 * Keeps an in-memory list of operator accounts and a current position in it, and writes changes to
 * the users table. load() fills the list and sets the position that current(), move(),
 * storeEdits() and remove() work from. Names and passwords are checked and hashed first; then one
 * transaction takes the lock, looks for a duplicate and writes the row with its audit entry.
 * startNew() turns on entry mode, which save() requires and load() ends.
 */
#include "admin/useradmin.h"

#include "common/accountname.h"
#include "common/appsession.h"
#include "common/prompter.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/passwordhash.h"

#include <QSqlQuery>

namespace wb {

const QString UserAdmin::kMissingData = QStringLiteral("يجب ادخال كافة البيانات");
const QString UserAdmin::kAreYouSure = QStringLiteral("             هل انت متاكد؟           ");
const QString UserAdmin::kDeleteTitle = QStringLiteral("حذف");
const QString UserAdmin::kDuplicateName = QStringLiteral("اسم المستخدم مسجل من قبل، اختر اسما اخر");

bool UserAdmin::maintenanceAllowed() const { return session_.permLevel() == 3; }

void UserAdmin::load() {
    const QString sql = maintenanceAllowed() ? QStringLiteral("select * from Users")
                                             : QStringLiteral("select * from Users where User_perm <> 3");
    QVector<Account> list;
    QSqlQuery q = db_.query(sql);
    while (q.next())
        list.push_back({q.value(QStringLiteral("ID")), q.value(QStringLiteral("User_Name")).toString(),
                        q.value(QStringLiteral("User_Perm"))});
    accounts_ = list;
    pos_ = accounts_.isEmpty() ? -1 : 0;
    entering_ = false;
}

// Null in entry mode or when the list is empty. The pointer goes into accounts_, so it must not be
// used after load(), which replaces the list.
const UserAdmin::Account* UserAdmin::current() const {
    if (entering_ || pos_ < 0 || pos_ >= accounts_.size()) return nullptr;
    return &accounts_[pos_];
}

// Reads the table rather than accounts_: the name may belong to a level-3 account left out of this
// operator's list, or to one added by another station since load().
bool UserAdmin::nameTaken(const QString& name, const QVariant& exceptId) {
    // Few accounts: compared here, as the login compares them.
    QSqlQuery q = db_.query(QStringLiteral("select ID, User_Name from users"));
    while (q.next()) {
        // Skipping the account's own row lets "ali" be renamed to "Ali", which would otherwise
        // match itself. save() passes an invalid id, so there no row is skipped.
        if (exceptId.isValid() && q.value(0) == exceptId) continue;
        if (sameAccountName(q.value(1).toString(), name)) return true;
    }
    return false;
}

void UserAdmin::lockNames() {
    // Stations sharing a server check a name one at a time; account changes
    // are rare and short, so the numbering lock serves for them too.
    db_.lock(Database::Lock::Numbering);
}

bool UserAdmin::acceptableName(const QString& name) {
    const AccountNameFault fault = accountNameFault(name);
    if (fault == AccountNameFault::None) return true;
    prompter_.ask(accountNameMessage(fault));
    return false;
}

bool UserAdmin::storeEdits(const QString& name, const QString& password) {
    const Account* a = current();
    // Nothing to store counts as success, so that move() can go on.
    if (!a || (name == a->name && password.isEmpty())) return true;
    if (name.isEmpty()) {
        prompter_.ask(kMissingData);
        return false;
    }
    // An old name that is not changed stays as it is, whatever it holds.
    if (name != a->name && !acceptableName(name)) return false;
    // Hashed before the write lock is taken: the hash takes a noticeable time.
    const QString hash = password.isEmpty() ? QString() : hashPassword(password);
    bool taken = false;
    db_.transaction([&] {
        lockNames();
        // Looked up under the lock, so that two stations cannot both find the name free and then
        // write it. Returning here ends the work before anything is written.
        if ((taken = nameTaken(name, a->id))) return;
        if (hash.isEmpty())
            db_.execute(QStringLiteral("update users set User_Name=? where ID=?"), {name, a->id});
        else
            db_.execute(QStringLiteral("update users set User_Name=?, User_PWD=? where ID=?"), {name, hash, a->id});
        if (name != a->name) writeAudit(db_, session_, {audit::AccountRenamed, QVariant(), QString(), a->name, name});
        // Only that it changed; never the password or its hash.
        if (!hash.isEmpty()) writeAudit(db_, session_, {audit::PasswordChanged, QVariant(), QString(), QString(), name});
    });
    if (taken) {
        prompter_.ask(kDuplicateName);
        return false;
    }
    // The list must follow the row, or the next move() would take the stored name for a new edit.
    accounts_[pos_].name = name;
    return true;
}

bool UserAdmin::move(Move to, const QString& name, const QString& password) {
    if (entering_ || accounts_.isEmpty()) return false;
    // Must come before pos_ changes, because storeEdits() writes to the account at pos_.
    if (!storeEdits(name, password)) return false;
    const int last = int(accounts_.size()) - 1;
    switch (to) {
    case Move::First: pos_ = 0; break;
    // Moves stop at the ends: with three accounts last is 2, so Next from 2 gives qMin(2, 3) = 2,
    // and Previous from 0 stays at 0.
    case Move::Previous: pos_ = qMax(0, pos_ - 1); break;
    case Move::Next: pos_ = qMin(last, pos_ + 1); break;
    case Move::Last: pos_ = last; break;
    }
    return true;
}

void UserAdmin::startNew() { entering_ = true; }

bool UserAdmin::save(const QString& name, const QString& password, int level) {
    if (!entering_) return false;
    if (name.isEmpty() || password.isEmpty()) {
        prompter_.ask(kMissingData);
        return false;
    }
    if (level == 3 && !maintenanceAllowed()) {
        prompter_.ask(QStringLiteral("لا يمكنك انشاء حساب صيانة النظام"));
        return false;
    }
    if (!acceptableName(name)) return false;
    const QString hash = hashPassword(password);
    bool taken = false;
    db_.transaction([&] {
        lockNames();
        if ((taken = nameTaken(name, QVariant()))) return;
        if (level >= 1 && level <= 3)
            db_.execute(QStringLiteral("insert into users (User_Name, User_PWD, User_Perm) values (?, ?, ?)"),
                        {name, hash, level});
        else
            db_.execute(QStringLiteral("insert into users (User_Name, User_PWD) values (?, ?)"), {name, hash});
        // Without a chosen level the insert leaves User_Perm out and the entry states 1, so this
        // number must agree with the column's default.
        const int stored = level >= 1 && level <= 3 ? level : 1;
        writeAudit(db_, session_,
                   {audit::AccountCreated, QVariant(), QString(), QString(),
                    QStringLiteral("%1; User_Perm=%2").arg(name).arg(stored)});
    });
    if (taken) {
        prompter_.ask(kDuplicateName);
        return false;
    }
    load();
    return true;
}

bool UserAdmin::remove() {
    const Account* a = current();
    if (!a) return false;
    if (prompter_.ask(kAreYouSure, Prompter::Buttons::YesNo, Prompter::Icon::Question, kDeleteTitle) ==
        Prompter::Answer::No)
        return false;
    db_.transaction([&] {
        db_.execute(QStringLiteral("delete from users where ID=?"), {a->id});
        // The name and level go in the old-value place with the new value empty, the reverse of
        // the entry save() writes.
        writeAudit(db_, session_,
                   {audit::AccountDeleted, QVariant(), QString(),
                    QStringLiteral("%1; User_Perm=%2").arg(a->name, a->perm.toString()), QString()});
    });
    load();
    return true;
}

}  // namespace wb
