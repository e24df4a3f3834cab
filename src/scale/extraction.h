#pragma once
#include <QStringView>
#include <optional>

namespace wb::scale {

// Cuts the weight text out of one read. The marker is `before` when it is not
// empty, else `after`; the search is for the first occurrence regardless of
// case. With `before` at position p (from 1) the text must be longer than
// p + digiLen, and the weight is the digiLen characters right behind the
// marker; with `after` at least digiLen characters must stand before it. The
// result is a view into `input` (as received), or nothing.
std::optional<QStringView> extractWeight(QStringView input, QStringView before, QStringView after, int digiLen);

}  // namespace wb::scale
