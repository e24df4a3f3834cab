#include "admin/scalesettings.h"

#include "common/appsession.h"
#include "common/bidi.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/optionalcolumns.h"
#include "data/recordset.h"
#include "shell/globalmodule.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace wb {

namespace {
QString columnText(const RecordSet& rs, const char* column) { return rs.text(QString::fromLatin1(column)); }
}  // namespace

double ScaleSettings::roundHalfEven(double v) {
    const double r = std::round(v);  // halves away from zero
    if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
    return r;
}

std::optional<qint64> ScaleSettings::wholeNumber(const QString& text, qint64 lo, qint64 hi) {
    bool overflow = false;
    const double v = numericValue(text, &overflow);
    if (overflow || !std::isfinite(v)) return std::nullopt;
    const double r = roundHalfEven(v);
    if (r < double(lo) || r > double(hi)) return std::nullopt;
    return qint64(r);
}

bool ScaleSettings::hasLeadingNumber(const QString& text) {
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]")));
    int i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) return true;
    if (i + 1 < t.size() && t[i] == u'.' && t[i + 1].unicode() < 128 && t[i + 1].isDigit()) return true;
    const QString rest = t.mid(i, 3).toLower();
    static const QRegularExpression radix(QStringLiteral("^&(h[0-9a-f]|o[0-7])"));
    return radix.match(rest).hasMatch();
}

bool ScaleSettings::digitsAndPort(const ScaleSettingsText& v, short* digits, short* port, QString* why) {
    const auto d = wholeNumber(v.digits, 0, std::numeric_limits<qint16>::max());
    if (!d) {
        *why = QStringLiteral("عدد ارقام الوزن يجب ان يكون رقما صحيحا من %1 الى %2")
                   .arg(ltrIsolate(QStringLiteral("0")), ltrIsolate(QStringLiteral("32767")));
        return false;
    }
    const auto p = wholeNumber(v.port, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    if (!p) {
        *why = QStringLiteral("رقم المنفذ يجب ان يكون رقما صحيحا لا يزيد عن %1").arg(ltrIsolate(QStringLiteral("32767")));
        return false;
    }
    *digits = short(*d);
    *port = short(*p);
    return true;
}

bool ScaleSettings::frameSteps(const ScaleSettingsText& v, short* decimalDigit, short* checkSum, QString* why) {
    auto step = [&](const QString& text, short* out, const char* what) {
        if (text.trimmed().isEmpty()) {
            *out = 0;
            return true;
        }
        const auto n = wholeNumber(text, 0, 99);
        if (!n || !hasLeadingNumber(text)) {
            *why = QStringLiteral("%1 يجب ان يكون رقما صحيحا من %2 الى %3 (%2 = بدون)")
                       .arg(QString::fromUtf8(what), ltrIsolate(QStringLiteral("0")), ltrIsolate(QStringLiteral("99")));
            return false;
        }
        *out = short(*n);
        return true;
    };
    return step(v.decimalDigit, decimalDigit, "موضع رقم العلامة العشرية") &&
           step(v.checkSum, checkSum, "موضع مجموع التحقق");
}

bool ScaleSettings::stabilitySteps(const ScaleSettingsText& v, StabilitySteps* out, QString* why) {
    StabilitySteps r;
    auto number = [&](const QString& text, short def, int lo, int hi, short* target, const char* what) {
        if (text.trimmed().isEmpty()) {
            *target = def;
            return true;
        }
        const auto n = wholeNumber(text, lo, hi);
        if (!n || !hasLeadingNumber(text)) {
            *why = QStringLiteral("%1 يجب ان يكون رقما صحيحا من %2 الى %3")
                       .arg(QString::fromUtf8(what), ltrIsolate(QString::number(lo)), ltrIsolate(QString::number(hi)));
            return false;
        }
        *target = short(*n);
        return true;
    };
    short only = 0;
    if (!number(v.stableOnly, 0, 0, 1, &only, "أخذ الوزن المستقر فقط") ||
        !number(v.stableWait, r.stableWait, 1, 600, &r.stableWait, "أقصى انتظار لاستقرار الوزن") ||
        !number(v.stableHold, r.stableHold, 1, 60, &r.stableHold, "مدة ثبات القراءة") ||
        !number(v.fixedMaxDays, r.fixedMaxDays, 0, 9999, &r.fixedMaxDays, "صلاحية الوزن الثابت"))
        return false;
    r.stableOnly = only != 0;
    *out = r;
    return true;
}

ScaleSettingsText ScaleSettings::load() {
    ScaleSettingsText v;
    RecordSet rs = db_.openRecordSet(QStringLiteral("select * from TblScaleSetting"));
    if (rs.eof()) return v;
    v.unit = columnText(rs, "Unit");
    v.before = columnText(rs, "BeforeWeight");
    v.after = columnText(rs, "AfterWeight");
    v.digits = columnText(rs, "DIGICOUNT");
    v.port = columnText(rs, "port");
    v.settings = columnText(rs, "Scale_String");
    v.waitBuffer = columnText(rs, "WaitBuffer");
    v.decimalDigit = rs.hasColumn(QStringLiteral("DecimalDigit")) ? columnText(rs, "DecimalDigit") : QStringLiteral("0");
    v.checkSum = rs.hasColumn(QStringLiteral("CheckSum")) ? columnText(rs, "CheckSum") : QStringLiteral("0");
    if (v.decimalDigit.isEmpty()) v.decimalDigit = QStringLiteral("0");
    if (v.checkSum.isEmpty()) v.checkSum = QStringLiteral("0");
    const StabilitySteps defaults;
    auto optional = [&](const char* column, int def) {
        const QString c = QString::fromLatin1(column);
        const QString t = rs.hasColumn(c) ? rs.text(c) : QString();
        return t.isEmpty() ? QString::number(def) : t;
    };
    v.stableOnly = optional("StableOnly", 0);
    v.stableWait = optional("StableWait", defaults.stableWait);
    v.stableHold = optional("StableHold", defaults.stableHold);
    v.fixedMaxDays = optional("FixedMaxDays", defaults.fixedMaxDays);
    return v;
}

bool ScaleSettings::save(ScaleSettingsText& values) {
    ScaleSettingsText v = values;
    if (!hasLeadingNumber(v.waitBuffer)) {
        prompter_.ask(QStringLiteral("قيمة انتظار البيانات يجب ان تكون رقما"));
        return false;
    }
    bool overflow = false;
    if (numericValue(v.waitBuffer, &overflow) > kMaxWaitBuffer) v.waitBuffer = QString::number(kMaxWaitBuffer);
    const auto wait = wholeNumber(v.waitBuffer, std::numeric_limits<qint32>::min(), kMaxWaitBuffer);
    if (overflow || !wait) {
        prompter_.ask(QStringLiteral("قيمة انتظار البيانات خارج الحدود المسموح بها"));
        return false;
    }
    short digits = 0, port = 0;
    QString why;
    if (!digitsAndPort(v, &digits, &port, &why)) {
        prompter_.ask(why);
        return false;
    }

    short decimalDigit = 0, checkSum = 0;
    if (!frameSteps(v, &decimalDigit, &checkSum, &why)) {
        prompter_.ask(why);
        return false;
    }
    StabilitySteps stability;
    if (!stabilitySteps(v, &stability, &why)) {
        prompter_.ask(why);
        return false;
    }
    const StabilitySteps defaults;
    const bool stabilityChanged = stability.stableOnly != defaults.stableOnly ||
                                  stability.stableWait != defaults.stableWait ||
                                  stability.stableHold != defaults.stableHold ||
                                  stability.fixedMaxDays != defaults.fixedMaxDays;

    db_.transaction([&] {
        // The optional steps have columns of their own, added the first time
        // an indicator needs one; a database without them reads as "off".
        const RecordSet existing = db_.openRecordSet(QStringLiteral("select * from TblScaleSetting"));
        const bool hasSteps = existing.hasColumn(QStringLiteral("DecimalDigit"));
        const bool hasStability = existing.hasColumn(QStringLiteral("StableOnly"));
        auto addGroup = [&](int group) {
            for (const OptionalColumn& c : kOptionalColumns)
                if (c.group == group) db_.execute(addColumnStatement(c));
        };
        if (!hasSteps && (decimalDigit != 0 || checkSum != 0)) addGroup(optional_columns::FrameSteps);
        if (!hasStability && stabilityChanged) addGroup(optional_columns::Stability);
        // Numeric columns take the whole numbers the session gets, as the
        // delivered database's integer columns would convert them.
        RecordSet rs = db_.openRecordSet(QStringLiteral("select * from TblScaleSetting"));
        const auto rowText = [&rs] {
            QStringList parts;
            for (const char* c : {"Unit", "BeforeWeight", "AfterWeight", "DIGICOUNT", "port", "Scale_String", "WaitBuffer",
                                  "DecimalDigit", "CheckSum", "StableOnly", "StableWait", "StableHold", "FixedMaxDays"})
                if (rs.hasColumn(QLatin1String(c))) parts << QStringLiteral("%1=%2").arg(QLatin1String(c), rs.text(QLatin1String(c)));
            return parts.join(QStringLiteral("; "));
        };
        const QString before = rs.eof() ? QString() : rowText();
        if (rs.eof()) rs.addNew();  // a missing row is repaired by the first save
        rs.setValue(QStringLiteral("Unit"), v.unit);
        rs.setValue(QStringLiteral("BeforeWeight"), v.before);
        rs.setValue(QStringLiteral("AfterWeight"), v.after);
        rs.setValue(QStringLiteral("DIGICOUNT"), int(digits));
        rs.setValue(QStringLiteral("port"), int(port));
        rs.setValue(QStringLiteral("Scale_String"), v.settings);
        rs.setValue(QStringLiteral("WaitBuffer"), int(*wait));
        if (rs.hasColumn(QStringLiteral("DecimalDigit"))) {
            rs.setValue(QStringLiteral("DecimalDigit"), int(decimalDigit));
            rs.setValue(QStringLiteral("CheckSum"), int(checkSum));
        }
        if (rs.hasColumn(QStringLiteral("StableOnly"))) {
            rs.setValue(QStringLiteral("StableOnly"), stability.stableOnly ? 1 : 0);
            rs.setValue(QStringLiteral("StableWait"), int(stability.stableWait));
            rs.setValue(QStringLiteral("StableHold"), int(stability.stableHold));
            rs.setValue(QStringLiteral("FixedMaxDays"), int(stability.fixedMaxDays));
        }
        rs.update();
        const QString after = rowText();
        if (after != before) writeAudit(db_, session_, {audit::ScaleSettingsChanged, QVariant(), QString(), before, after});
    });

    StoreScaleSettings(session_, v.unit, digits, port, v.settings, v.before, v.after, int(*wait));
    session_.ScaleDecimalDigit = decimalDigit;
    session_.ScaleCheckSum = checkSum;
    session_.ScaleStableOnly = stability.stableOnly;
    session_.ScaleStableWait = stability.stableWait;
    session_.ScaleStableHold = stability.stableHold;
    session_.FixedWeightMaxDays = stability.fixedMaxDays;
    v.digits = QString::number(digits);
    v.port = QString::number(port);
    v.waitBuffer = QString::number(*wait);
    v.decimalDigit = QString::number(decimalDigit);
    v.checkSum = QString::number(checkSum);
    v.stableOnly = stability.stableOnly ? QStringLiteral("1") : QStringLiteral("0");
    v.stableWait = QString::number(stability.stableWait);
    v.stableHold = QString::number(stability.stableHold);
    v.fixedMaxDays = QString::number(stability.fixedMaxDays);
    values = v;
    return true;
}

}  // namespace wb
