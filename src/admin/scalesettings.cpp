/*
 * Moves the scale settings between the boxes' texts, the first row of TblScaleSetting and the
 * session. The static checkers turn typed text into bounded numbers, and optionalNumber supplies
 * column defaults for boxes left empty. save runs the checkers before it opens its transaction;
 * inside it adds missing optional columns, writes the row and records what changed. The session
 * and the caller's texts are updated last, so a refused value leaves database, session and boxes
 * as they were.
 */
#include "admin/scalesettings.h"

#include "common/appsession.h"
#include "common/bidi.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "common/typedweight.h"
#include "record/counters.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/optionalcolumns.h"
#include "data/recordset.h"
#include "shell/globalmodule.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace wb {

namespace {
QString columnText(const RecordSet& rs, const char* column) { return rs.text(QString::fromLatin1(column)); }
}  // namespace

// Exact halves go to the even neighbour. Halving such a value gives a fraction of .25 or .75,
// which std::round settles without a tie: 2.5 becomes 1.25, then 1, then 2; 3.5 becomes 1.75, then
// 2, then 4.
double ScaleSettings::roundHalfEven(double v) {
    const double r = std::round(v);  // halves away from zero
    if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
    return r;
}

std::optional<qint64> ScaleSettings::wholeNumber(const QString& text, qint64 lo, qint64 hi) {
    bool overflow = false;
    const double v = numericValue(text, &overflow);
    // NaN has to be stopped here: it would pass both range comparisons below and reach the integer
    // cast.
    if (overflow || !std::isfinite(v)) return std::nullopt;
    const double r = roundHalfEven(v);
    // The range applies to the rounded value: with hi = 32767, 32767.4 is accepted as 32767, while
    // 32767.5 rounds to 32768 and is refused.
    if (r < double(lo) || r > double(hi)) return std::nullopt;
    return qint64(r);
}

// Looks just at the start of the text, so "12abc" passes and "abc12" does not. wholeNumber reports
// overflow and range but not missing digits, which is why callers that must refuse plain words ask
// here as well.
bool ScaleSettings::hasLeadingNumber(const QString& text) {
    QString t = text;
    // Blanks go from the whole text, not just its ends: "- 1 2" is judged as "-12".
    t.remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]")));
    int i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    // isDigit also accepts digits of other scripts, such as Arabic-Indic ones; the limit of 128
    // keeps this to ASCII 0-9.
    if (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) return true;
    if (i + 1 < t.size() && t[i] == u'.' && t[i + 1].unicode() < 128 && t[i + 1].isDigit()) return true;
    // Three characters are enough for the prefix and one digit of a hexadecimal or octal number:
    // "&HFF" is cut to "&hf" and matches, "&o8" does not because 8 is no octal digit.
    const QString rest = t.mid(i, 3).toLower();
    static const QRegularExpression radix(QStringLiteral("^&(h[0-9a-f]|o[0-7])"));
    return radix.match(rest).hasMatch();
}

// Both numbers are checked before either output is written, so a refusal leaves the caller's
// digits and port untouched.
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

namespace {
// A box of an optional setting column: empty takes the column's default;
// anything else must be a whole number in the column's range.
bool optionalNumber(const QString& text, const char* column, const char* what, short* out, QString* why) {
    const OptionalColumn& c = scaleSettingColumn(column);
    if (text.trimmed().isEmpty()) {
        *out = short(c.defaultValue);
        return true;
    }
    const auto n = ScaleSettings::wholeNumber(text, c.lo, c.hi);
    // The leading-number test refuses a text without digits, which should not slip through as a
    // value in a column whose range includes 0.
    if (!n || !ScaleSettings::hasLeadingNumber(text)) {
        *why = QStringLiteral("%1 يجب ان يكون رقما صحيحا من %2 الى %3")
                   .arg(QString::fromUtf8(what), ltrIsolate(QString::number(c.lo)), ltrIsolate(QString::number(c.hi)));
        // The hint that 0 means "none" is added just where 0 is both the lowest value and the
        // default.
        if (c.lo == 0 && c.defaultValue == 0) *why += QStringLiteral(" (%1 = بدون)").arg(ltrIsolate(QStringLiteral("0")));
        return false;
    }
    *out = short(*n);
    return true;
}
}  // namespace

// Stops at the first refusal, so why holds the sentence for that box. decimalDigit may already be
// written when checkSum is refused; use the outputs only after true.
bool ScaleSettings::frameSteps(const ScaleSettingsText& v, short* decimalDigit, short* checkSum, QString* why) {
    return optionalNumber(v.decimalDigit, "DecimalDigit", "موضع رقم العلامة العشرية", decimalDigit, why) &&
           optionalNumber(v.checkSum, "CheckSum", "موضع مجموع التحقق", checkSum, why);
}

// Collects into a local and copies it out at the end, so a refusal halfway leaves *out unchanged.
bool ScaleSettings::stabilitySteps(const ScaleSettingsText& v, StabilitySteps* out, QString* why) {
    StabilitySteps r;
    short only = 0;
    if (!optionalNumber(v.stableOnly, "StableOnly", "أخذ الوزن المستقر فقط", &only, why) ||
        !optionalNumber(v.stableWait, "StableWait", "أقصى انتظار لاستقرار الوزن", &r.stableWait, why) ||
        !optionalNumber(v.stableHold, "StableHold", "مدة ثبات القراءة", &r.stableHold, why) ||
        !optionalNumber(v.fixedMaxDays, "FixedMaxDays", "صلاحية الوزن الثابت", &r.fixedMaxDays, why))
        return false;
    // The on/off choice is kept as a number in its column; a nonzero value within the column's
    // range means on.
    r.stableOnly = only != 0;
    *out = r;
    return true;
}

bool ScaleSettings::tradeSteps(const ScaleSettingsText& v, TradeSteps* out, QString* why) {
    TradeSteps r;
    short profile = 0, join = 0;
    if (!optionalNumber(v.profile, "ScaleProfile", "وضع الميزان التجاري", &profile, why) ||
        !optionalNumber(v.freshMs, "ScaleFreshMs", "عمر القراءة الأقصى", &r.freshMs, why) ||
        !optionalNumber(v.joinFrames, "JoinFrames", "وصل القراءة المقطوعة", &join, why))
        return false;
    // The limits depend on whether the profile is on, so the profile box has to be parsed before
    // the interval, maximum and minimum are judged.
    if (!WeighingLimits::fromTexts(profile != 0, v.interval, v.max, v.min, &r.limits, why)) return false;
    const auto band = parseTypedWeight(v.zeroBand, std::numeric_limits<double>::max());
    if (!band) {
        *why = QStringLiteral("قيمة حد العودة الى الصفر يجب ان تكون رقما موجبا");
        return false;
    }
    r.zeroBand = *band;
    // Holds the box's own choice. That an active profile also joins frames is applied in save,
    // when the session is filled.
    r.joinFrames = join != 0;
    *out = r;
    return true;
}

// An empty table gives empty texts, not defaults; with a row present, optional numeric settings
// that are missing or empty come back as their column's default.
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
    // Optional columns: a database without them reads as their defaults.
    auto optional = [&](const char* column) {
        const QString c = QString::fromLatin1(column);
        const QString t = rs.hasColumn(c) ? rs.text(c) : QString();
        return t.isEmpty() ? QString::number(scaleSettingColumn(column).defaultValue) : t;
    };
    v.decimalDigit = optional("DecimalDigit");
    v.checkSum = optional("CheckSum");
    v.stableOnly = optional("StableOnly");
    v.stableWait = optional("StableWait");
    v.stableHold = optional("StableHold");
    v.fixedMaxDays = optional("FixedMaxDays");
    v.profile = optional("ScaleProfile");
    v.freshMs = optional("ScaleFreshMs");
    v.joinFrames = optional("JoinFrames");
    // These weights have no default to show, so a missing column stays an empty text.
    auto text = [&](const char* column) {
        const QString c = QString::fromLatin1(column);
        return rs.hasColumn(c) ? rs.text(c).trimmed() : QString();
    };
    v.interval = text("ScaleInterval");
    v.max = text("ScaleMax");
    v.min = text("ScaleMin");
    v.zeroBand = text("ScaleZeroBand");
    return v;
}

// Returns false after showing the reason. The work is done on a copy, and values is replaced only
// at the end.
bool ScaleSettings::save(ScaleSettingsText& values) {
    ScaleSettingsText v = values;
    if (!hasLeadingNumber(v.waitBuffer)) {
        prompter_.ask(QStringLiteral("قيمة انتظار البيانات يجب ان تكون رقما"));
        return false;
    }
    bool overflow = false;
    // Too large a wait is lowered, not refused: 250000 becomes 100000. The cap must come before
    // wholeNumber, whose upper limit is the same constant and would otherwise reject it.
    if (numericValue(v.waitBuffer, &overflow) > kMaxWaitBuffer) v.waitBuffer = QString::number(kMaxWaitBuffer);
    const auto wait = wholeNumber(v.waitBuffer, std::numeric_limits<qint32>::min(), kMaxWaitBuffer);
    // overflow still describes the text as typed. It is tested separately because the cap may have
    // replaced that text with one that parses well.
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
    // Compared with the defaults, not with the stored row: it decides whether the columns are
    // needed at all.
    const bool stabilityChanged = !(stability == StabilitySteps{});
    TradeSteps trade;
    if (!tradeSteps(v, &trade, &why)) {
        prompter_.ask(why);
        return false;
    }
    // Typed interval, maximum or minimum count even with the profile off, so those texts get
    // columns and are kept for later.
    const bool tradeSet = trade.limits.on || trade.joinFrames || trade.zeroBand != 0 ||
                          trade.freshMs != TradeSteps{}.freshMs || !v.interval.trimmed().isEmpty() ||
                          !v.max.trimmed().isEmpty() || !v.min.trimmed().isEmpty();

    db_.transaction([&] {
        // The optional steps have columns of their own, added the first time
        // an indicator needs one; a database without them reads as "off".
        const RecordSet existing = db_.openRecordSet(QStringLiteral("select * from TblScaleSetting"));
        // One column stands for its whole group here and in the writes below, so a group's columns
        // must be added together.
        const bool hasSteps = existing.hasColumn(QStringLiteral("DecimalDigit"));
        const bool hasStability = existing.hasColumn(QStringLiteral("StableOnly"));
        const bool hasTrade = existing.hasColumn(QStringLiteral("ScaleProfile"));
        auto addGroup = [&](int group) {
            for (const OptionalColumn& c : kOptionalColumns)
                if (c.group == group) db_.execute(addColumnStatement(c));
        };
        // Columns are added only when a value differs from its default; otherwise leaving them out
        // loses nothing, since load supplies the same defaults.
        if (!hasSteps && (decimalDigit != 0 || checkSum != 0)) addGroup(optional_columns::FrameSteps);
        if (!hasStability && stabilityChanged) addGroup(optional_columns::Stability);
        if (!hasTrade && tradeSet) addGroup(optional_columns::Trade);
        // Numeric columns take the whole numbers the session gets, as the
        // delivered database's integer columns would convert them.
        RecordSet rs = db_.openRecordSet(QStringLiteral("select * from TblScaleSetting"));
        // Captures rs by reference, so the same function describes the row before the edits and
        // again after update. Columns the database lacks are left out.
        const auto rowText = [&rs] {
            QStringList parts;
            for (const char* c : {"Unit", "BeforeWeight", "AfterWeight", "DIGICOUNT", "port", "Scale_String", "WaitBuffer",
                                  "DecimalDigit", "CheckSum", "StableOnly", "StableWait", "StableHold", "FixedMaxDays",
                                  "ScaleProfile", "ScaleInterval", "ScaleMax", "ScaleMin", "ScaleFreshMs", "ScaleZeroBand",
                                  "JoinFrames"})
                if (rs.hasColumn(QLatin1String(c))) parts << QStringLiteral("%1=%2").arg(QLatin1String(c), rs.text(QLatin1String(c)));
            return parts.join(QStringLiteral("; "));
        };
        // Must be taken before addNew and the setValue calls. For an empty table it is an empty
        // text, so the first save differs from it and is audited.
        const QString before = rs.eof() ? QString() : rowText();
        // Every setting a save may change, and whether it changes a weight
        // (the calibration counter) or not (the configuration counter).
        struct Sealed {
            const char* column;
            bool calibration;
        };
        // A new setting column has to appear here, in rowText's list and among the writes below;
        // if missed here, its change would not reach recordSettingChanges.
        static constexpr Sealed sealed[] = {
            {"BeforeWeight", true}, {"AfterWeight", true}, {"DIGICOUNT", true}, {"DecimalDigit", true},
            {"CheckSum", true}, {"ScaleProfile", true}, {"ScaleInterval", true}, {"ScaleMax", true},
            {"ScaleMin", true}, {"Unit", false}, {"port", false}, {"Scale_String", false},
            {"WaitBuffer", false}, {"StableOnly", false}, {"StableWait", false}, {"StableHold", false},
            {"FixedMaxDays", false}, {"ScaleFreshMs", false}, {"ScaleZeroBand", false}, {"JoinFrames", false},
        };
        // Old values are kept per column. With no row yet the map stays empty, and a lookup yields
        // an empty text, so each column that ends up non-empty counts as changed.
        QMap<QString, QString> sealedBefore;
        for (const Sealed& c : sealed)
            if (!rs.eof() && rs.hasColumn(QLatin1String(c.column)))
                sealedBefore[QLatin1String(c.column)] = rs.text(QLatin1String(c.column));
        if (rs.eof()) rs.addNew();  // a missing row is repaired by the first save
        rs.setValue(QStringLiteral("Unit"), v.unit);
        rs.setValue(QStringLiteral("BeforeWeight"), v.before);
        rs.setValue(QStringLiteral("AfterWeight"), v.after);
        rs.setValue(QStringLiteral("DIGICOUNT"), int(digits));
        rs.setValue(QStringLiteral("port"), int(port));
        rs.setValue(QStringLiteral("Scale_String"), v.settings);
        rs.setValue(QStringLiteral("WaitBuffer"), int(*wait));
        // Where the columns exist they are written even with default values; otherwise switching a
        // step off would leave the old number in the row.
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
        if (rs.hasColumn(QStringLiteral("ScaleProfile"))) {
            rs.setValue(QStringLiteral("ScaleProfile"), trade.limits.on ? 1 : 0);
            rs.setValue(QStringLiteral("ScaleInterval"), v.interval.trimmed());
            rs.setValue(QStringLiteral("ScaleMax"), v.max.trimmed());
            rs.setValue(QStringLiteral("ScaleMin"), v.min.trimmed());
            rs.setValue(QStringLiteral("ScaleFreshMs"), int(trade.freshMs));
            rs.setValue(QStringLiteral("ScaleZeroBand"), v.zeroBand.trimmed());
            rs.setValue(QStringLiteral("JoinFrames"), trade.joinFrames ? 1 : 0);
        }
        rs.update();
        const QString after = rowText();
        // Saving without a difference leaves no audit entry. The entry and the setting changes are
        // written within the same transaction as the row.
        if (after != before) writeAudit(db_, session_, {audit::ScaleSettingsChanged, QVariant(), QString(), before, after});
        QList<record::SettingChange> changes;
        for (const Sealed& c : sealed) {
            const QString name = QLatin1String(c.column);
            if (!rs.hasColumn(name)) continue;
            const QString now = rs.text(name);
            // Compares the texts read back after update, so input that ends as the same stored
            // value, such as 8 retyped as 8.2 in a whole-number box, is not a change.
            if (now != sealedBefore.value(name)) changes.append({name, sealedBefore.value(name), now, c.calibration});
        }
        record::recordSettingChanges(db_, session_, changes);
    });

    // Reached once the transaction has returned; an exception leaving it skips this, and the
    // session keeps its previous settings.
    StoreScaleSettings(session_, v.unit, digits, port, v.settings, v.before, v.after, int(*wait));
    session_.ScaleDecimalDigit = decimalDigit;
    session_.ScaleCheckSum = checkSum;
    session_.ScaleStableOnly = stability.stableOnly;
    session_.ScaleStableWait = stability.stableWait;
    session_.ScaleStableHold = stability.stableHold;
    session_.FixedWeightMaxDays = stability.fixedMaxDays;
    session_.ScaleLimits = trade.limits;
    session_.ScaleFreshMs = trade.freshMs;
    session_.ScaleZeroBand = trade.zeroBand;
    // An active trade profile forces frame joining in the session. The column and the returned
    // text keep the operator's own choice: profile 1 with JoinFrames 0 joins frames but still
    // stores 0.
    session_.ScaleJoinFrames = trade.joinFrames || trade.limits.on;
    // Hands back the numbers as stored, so the boxes show the rounding: a digit count typed as 2.5
    // returns as "2".
    v.digits = QString::number(digits);
    v.port = QString::number(port);
    v.waitBuffer = QString::number(*wait);
    v.decimalDigit = QString::number(decimalDigit);
    v.checkSum = QString::number(checkSum);
    v.stableOnly = stability.stableOnly ? QStringLiteral("1") : QStringLiteral("0");
    v.stableWait = QString::number(stability.stableWait);
    v.stableHold = QString::number(stability.stableHold);
    v.fixedMaxDays = QString::number(stability.fixedMaxDays);
    v.profile = trade.limits.on ? QStringLiteral("1") : QStringLiteral("0");
    v.freshMs = QString::number(trade.freshMs);
    v.joinFrames = trade.joinFrames ? QStringLiteral("1") : QStringLiteral("0");
    v.interval = v.interval.trimmed();
    v.max = v.max.trimmed();
    v.min = v.min.trimmed();
    v.zeroBand = v.zeroBand.trimmed();
    values = v;
    return true;
}

}  // namespace wb
