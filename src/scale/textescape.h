#pragma once
#include <QByteArray>
#include <QString>

namespace wb::scale {

// Single-byte text written on one line: \r, \n, \t, \\ and \xNN for any other
// byte outside printable ASCII. unescapeText reads the same forms back; a
// backslash in any other form stands for itself.
QString escapeText(const QString& latin1Text);
QByteArray unescapeText(const QString& line);

}  // namespace wb::scale
