#pragma once
#include <QByteArray>
#include <QStringList>

namespace wb {

// One CSV line (UTF-8, CRLF): a cell with a comma, quote or line break goes
// between quotes with its quotes doubled. Names and remarks come from
// operators, so a cell a spreadsheet could read as something else is kept as
// text with a leading apostrophe: a formula (=, +, -, @ first, and not a
// plain number), a pipe, and a cell whose start hides what follows (a blank,
// tab or carriage return, or a direction mark).
QByteArray csvLine(const QStringList& cells);

}  // namespace wb
