#pragma once
#include <QString>
#include <string_view>

namespace wb {

// The number at the start of a text: blanks, tabs and line feeds are ignored
// wherever they stand, then an optional sign, digits with at most one ".",
// an optional exponent ("E"/"D"), or "&H"/"&O" followed by hex/octal digits.
// Reading stops at the first character that cannot continue the number; a
// text without a leading number gives 0. A value beyond the range of a double
// gives 0 and sets *overflow (when given) instead of an infinity.
double numericValue(std::string_view text, bool* overflow = nullptr);
double numericValue(const QString& text, bool* overflow = nullptr);

// Shortest decimal form that reads back exactly ("12500", "12.5", "-40").
QString shortestNumber(double v);

}  // namespace wb
