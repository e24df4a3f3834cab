#include "scale/extraction.h"

#include <algorithm>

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

namespace wb::scale {

namespace {

// The longest proper beginning of marker that ends input (0: none).
qsizetype cutMarker(QStringView input, QStringView marker) {
    for (qsizetype k = std::min(marker.size() - 1, input.size()); k > 0; --k)
        if (input.endsWith(marker.first(k), Qt::CaseInsensitive)) return k;
    return 0;
}

// Where the frame whose marker starts at `at` begins: after the last CR, LF,
// STX or ETX before it (as frameMark reads it), when that head is at most
// `room` long and holds no other marker; else at the marker.
qsizetype frameHead(QStringView input, qsizetype at, QStringView marker, qsizetype room) {
    qsizetype start = 0;
    for (qsizetype i = at - 1; i >= 0; --i) {
        const char16_t c = input[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0x02 || c == 0x03) {
            start = i + 1;
            break;
        }
    }
    if (at - start > room) return at;
    const qsizetype other = input.indexOf(marker, start, Qt::CaseInsensitive);
    return other >= 0 && other < at ? at : start;
}

}  // namespace

qsizetype unfinishedFrame(QStringView input, QStringView before, QStringView after, int digiLen, int decimalDigit,
                          int checkSum) {
    if (digiLen < 0 || input.isEmpty()) return 0;
    const qsizetype len = input.size();
    // Characters a frame needs from its marker (or, behind `after`, from its
    // weight) to its last step character, as extractWeight and frameDecimals count them.
    auto stepsAfter = [&](qsizetype end) {
        qsizetype need = end;
        if (decimalDigit > 0) need = std::max(need, end + decimalDigit);
        if (checkSum > 0) need = std::max(need, end + checkSum + 1);
        return need;
    };
    if (!before.isEmpty()) {
        const qsizetype m = before.size();
        const qsizetype need = std::max<qsizetype>(digiLen + 2, stepsAfter(m + digiLen));
        qsizetype at = -1;
        const qsizetype q = input.lastIndexOf(before, -1, Qt::CaseInsensitive);
        if (q >= 0 && len - q < need) {
            at = q;
        } else if (const qsizetype k = cutMarker(input, before); k > 0) {
            at = len - k;
        }
        return at < 0 ? 0 : len - frameHead(input, at, before, need);
    }
    if (!after.isEmpty()) {
        const qsizetype m = after.size();
        const qsizetype q = input.lastIndexOf(after, -1, Qt::CaseInsensitive);
        if (q >= 0 && (decimalDigit > 0 || checkSum > 0) && len - q < stepsAfter(0))
            return len - std::max<qsizetype>(0, q - digiLen);
        const QStringView tail = q < 0 ? input : input.sliced(q + m);
        return std::min(tail.size(), qsizetype(digiLen) + cutMarker(tail, after));
    }
    return 0;
}

}  // namespace wb::scale
