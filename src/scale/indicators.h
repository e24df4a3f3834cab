#pragma once
#include <QList>
#include <QString>

namespace wb::scale {

// One common indicator of the built-in table (indicators.txt): the scale
// settings it needs and a frame it sends.
struct IndicatorPreset {
    QString name;
    QString caption;
    QString before;  // single-byte text, as the line delivers it
    QString after;
    qint16 digits = 6;
    QString line;
    QString unit;
    qint16 decimalDigit = 0;  // optional steps of the reading cycle, 0 = off
    qint16 checkSum = 0;
    QString frameTemplate;
    QString testFrame;
    double testWeight = 0;
};

// The rows of the built-in table, in its order. A malformed table is a
// build-time mistake, caught by the table test; here it gives no rows.
const QList<IndicatorPreset>& indicatorPresets();
// The text of the built-in table (indicators.txt).
const char* indicatorTableText();
// The row of that name, or null.
const IndicatorPreset* findIndicatorPreset(const QString& name);

}  // namespace wb::scale
