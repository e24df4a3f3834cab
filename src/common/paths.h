#pragma once
#include <QString>

namespace wb {

// Folder of the running executable (settings.ini, dbpassword and layouts/ live there).
QString appDir();
QString settingsIniPath(const QString& dir = appDir());

}  // namespace wb
