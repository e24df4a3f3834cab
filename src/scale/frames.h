#pragma once
// Frames as an indicator sends them, made from a weight and a stability mark:
// indicator-sim plays an indicator with them and the remote display repeats
// the live weight in them. Plain C++ without Qt, like the table.
#include "scale/indicatortable.h"

#include <cmath>
#include <string>

namespace wb::scale::table {

// Where a shape's stability mark stands: its first two characters after
// blanks, as the reading cycle looks for it (frameMark); npos when the shape
// has no mark ("ST" in the template: the weight is stable).
inline size_t markPosition(const std::string& tmpl) {
    const size_t at = tmpl.find_first_not_of(' ');
    return at != std::string::npos && tmpl.compare(at, 2, "ST") == 0 ? at : std::string::npos;
}

// The frame of a shape for weight n (counted in the frame's last place, as in
// renderFrame). A shape with a mark says "ST" while the weight is stable and
// "US" while it is not; a shape without one is the same either way.
inline std::string markedFrame(const std::string& tmpl, long n, bool stable) {
    std::string out = renderFrame(tmpl, n);
    const size_t at = markPosition(tmpl);
    if (!stable && !out.empty() && at != std::string::npos) out.replace(at, 2, "US");
    return out;
}

// A weight in the shape's last place (126.35 is 12635 in a frame with two decimals).
inline long frameUnits(const std::string& tmpl, double weight) {
    return std::lround(weight * std::pow(10.0, framePlaces(tmpl)));
}

}  // namespace wb::scale::table
