#include "common/numeric.h"

#include <charconv>
#include <cmath>
#include <string>

namespace wb {

namespace {
bool skippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

double numericValue(std::string_view s, bool* overflow) {
    if (overflow) *overflow = false;
    size_t i = 0;
    const size_t n = s.size();
    auto skip = [&] { while (i < n && skippable(s[i])) ++i; };
    auto peek = [&]() -> char { skip(); return i < n ? s[i] : '\0'; };

    if (peek() == '&') {
        ++i;
        const char k = peek();
        int base = 0;
        if (k == 'h' || k == 'H') base = 16;
        else if (k == 'o' || k == 'O') base = 8;
        if (base == 0) return 0;
        ++i;
        double v = 0;
        for (;;) {
            const char c = peek();
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= base) break;
            v = v * base + d;
            ++i;
        }
        if (!std::isfinite(v)) { if (overflow) *overflow = true; return 0; }
        return v;
    }

    // Gather the number without the ignored characters, then let the C++
    // library do the correctly rounded conversion.
    std::string buf;
    buf.reserve(32);
    char c = peek();
    if (c == '+' || c == '-') { if (c == '-') buf.push_back('-'); ++i; }
    bool digits = false, point = false;
    for (;;) {
        c = peek();
        if (c >= '0' && c <= '9') { buf.push_back(c); digits = true; ++i; }
        else if (c == '.' && !point) { buf.push_back('.'); point = true; ++i; }
        else break;
    }
    if (!digits) return 0;
    c = peek();
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        const size_t save = i;
        ++i;
        std::string exp = "e";
        char sc = peek();
        if (sc == '+' || sc == '-') { exp.push_back(sc); ++i; }
        bool expDigits = false;
        while ((sc = peek()) >= '0' && sc <= '9') { exp.push_back(sc); expDigits = true; ++i; }
        if (expDigits) buf += exp;
        else i = save;
    }
    double v = 0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow is reported.
        const auto e = buf.find('e');
        const bool negExp = e != std::string::npos && e + 1 < buf.size() && buf[e + 1] == '-';
        if (!negExp && overflow) *overflow = true;
        return 0;
    }
    if (!std::isfinite(v)) { if (overflow) *overflow = true; return 0; }
    return v;
}

double numericValue(const QString& text, bool* overflow) {
    const QByteArray b = text.toLatin1();
    return numericValue(std::string_view(b.constData(), size_t(b.size())), overflow);
}

QString shortestNumber(double v) {
    char out[64];
    const auto res = std::to_chars(out, out + sizeof out, v);
    return QString::fromLatin1(out, int(res.ptr - out));
}

}  // namespace wb
