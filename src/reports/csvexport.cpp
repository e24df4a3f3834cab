/*
 * Builds a report's CSV text in memory, header first, then its rows in order, and saves it to a
 * file.
 */
#include "reports/csvexport.h"

#include "common/csv.h"
#include "reports/renderer.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

namespace wb::reports {

QByteArray csvBytes(const RenderedReport& report) {
    QByteArray out("\xEF\xBB\xBF");
    out += csvLine(report.csvHeader());
    for (int i = 0; i < report.csvRowCount(); ++i) out += csvLine(report.csvRow(i));
    return out;
}

QString writeCsv(const RenderedReport& report, const QString& path) {
    QSaveFile f(path);
    // QSaveFile replaces the target only in commit(), so a failed step leaves an existing file as
    // it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(csvBytes(report)) < 0 || !f.commit())
        return QStringLiteral("تعذر كتابة الملف:\n%1").arg(QDir::toNativeSeparators(path));
    return {};
}

}  // namespace wb::reports
