#include "common/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace wb {

namespace {

// Exponents are clamped here while they are read: anything this large is
// already far beyond a double either way, and the clamp keeps the text handed
// to from_chars short whatever the input.
constexpr std::int64_t kExponentClamp = 100000;

// Works on any sequence of UTF-16 or single-byte characters; a character
// outside Latin-1 simply cannot continue a number.
template <typename Text>
double parse(const Text& s, bool* overflow) {
    if (overflow) *overflow = false;
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto at = [&](std::size_t k) -> unsigned { return unsigned(s[k]); };
    auto skippable = [](unsigned c) { return c == ' ' || c == '\t' || c == '\n'; };
    // Next significant character, or 0 at the end.
    auto peek = [&]() -> unsigned {
        while (i < n && skippable(at(i))) ++i;
        return i < n ? at(i) : 0u;
    };
    auto isDigit = [](unsigned c) { return c >= '0' && c <= '9'; };

    if (peek() == '&') {
        ++i;
        const unsigned k = peek();
        int base = 0;
        if (k == 'h' || k == 'H') base = 16;
        else if (k == 'o' || k == 'O') base = 8;
        if (base == 0) return 0;
        ++i;
        double v = 0;
        for (;;) {
            const unsigned c = peek();
            int d = -1;
            if (isDigit(c)) d = int(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f') d = int(c - 'a' + 10);
            else if (base == 16 && c >= 'A' && c <= 'F') d = int(c - 'A' + 10);
            if (d < 0 || d >= base) break;
            v = v * base + d;
            ++i;
        }
        if (!std::isfinite(v)) {
            if (overflow) *overflow = true;
            return 0;
        }
        return v;
    }

    // Gather the number without the ignored characters, then let the
    // library do the correctly rounded, locale-free conversion.
    std::string buf;
    buf.reserve(40);
    bool negative = false;
    unsigned c = peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++i;
    }
    buf.push_back('0');  // so that ".5" and "5." are plain decimal forms
    bool digits = false, point = false;
    // Decimal position of the first significant digit, to tell an overflow
    // from an underflow when from_chars reports the value out of range.
    std::int64_t intDigits = 0, leadingFractionZeros = 0;
    bool significant = false;
    for (;;) {
        c = peek();
        if (isDigit(c)) {
            buf.push_back(char(c));
            digits = true;
            if (c != '0') significant = true;
            if (!point && significant) ++intDigits;
            if (point && !significant) ++leadingFractionZeros;
            ++i;
        } else if (c == '.' && !point) {
            buf.push_back('.');
            point = true;
            ++i;
        } else {
            break;
        }
    }
    if (!digits) return 0;

    std::int64_t exponent = 0;
    c = peek();
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        const std::size_t save = i;
        ++i;
        bool expNegative = false;
        unsigned sc = peek();
        if (sc == '+' || sc == '-') {
            expNegative = sc == '-';
            ++i;
        }
        bool expDigits = false;
        while (isDigit(sc = peek())) {
            if (exponent < kExponentClamp) exponent = exponent * 10 + int(sc - '0');
            expDigits = true;
            ++i;
        }
        if (expDigits) {
            if (exponent > kExponentClamp) exponent = kExponentClamp;
            if (expNegative) exponent = -exponent;
        } else {
            i = save;  // "1E" and "1E+" read as 1: the "E" cannot continue
            exponent = 0;
        }
    }
    if (!significant) return 0;  // all zeros, whatever the exponent
    if (exponent != 0) {
        buf.push_back('e');
        buf += std::to_string(exponent);
    }

    double v = 0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit.
        const std::int64_t magnitude =
            (intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
        if (magnitude >= 0 && overflow) *overflow = true;
        return 0;
    }
    if (res.ec != std::errc() || !std::isfinite(v)) {
        if (overflow) *overflow = true;
        return 0;
    }
    if (v == 0) return 0;  // never a negative zero
    return negative ? -v : v;
}

}  // namespace

double numericValue(std::string_view text, bool* overflow) {
    // Bytes are characters of a single-byte text.
    struct Bytes {
        std::string_view s;
        std::size_t size() const { return s.size(); }
        unsigned char operator[](std::size_t k) const { return static_cast<unsigned char>(s[k]); }
    };
    return parse(Bytes{text}, overflow);
}

double numericValue(QStringView text, bool* overflow) {
    struct Units {
        QStringView s;
        std::size_t size() const { return std::size_t(s.size()); }
        char16_t operator[](std::size_t k) const { return s[qsizetype(k)].unicode(); }
    };
    return parse(Units{text}, overflow);
}

QString generalNumber(double v) {
    if (std::fabs(v) < 1e15 && v == std::floor(v)) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

int decimalPlaces(double v) {
    if (!std::isfinite(v) || v == std::floor(v)) return 0;
    // Fixed notation, shortest that reads back: "0.0000001", never "1e-07".
    char out[400];
    const auto res = std::to_chars(out, out + sizeof out, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return kMaxWeightDecimals;
    const std::string_view text(out, std::size_t(res.ptr - out));
    const auto point = text.find('.');
    if (point == std::string_view::npos) return 0;
    return int(std::min<std::size_t>(text.size() - point - 1, kMaxWeightDecimals));
}

double decimalSum(std::initializer_list<double> terms) {
    int places = 0;
    for (double t : terms) places = std::max(places, decimalPlaces(t));
    const double unit = std::pow(10.0, places);  // exact for these powers
    // Below 2^53 every count of units is a whole number a double holds exactly.
    constexpr double kExact = 9007199254740992.0;
    std::int64_t units = 0;
    double plain = 0;
    bool exact = true;
    for (double t : terms) {
        plain += t;
        const double scaled = t * unit;
        if (!(std::fabs(scaled) < kExact / double(terms.size()))) exact = false;
        else units += std::llround(scaled);
    }
    if (!exact) return plain;
    const double sum = double(units) / unit;  // one correctly rounded division
    return sum == 0 ? 0.0 : sum;
}

QString shortestNumber(double v) {
    if (v == 0) v = 0;  // drop the sign of a negative zero
    char out[64];
    const auto res = std::to_chars(out, out + sizeof out, v);
    return QString::fromLatin1(out, int(res.ptr - out));
}

}  // namespace wb
