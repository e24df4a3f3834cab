#pragma once
#include <QString>

#include "common/weighinglimits.h"

namespace wb {

// The run-wide values: filled at start-up, at login and when the main window
// loads; held in memory only.
struct AppSession {
    // start-up
    QString ConStr;
    QString DbPassword;
    QString DbFile;
    QString CreditLine;
    QString CreditFirm;    // firm name, telephone numbers and author line: configuration
    QString CreditPhones;
    QString AuthorLine;
    QString AppDir;  // folder of the executable: settings.ini, layouts/
    // The name this station signs its weighing record entries with
    // (settings.ini [station] name; the machine's host name when unset).
    QString StationName;

    // current operator
    QString CurUserName;
    QString CurUserPerm;  // "1", "2" or "3"
    QString CurUserID;

    // company lines
    QString ComName;
    QString ComName2;

    // scale link
    QString ScaleUnit;
    short ScaleDigits = 0;
    short ScalePort = 0;
    QString ScaleSettings;
    QString ScaleBeforeText;
    QString ScaleAfterText;
    int ScaleWaitBuffer = 0;
    // Optional frame steps of some indicators (decimal-point digit, checksum position), 0 = off.
    short ScaleDecimalDigit = 0;
    short ScaleCheckSum = 0;
    // Capture only a stable weight (off by default), waiting up to
    // ScaleStableWait seconds; an unmarked weight is stable once unchanged
    // for ScaleStableHold seconds. A fixed weight older than
    // FixedWeightMaxDays days asks before it is used (0 = never).
    bool ScaleStableOnly = false;
    short ScaleStableWait = 10;
    short ScaleStableHold = 2;
    short FixedWeightMaxDays = 0;
    // The trade profile (off by default): the scale's interval, capacity and
    // minimum judge every weight; a capture takes only a reading younger than
    // ScaleFreshMs; with a zero band above 0 a new capture needs the weight
    // back within it since the last one. Joining a frame cut between two reads
    // is a setting of its own, on in the profile.
    WeighingLimits ScaleLimits;
    int ScaleFreshMs = 1000;
    double ScaleZeroBand = 0;
    bool ScaleJoinFrames = false;

    // main window
    QString PrinterKind = QStringLiteral("Lzr");
    QString ReportDateColumn = QStringLiteral("WNow");
    QString PeriodPickerFormat = QStringLiteral("t ss:mm:hh yyyy-MM-dd");

    int permLevel() const { return CurUserPerm.trimmed().toInt(); }
};

}  // namespace wb
