/*
 * Converts device kinds and option maps to the text they are stored as and back; one table serves
 * both directions for the kinds.
 */
#include "devices/deviceconfig.h"

#include <QStringList>

namespace wb::devices {

namespace {
struct Named {
    Kind kind;
    const char* name;
};
constexpr Named kKinds[] = {{Kind::Camera, "camera"}, {Kind::Plate, "plate"}, {Kind::Modbus, "modbus"}, {Kind::Display, "display"}};
}  // namespace

QString kindName(Kind k) {
    for (const Named& n : kKinds)
        if (n.kind == k) return QString::fromLatin1(n.name);
    return QString();
}

// Ignores case and outer spaces, so " Camera " gives Kind::Camera; an unknown name leaves *k
// untouched.
bool kindFromName(const QString& s, Kind* k) {
    for (const Named& n : kKinds)
        if (s.trimmed().compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *k = n.kind;
            return true;
        }
    return false;
}

QString encodeOptions(const QMap<QString, QString>& options) {
    QStringList parts;
    for (auto it = options.begin(); it != options.end(); ++it) parts << it.key().trimmed() + u'=' + it.value().trimmed();
    return parts.join(u';');
}

QMap<QString, QString> decodeOptions(const QString& text) {
    QMap<QString, QString> out;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        // A part with no '=' or nothing before it is dropped: "a=1;b;=2" gives just a=1.
        if (eq <= 0) continue;
        out.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    return out;
}

}  // namespace wb::devices
