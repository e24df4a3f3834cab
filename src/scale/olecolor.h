#pragma once
#include <QColor>
#include <QtGlobal>

namespace wb::scale {

// Stored colours are 24-bit values with red in the low byte.
using OleColor = quint32;
inline QColor toQColor(OleColor v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
inline OleColor fromQColor(const QColor& c) { return OleColor(c.red()) | OleColor(c.green()) << 8 | OleColor(c.blue()) << 16; }

}  // namespace wb::scale
