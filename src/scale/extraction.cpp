#include "scale/extraction.h"

namespace wb::scale {

std::optional<QStringView> extractWeight(QStringView input, QStringView before, QStringView after, int digiLen) {
    if (digiLen < 0) return std::nullopt;  // no digit count to cut
    const qsizetype len = input.size();
    if (!before.isEmpty()) {
        const qsizetype p = input.indexOf(before, 0, Qt::CaseInsensitive) + 1;
        // The length test counts from the marker's first character.
        if (p > 0 && len - p > digiLen) return input.mid(p - 1 + before.size(), digiLen);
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
