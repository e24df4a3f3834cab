/*
 * Turns a typed weight into a number, or words the refusal. parseTypedWeight() first rewrites the
 * accepted digits and separators as plain ASCII while counting them, then checks the counts, and
 * only then converts the text and compares the result with the maximum.
 */
#include "common/typedweight.h"

#include "common/numeric.h"

#include <charconv>
#include <cmath>
#include <string>

namespace wb {

double scaleMaximum(int digits) {
    // 5 digits give 99999; 0 or 12 fall back to 9 digits, 999999999.
    if (digits < 1 || digits > 9) digits = 9;
    return std::pow(10.0, digits) - 1;
}

std::optional<double> parseTypedWeight(QStringView text, double maximum, TypedWeightFault* fault) {
    auto refuse = [&](TypedWeightFault f) -> std::optional<double> {
        if (fault) *fault = f;
        return std::nullopt;
    };
    if (fault) *fault = TypedWeightFault::None;
    const QStringView t = text.trimmed();
    std::string ascii;
    ascii.reserve(std::size_t(t.size()));
    bool point = false;
    int digits = 0, decimals = 0;
    for (const QChar q : t) {
        const char16_t c = q.unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= 0x0660 && c <= 0x0669) d = c - 0x0660;
        else if (c >= 0x06F0 && c <= 0x06F9) d = c - 0x06F0;
        if (d >= 0) {
            ascii.push_back(char('0' + d));
            ++digits;
            if (point) ++decimals;
        } else if ((c == u'.' || c == 0x066B) && !point) {
            ascii.push_back('.');
            point = true;
        } else {
            return refuse(TypedWeightFault::NotANumber);
        }
    }
    // Blank input is a valid zero, so it must return before the digit count refuses it.
    if (t.isEmpty()) return 0.0;
    // A lone separator has no digits; 12.345 passes, while 12.3456 has four decimals and is
    // refused, not rounded.
    if (digits == 0 || decimals > kTypedWeightDecimals) return refuse(TypedWeightFault::NotANumber);
    double v = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::fixed);
    // With at most three decimals a nonzero value cannot be too small for a double, so out of
    // range means too large.
    if (res.ec == std::errc::result_out_of_range) return refuse(TypedWeightFault::TooLarge);
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) return refuse(TypedWeightFault::NotANumber);
    // Written as a negation so that a NaN maximum refuses the weight instead of letting it
    // through.
    if (!(v <= maximum)) return refuse(TypedWeightFault::TooLarge);
    return v;
}

QString typedWeightMessage(const QString& boxName, TypedWeightFault fault, double maximum) {
    if (fault == TypedWeightFault::TooLarge)
        return QStringLiteral("الوزن المكتوب في خانة «%1» أكبر من أقصى وزن يعرضه الميزان (%2)، ولم يحفظ شيء.")
            .arg(boxName, generalNumber(maximum));
    return QStringLiteral("الوزن المكتوب في خانة «%1» غير صحيح، ولم يحفظ شيء.\n"
                          "يكتب الوزن بالأرقام وحدها، وله علامة عشرية واحدة على الأكثر بعدها ثلاثة أرقام على الأكثر، "
                          "دون فواصل بين الآلاف ولا إشارة ولا حروف ولا مسافات.")
        .arg(boxName);
}

}  // namespace wb
