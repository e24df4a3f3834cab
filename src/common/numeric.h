#pragma once
#include <QString>
#include <QStringView>
#include <string_view>

namespace wb {

// The number at the start of a text: blanks, tabs and line feeds are ignored
// wherever they stand, then an optional sign, digits with at most one ".",
// an optional exponent ("E"/"D", either case, optionally signed digits), or
// "&H"/"&O" followed by hex/octal digits. Reading stops at the first
// character that cannot continue the number; a text without a leading number
// gives 0. "." is the decimal point whatever the locale.
//
// A value beyond the range of a double gives 0 and sets *overflow (when
// given); one too small for a double reads as 0 without *overflow. Any
// length of text and any exponent are read in linear time.
double numericValue(std::string_view text, bool* overflow = nullptr);
double numericValue(QStringView text, bool* overflow = nullptr);
inline double numericValue(const QString& text, bool* overflow = nullptr) {
    return numericValue(QStringView(text), overflow);
}
inline double numericValue(const char* text, bool* overflow = nullptr) {
    return numericValue(std::string_view(text ? text : ""), overflow);
}

// Shortest decimal form that reads back exactly ("12500", "12.5", "-40");
// negative zero is written "0".
QString shortestNumber(double v);
// General form with up to 15 significant digits and "." as decimal point, as
// the display and reports show numbers; whole numbers (the usual weight) take
// the cheap integer path, which gives the same text.
QString generalNumber(double v);

}  // namespace wb
