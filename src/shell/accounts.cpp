/*
 * Loads the run's settings from the database into the shared session and checks operator logins
 * against the users table. loadRunSettings starts from built-in defaults, overwrites them with
 * what the tables hold, and collects the gaps into one message shown after the session is filled.
 * login fills the operator fields only after name and password both match, and replaces a
 * clear-text password with a hash on the way out.
 */
#include "shell/accounts.h"

#include "common/accountname.h"
#include "common/appsession.h"
#include "common/typedweight.h"
#include "common/prompter.h"
#include "data/database.h"
#include "data/optionalcolumns.h"
#include "data/passwordhash.h"
#include "data/recordset.h"
#include "shell/globalmodule.h"

#include <algorithm>

namespace wb {

// The text lives in a static, so the returned reference stays valid for callers.
const QString& Accounts::failedLoginMessage() {
    static const QString m = QStringLiteral("اسم المستخدم او كلمة المرور غير صحيحة");
    return m;
}

QStringList Accounts::userNames() {
    QStringList names;
    RecordSet rs = db_.openRecordSet(QStringLiteral("select * from users order by User_name"));
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const QString n = rs.text(QStringLiteral("User_Name"));
        if (!n.isEmpty()) names << n;
    }
    rs.close();
    return names;
}

bool Accounts::reloadCompanyNames() {
    RecordSet rs = db_.openRecordSet(QStringLiteral("setting"));
    // Clearing both names keeps those of an earlier load from staying in the session.
    if (rs.eof()) {
        session_.ComName.clear();
        session_.ComName2.clear();
        return false;
    }
    session_.ComName = rs.text(QStringLiteral("Com_Name"));
    session_.ComName2 = rs.text(QStringLiteral("Com_Name2"));
    return true;
}

void Accounts::loadRunSettings() {
    QStringList missing;
    if (!reloadCompanyNames()) missing << QStringLiteral("جدول بيانات الشركة (setting) لا يحتوى على أى سجل");

    // Values of a new database, used for whatever is missing.
    QString unit = QStringLiteral("kg"), settings = QStringLiteral("9600,n,8,1"), before, after;
    short digits = 6, port = 1;
    int waitBuffer = 0;
    RecordSet rs = db_.openRecordSet(QStringLiteral("select * from TblScaleSetting"));
    // Optional columns, added only where a site needs them: missing or empty
    // reads as the default, anything else is kept within the setting's range.
    auto optional = [&](const char* column) {
        const OptionalColumn& c = scaleSettingColumn(column);
        const QString name = QString::fromLatin1(column);
        // hasColumn is asked first because a site's table may lack the column; the lambda reads
        // the current row, so it must run before rs.close().
        const QString t = !rs.eof() && rs.hasColumn(name) ? rs.text(name).trimmed() : QString();
        // Text that is not a number counts as 0 and is then clamped, so a range of 1 to 9 would
        // give 1, not the default.
        return t.isEmpty() ? short(c.defaultValue) : short(std::clamp(t.toInt(), c.lo, c.hi));
    };
    if (rs.eof()) {
        missing << QStringLiteral("جدول إعدادات الميزان (TblScaleSetting) لا يحتوى على أى سجل");
    } else {
        // Returns the trimmed text, or notes the column as missing and returns an empty string,
        // which makes the assignments below keep the default.
        auto required = [&](const char* column, const char* arabic) -> QString {
            const QString v = rs.text(QString::fromLatin1(column)).trimmed();
            if (v.isEmpty())
                missing << QStringLiteral("%1 (%2) غير محدد فى إعدادات الميزان")
                               .arg(QString::fromUtf8(arabic), QString::fromLatin1(column));
            return v;
        };
        const QString u = required("Unit", "وحدة الوزن");
        const QString d = required("DIGICOUNT", "عدد الأرقام");
        const QString p = required("port", "رقم المنفذ");
        const QString s = required("Scale_String", "إعدادات الخط");
        const QString w = required("WaitBuffer", "مدة الانتظار");
        if (!u.isEmpty()) unit = u;
        if (!d.isEmpty()) digits = short(d.toInt());
        if (!p.isEmpty()) port = short(p.toInt());
        if (!s.isEmpty()) settings = s;
        if (!w.isEmpty()) waitBuffer = w.toInt();
        // These two are taken untrimmed and may be empty without being reported.
        before = rs.text(QStringLiteral("BeforeWeight"));
        after = rs.text(QStringLiteral("AfterWeight"));
    }
    session_.ScaleDecimalDigit = optional("DecimalDigit");
    session_.ScaleCheckSum = optional("CheckSum");
    session_.ScaleStableOnly = optional("StableOnly") != 0;
    session_.ScaleStableWait = optional("StableWait");
    session_.ScaleStableHold = optional("StableHold");
    session_.FixedWeightMaxDays = optional("FixedMaxDays");
    {
        // The trade profile: a row that no longer fits (edited by hand) leaves it off.
        auto text = [&](const char* column) {
            const QString name = QString::fromLatin1(column);
            return !rs.eof() && rs.hasColumn(name) ? rs.text(name).trimmed() : QString();
        };
        QString why;
        WeighingLimits limits;
        // On success the limits go to the session; on failure why holds the reason and joins the
        // operator's message.
        if (WeighingLimits::fromTexts(optional("ScaleProfile") != 0, text("ScaleInterval"), text("ScaleMax"),
                                      text("ScaleMin"), &limits, &why))
            session_.ScaleLimits = limits;
        else
            missing << why;
        session_.ScaleFreshMs = optional("ScaleFreshMs");
        session_.ScaleZeroBand = parseTypedWeight(text("ScaleZeroBand"), 1e9).value_or(0);
        // An active profile turns joining on whatever the column says, so ScaleLimits must be
        // settled by this point.
        session_.ScaleJoinFrames = optional("JoinFrames") != 0 || session_.ScaleLimits.on;
    }
    rs.close();
    // By now each value is either the site's or its default.
    StoreScaleSettings(session_, unit, digits, port, settings, before, after, waitBuffer);

    if (!missing.isEmpty())
        prompter_.critical(QStringLiteral("بيانات ناقصة فى قاعدة البيانات:\n%1\nسيتم استخدام القيم الافتراضية حتى يتم "
                                          "تصحيحها من اعدادات البرنامج.")
                               .arg(missing.join(u'\n')));
}

bool Accounts::login(const QString& name, const QString& password) {
    // Few accounts: compare names here, by the one rule the users dialog keeps names apart with.
    QSqlQuery q = db_.query(QStringLiteral("select ID, User_Name, User_PWD, User_Perm from users order by ID"));
    while (q.next()) {
        const QString stored = q.value(2).isNull() ? QString() : q.value(2).toString();
        // A mismatch moves on to the next row instead of failing, so if several rows match the
        // name, the password decides and the lowest ID wins.
        if (!sameAccountName(q.value(1).toString(), name)) continue;
        // An account without a stored password is locked, not open to anyone.
        if (stored.isEmpty()) continue;
        if (!verifyPassword(stored, password)) continue;
        const QVariant id = q.value(0);
        session_.CurUserID = id.toString();
        session_.CurUserName = q.value(1).toString();
        session_.CurUserPerm = q.value(3).toString();
        // Ends the select before the update writes to the same table.
        q.finish();
        if (!isPasswordHash(stored)) {
            // Hashing a clear-text password is a repair, not part of logging
            // in: when the database is busy it waits for the next login.
            try {
                // The row is found by its ID as read, since the typed name may differ from the
                // stored one in case or blanks.
                db_.execute(QStringLiteral("update users set User_PWD=? where ID=?"), {hashPassword(password), id});
            } catch (const DbError&) {
            }
        }
        return true;
    }
    return false;
}

}  // namespace wb
