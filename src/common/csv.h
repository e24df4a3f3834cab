#pragma once
#include <QByteArray>
#include <QStringList>

namespace wb {

// One CSV line (UTF-8, CRLF): a cell with a comma, quote or line break goes
// between quotes with its quotes doubled; a cell a spreadsheet would take for
// a formula (=, +, -, @ first, and not a plain number) is kept as text with a
// leading apostrophe, since names and remarks come from operators.
QByteArray csvLine(const QStringList& cells);

}  // namespace wb
