#pragma once
#include <QStringView>
#include <optional>

namespace wb::scale {

// Cuts the weight text out of one read. The marker is `before` when it is not
// empty, else `after`; the search is for the first occurrence regardless of
// case. With `before` at position p (from 1) the text must be longer than
// p + digiLen and all digiLen characters right behind the marker must have
// come: they are the weight; with `after` at least digiLen characters must
// stand before it. A frame cut short gives nothing. The result is a view into
// `input` (as received), or nothing.
std::optional<QStringView> extractWeight(QStringView input, QStringView before, QStringView after, int digiLen);

}  // namespace wb::scale

namespace wb::scale {

// Steps after the cut for indicators that need more than a marker and a digit
// count; each is off at 0. Positions count from the first character after the
// weight text (1 = right after it).
// decimalDigit k: the character there is a digit d, and the weight has d
// decimal places (the value is divided by 10^d).
// checkSum k: the two characters from there are the hexadecimal (either case)
// exclusive-or of every character from regionStart (the marker's first
// character, index into input) up to just before them.
// Returns the decimal places (0 without that step), or nothing when the frame
// is cut short or fails a step: no weight is taken from it.
std::optional<int> frameDecimals(QStringView input, QStringView weight, qsizetype regionStart, int decimalDigit,
                                 int checkSum);

}  // namespace wb::scale

namespace wb::scale {

// The characters at the end of `input` that begin a frame the next read may
// complete, for joining a frame cut between two reads. The settings are those
// of extractWeight and frameDecimals.
// With `before`: the frame at the last marker when too few characters stand
// behind it for the weight and the steps (one long enough but failing a step
// is finished), else a marker itself cut at the end; either with the frame's
// head before the marker (from the last CR, LF, STX or ETX, where the frame's
// mark stands) when that is no longer than the marker and the weight.
// With `after`: the characters after the last marker, at most digiLen plus a
// marker cut at the end; or the weight and marker of the last frame when the
// steps' characters have not all come.
// Never more than twice a frame's marker, weight and steps, so a stream
// without frames cannot grow it. Returns how many characters to keep (0: none).
qsizetype unfinishedFrame(QStringView input, QStringView before, QStringView after, int digiLen, int decimalDigit,
                          int checkSum);

}  // namespace wb::scale
