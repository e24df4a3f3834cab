/*
 * Checks a proposed account name, words the refusal, and compares two names. The checks run in a
 * fixed order and the first fault found is the one reported.
 */
#include "common/accountname.h"

#include "common/bidi.h"

namespace wb {

AccountNameFault accountNameFault(const QString& name) {
    // The length first: nothing else is looked at in a pasted page of text.
    if (name.size() > kMaxAccountName) return AccountNameFault::TooLong;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return AccountNameFault::Empty;
    // " ali" has 4 characters against 3 trimmed. A tab or line break at an end also counts as a
    // blank here, and as Hidden inside the name.
    if (trimmed.size() != name.size()) return AccountNameFault::Blanks;
    // Catches unpaired surrogates, which the loop below would pass because it looks at one UTF-16
    // unit at a time.
    if (!QStringView(name).isValidUtf16()) return AccountNameFault::Hidden;
    for (const QChar c : name) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph ||
            isDirectionMark(c))
            return AccountNameFault::Hidden;
    }
    return AccountNameFault::None;
}

QString accountNameMessage(AccountNameFault fault) {
    switch (fault) {
    case AccountNameFault::None: return {};
    case AccountNameFault::Empty: return QStringLiteral("اكتب اسم المستخدم، فهو لا يكون مسافات فقط");
    case AccountNameFault::Blanks: return QStringLiteral("اسم المستخدم لا يبدأ بمسافة ولا ينتهى بمسافة");
    case AccountNameFault::Hidden:
        return QStringLiteral("اسم المستخدم يحتوى على علامات لا تظهر (حروف تحكم او علامات اتجاه الكتابة)، اكتبه بدونها");
    case AccountNameFault::TooLong:
        return QStringLiteral("اسم المستخدم يجب الا يزيد عن %1 حرفا").arg(ltrIsolate(QString::number(kMaxAccountName)));
    }
    return {};
}

// Both sides are trimmed because stored names may predate the rule on blanks: " Ali" and "ali"
// match.
bool sameAccountName(const QString& a, const QString& b) {
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace wb
