#pragma once
#include <QString>

namespace wb {

// What an account name may be, wherever one is made (first-run set-up, the
// users dialog, weighbridge-initdb): names show in lists, on tickets and in
// the audit trail, so two accounts must never look alike.
enum class AccountNameFault {
    None,
    Empty,     // nothing, or blanks only
    Blanks,    // a blank at either end
    Hidden,    // a control character or a direction mark
    TooLong,   // more than kMaxAccountName characters
};
constexpr int kMaxAccountName = 50;

AccountNameFault accountNameFault(const QString& name);
// The operator's sentence for a fault (empty for None).
QString accountNameMessage(AccountNameFault fault);
// Whether two names are the same account, as the login matches them:
// blanks at the ends and letter case do not count.
bool sameAccountName(const QString& a, const QString& b);

}  // namespace wb
