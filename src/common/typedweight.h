#pragma once
#include <QString>
#include <QStringView>
#include <optional>

namespace wb {

// Why a typed weight was refused.
enum class TypedWeightFault { None, NotANumber, TooLarge };

// Decimal places a typed weight may carry (a tonne to the kilogram).
inline constexpr int kTypedWeightDecimals = 3;

// The largest weight a scale shows in `digits` characters (its DigiLen):
// 10^digits − 1; a digit count outside 1..9 counts as 9.
double scaleMaximum(int digits);

// Reads a weight an operator typed. Accepted: blanks around it, then digits
// (ASCII, Arabic-Indic U+0660..U+0669, Extended Arabic-Indic U+06F0..U+06F9)
// with at most one decimal separator ('.' or the Arabic U+066B) and at most
// kTypedWeightDecimals digits behind it, and nothing else: no grouping,
// sign, exponent, prefix or blank inside. An empty text is 0. The value may
// not exceed `maximum`. Nothing, with *fault saying why, when refused.
std::optional<double> parseTypedWeight(QStringView text, double maximum, TypedWeightFault* fault = nullptr);

// The operator's message for a weight refused in the box named `boxName`.
QString typedWeightMessage(const QString& boxName, TypedWeightFault fault, double maximum);

}  // namespace wb
