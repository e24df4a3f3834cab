#pragma once
#include <QString>
#include <QStringView>
#include <initializer_list>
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

// Decimal places of the shortest text that reads back as v ("12.35" has 2,
// 12500 none), at most kMaxWeightDecimals.
inline constexpr int kMaxWeightDecimals = 9;
int decimalPlaces(double v);
// The sum of weights (a difference is a sum with a negated term) counted in
// units of the terms' finest decimal place, so that it carries no more
// decimals than they do: 10.4 − 10.1 is 0.3, not 0.3000000000000007. Terms
// too large to count exactly in those units are added as they are.
double decimalSum(std::initializer_list<double> terms);

}  // namespace wb
