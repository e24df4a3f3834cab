#pragma once
#include <QString>

namespace wb {

// Reads one value of an INI file the way the platform's profile-string
// reader does: section and key match regardless of case, the value is
// trimmed and loses one pair of surrounding quotes, at most 254 characters
// are returned, and a missing file, section or key gives "".
QString ReadIniString(const QString& section, const QString& key, const QString& filePath);

}  // namespace wb
