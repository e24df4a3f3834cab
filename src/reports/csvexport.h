#pragma once
#include <QString>

namespace wb::reports {

class RenderedReport;

// The report's table as CSV: UTF-8 with a byte-order mark (spreadsheet
// programs then read Arabic right), comma-separated, CRLF line ends.
QByteArray csvBytes(const RenderedReport& report);
// Writes it whole or not at all; an empty text on success, else an Arabic description.
QString writeCsv(const RenderedReport& report, const QString& path);

}  // namespace wb::reports
