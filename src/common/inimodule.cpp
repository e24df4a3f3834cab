/*
 * Looks up one value in an INI file, reading the file again on each call. The first matching key
 * wins, and a missing file, section or key gives an empty string, just as an empty value does.
 */
#include "common/inimodule.h"

#include <QFile>
#include <QStringDecoder>

namespace wb {

QString ReadIniString(const QString& section, const QString& key, const QString& filePath) {
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // The file is small; read it whole. UTF-8 with or without a BOM.
    QString all = QString::fromUtf8(f.readAll());
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    bool inSection = false;
    for (QStringView raw : QStringView(all).split(u'\n')) {
        QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A heading without its closing bracket still counts: "[station" names station.
            const QStringView name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        // Split at the first equals sign, so "key=a=b" gives "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
        QStringView value = line.mid(eq + 1).trimmed();
        // One matching pair of quotes is removed, after the trimming, so blanks inside quotes
        // survive. The size test keeps a lone quote character from counting as a pair.
        if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') ||
                                  (value.front() == u'\'' && value.back() == u'\'')))
            value = value.mid(1, value.size() - 2);
        return value.left(254).toString();
    }
    return QString();
}

}  // namespace wb
