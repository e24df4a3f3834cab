#include "common/csv.h"

#include <QRegularExpression>

namespace wb {

QByteArray csvLine(const QStringList& cells) {
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    QStringList out;
    for (QString c : cells) {
        if (!c.isEmpty() && QStringLiteral("=+-@").contains(c.front()) && !plainNumber.match(c).hasMatch())
            c.prepend(u'\'');
        if (c.contains(u',') || c.contains(u'"') || c.contains(u'\n') || c.contains(u'\r'))
            c = u'"' + c.replace(u'"', QStringLiteral("\"\"")) + u'"';
        out << c;
    }
    return out.join(u',').toUtf8() + "\r\n";
}

}  // namespace wb
