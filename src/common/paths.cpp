/*
 * Builds the settings.ini path for a folder and finds the program's own.
 */
#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace wb {

QString appDir() {
    // applicationDirPath() needs a live application object, hence the fallback below.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString settingsIniPath(const QString& dir) { return QDir(dir).filePath(QStringLiteral("settings.ini")); }

}  // namespace wb
