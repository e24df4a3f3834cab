#pragma once
#include <QLatin1String>
#include <QString>
#include <string_view>

namespace wb {

// Columns of the delivered tables that the program adds only when a site
// first needs them (a database without them reads as their defaults). They
// come in groups added together; copies between engines add them too.
struct OptionalColumn {
    const char* table;
    const char* name;
    int defaultValue;
    int lo, hi;  // the values a setting may take
    int group;
    // Columns holding a decimal text (a weight) rather than a whole number;
    // empty reads as unset.
    bool text = false;
};

namespace optional_columns {
inline constexpr int FrameSteps = 1;  // decimal-point digit and checksum of some indicators
inline constexpr int Stability = 2;   // stable-weight capture and fixed-weight age
inline constexpr int Trade = 3;       // the trade profile: interval, capacity, minimum, fresh readings
}  // namespace optional_columns

inline constexpr OptionalColumn kOptionalColumns[] = {
    {"TblScaleSetting", "DecimalDigit", 0, 0, 99, optional_columns::FrameSteps},
    {"TblScaleSetting", "CheckSum", 0, 0, 99, optional_columns::FrameSteps},
    {"TblScaleSetting", "StableOnly", 0, 0, 1, optional_columns::Stability},
    {"TblScaleSetting", "StableWait", 10, 1, 600, optional_columns::Stability},    // seconds
    {"TblScaleSetting", "StableHold", 2, 1, 60, optional_columns::Stability},      // seconds
    {"TblScaleSetting", "FixedMaxDays", 0, 0, 9999, optional_columns::Stability},  // days, 0 = never
    {"TblScaleSetting", "ScaleProfile", 0, 0, 1, optional_columns::Trade},
    {"TblScaleSetting", "ScaleInterval", 0, 0, 0, optional_columns::Trade, true},  // d, in the weight unit
    {"TblScaleSetting", "ScaleMax", 0, 0, 0, optional_columns::Trade, true},       // capacity
    {"TblScaleSetting", "ScaleMin", 0, 0, 0, optional_columns::Trade, true},       // empty: 20 d
    {"TblScaleSetting", "ScaleFreshMs", 1000, 100, 30000, optional_columns::Trade},
    {"TblScaleSetting", "ScaleZeroBand", 0, 0, 0, optional_columns::Trade, true},  // empty or 0: no zero return needed
    {"TblScaleSetting", "JoinFrames", 0, 0, 1, optional_columns::Trade},
};

// The scale-settings column of that name (it must be one of the above).
constexpr const OptionalColumn& scaleSettingColumn(std::string_view name) {
    for (const OptionalColumn& c : kOptionalColumns)
        if (name == c.name) return c;
    throw "not an optional scale-settings column";
}

// "ALTER TABLE t ADD COLUMN c SMALLINT DEFAULT d" (a text column: VARCHAR(20),
// no default), valid on both engines.
inline QString addColumnStatement(const OptionalColumn& c) {
    if (c.text)
        return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 VARCHAR(20)").arg(QLatin1String(c.table), QLatin1String(c.name));
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 SMALLINT DEFAULT %3")
        .arg(QLatin1String(c.table), QLatin1String(c.name))
        .arg(c.defaultValue);
}

// The optional column of that table and name (either case), or nothing.
inline const OptionalColumn* findOptionalColumn(const QString& table, const QString& name) {
    for (const OptionalColumn& c : kOptionalColumns)
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

}  // namespace wb
