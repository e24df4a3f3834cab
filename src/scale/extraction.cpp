#include "scale/extraction.h"

namespace wb::scale {

std::optional<QStringView> extractWeight(QStringView input, QStringView before, QStringView after, int digiLen) {
    if (digiLen < 0) return std::nullopt;  // no digit count to cut
    const qsizetype len = input.size();
    if (!before.isEmpty()) {
        const qsizetype p = input.indexOf(before, 0, Qt::CaseInsensitive) + 1;
        if (p <= 0) return std::nullopt;
        // The length test counts from the marker's first character; behind a
        // marker of three or more characters it passes a frame whose last
        // digits have not come yet, so every digit must also be there.
        const qsizetype start = p - 1 + before.size();
        if (len - p > digiLen && len - start >= digiLen) return input.mid(start, digiLen);
        return std::nullopt;
    }
    if (!after.isEmpty()) {
        const qsizetype p = input.indexOf(after, 0, Qt::CaseInsensitive) + 1;
        if (p > digiLen) return input.mid(p - 1 - digiLen, digiLen);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace wb::scale

namespace wb::scale {

std::optional<int> frameDecimals(QStringView input, QStringView weight, qsizetype regionStart, int decimalDigit,
                                 int checkSum) {
    const qsizetype after = (weight.data() - input.data()) + weight.size();  // index of position 1
    int places = 0;
    if (decimalDigit > 0) {
        const qsizetype i = after + decimalDigit - 1;
        if (i >= input.size()) return std::nullopt;
        const char16_t c = input[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        places = int(c - u'0');
    }
    if (checkSum > 0) {
        const qsizetype i = after + checkSum - 1;
        if (i + 2 > input.size() || regionStart < 0 || regionStart > i) return std::nullopt;
        unsigned x = 0;
        for (qsizetype k = regionStart; k < i; ++k) x ^= input[k].unicode() & 0xffu;
        auto hex = [](QChar q) -> int {
            const char16_t c = q.unicode();
            if (c >= u'0' && c <= u'9') return c - u'0';
            if (c >= u'a' && c <= u'f') return c - u'a' + 10;
            if (c >= u'A' && c <= u'F') return c - u'A' + 10;
            return -1;
        };
        const int hi = hex(input[i]), lo = hex(input[i + 1]);
        if (hi < 0 || lo < 0 || unsigned(hi * 16 + lo) != x) return std::nullopt;
    }
    return places;
}

}  // namespace wb::scale
