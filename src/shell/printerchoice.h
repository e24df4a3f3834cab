#pragma once
#include <QString>

namespace wb {

// The printer choice in the per-user settings store: application title,
// group "a", key "a", "Lzr" (laser, the default) or "Mtx" (dot matrix).
QString readPrinterChoice();
void storePrinterChoice(const QString& kind);

}  // namespace wb
