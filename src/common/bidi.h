#pragma once
#include <QString>

namespace wb {

// Numbers, dates, ticket and car numbers must read left to right inside
// right-to-left text: each run of digits (with the blanks, points, dashes,
// slashes and colons between them) is wrapped in a left-to-right isolate.
QString isolateNumbers(const QString& text);
// The whole text as one left-to-right isolate.
QString ltrIsolate(const QString& text);
// The whole text as one first-strong isolate: it keeps its own direction and
// does not reorder the text around it (an inserted value in a report line).
QString firstStrongIsolate(const QString& text);
// The invisible marks that change the direction of the text after them:
// LRM, RLM, ALM, the embeddings and overrides, the isolates.
bool isDirectionMark(QChar c);

}  // namespace wb
