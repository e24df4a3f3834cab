#pragma once
#include "common/weighinglimits.h"
#include "data/optionalcolumns.h"

#include <QString>
#include <optional>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// The seven scale settings as the boxes hold them.
struct ScaleSettingsText {
    QString unit;
    QString before;
    QString after;
    QString digits;
    QString port;
    QString settings;
    QString waitBuffer;
    // Optional steps of the reading cycle, set by the common indicators that
    // need them ("0" or "": off); kept in columns of their own.
    QString decimalDigit;
    QString checkSum;
    // Stable-weight capture and fixed-weight age, off by default ("" takes
    // the default): capture only a stable weight ("1"), how long a capture
    // waits for one (seconds), how long an unmarked weight must stay the same
    // to count as stable (seconds), and the days after which a fixed weight
    // asks before it is used (0 = never).
    QString stableOnly;
    QString stableWait;
    QString stableHold;
    QString fixedMaxDays;
    // The trade profile ("1" on) with the scale interval d, capacity Max and
    // minimum Min (weights; Min empty: 20 d), the oldest reading a capture
    // takes (ms), the band around zero a new capture needs the weight back in
    // ("" or 0: not needed), and joining frames cut between reads ("1").
    QString profile;
    QString interval;
    QString max;
    QString min;
    QString freshMs;
    QString zeroBand;
    QString joinFrames;
};

// The trade profile's settings as the session takes them.
struct TradeSteps {
    WeighingLimits limits;
    short freshMs = short(scaleSettingColumn("ScaleFreshMs").defaultValue);
    double zeroBand = 0;
    bool joinFrames = false;
};

// The stability and fixed-weight-age settings as the session takes them.
struct StabilitySteps {
    bool stableOnly = scaleSettingColumn("StableOnly").defaultValue != 0;
    short stableWait = short(scaleSettingColumn("StableWait").defaultValue);
    short stableHold = short(scaleSettingColumn("StableHold").defaultValue);
    short fixedMaxDays = short(scaleSettingColumn("FixedMaxDays").defaultValue);
    bool operator==(const StabilitySteps&) const = default;
};

// The one row of TblScaleSetting: read it, check and write it, and hand the
// values to the session so the next weighing screen uses them.
class ScaleSettings {
public:
    static constexpr int kMaxWaitBuffer = 100000;

    ScaleSettings(Database& db, AppSession& session, Prompter& prompter)
        : db_(db), session_(session), prompter_(prompter) {}

    // The first row; empty texts when the table has none.
    ScaleSettingsText load();
    // Writes the row (adding it when the table is empty) and stores the
    // values in the session. A number that does not fit is refused with a
    // message and nothing is written. On success `values` holds what was
    // stored: the wait buffer capped, the numbers as whole numbers.
    bool save(ScaleSettingsText& values);

    // The numeric value of a box taken to a whole number, halves to even;
    // nothing when it has no value a double can hold or falls outside [lo, hi].
    static std::optional<qint64> wholeNumber(const QString& text, qint64 lo, qint64 hi);
    static double roundHalfEven(double v);
    // Whether a number leads the text (blanks skipped).
    static bool hasLeadingNumber(const QString& text);
    // The typed digit count and port as the scale link takes them; an Arabic
    // sentence in *why when one does not fit.
    static bool digitsAndPort(const ScaleSettingsText& values, short* digits, short* port, QString* why);
    // The optional steps as whole numbers from 0 to 99; an Arabic sentence in *why when one is not.
    static bool frameSteps(const ScaleSettingsText& values, short* decimalDigit, short* checkSum, QString* why);
    // The stability and fixed-weight-age settings checked; an Arabic sentence in *why when one does not fit.
    static bool stabilitySteps(const ScaleSettingsText& values, StabilitySteps* out, QString* why);
    // The trade profile checked; an Arabic sentence in *why when one does not fit.
    static bool tradeSteps(const ScaleSettingsText& values, TradeSteps* out, QString* why);

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
};

}  // namespace wb
