#pragma once
#include <QString>

namespace wb {

// Numbers, dates, ticket and car numbers must read left to right inside
// right-to-left text: each run of digits (with the blanks, points, dashes,
// slashes and colons between them) is wrapped in a left-to-right isolate.
QString isolateNumbers(const QString& text);
// The whole text as one left-to-right isolate.
QString ltrIsolate(const QString& text);

}  // namespace wb
