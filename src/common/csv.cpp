/*
 * Builds one CSV line, marking risky cells as text before quoting them.
 */
#include "common/csv.h"

#include "common/bidi.h"

#include <QRegularExpression>

namespace wb {

namespace {
bool keptAsText(const QString& c) {
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (c.isEmpty()) return false;
    const QChar first = c.front();
    // "-5" and "+12.50" stay numbers; "-5+2" is marked as text.
    if (QStringLiteral("=+-@").contains(first)) return !plainNumber.match(c).hasMatch();
    return first == u' ' || first == u'\t' || first == u'\r' || first == u'|' || isDirectionMark(first);
}
}  // namespace

QByteArray csvLine(const QStringList& cells) {
    QStringList out;
    for (QString c : cells) {
        // Done before the quoting, so the apostrophe lands inside the quotes: =A1,B1 becomes
        // "'=A1,B1".
        if (keptAsText(c)) c.prepend(u'\'');
        if (c.contains(u',') || c.contains(u'"') || c.contains(u'\n') || c.contains(u'\r'))
            c = u'"' + c.replace(u'"', QStringLiteral("\"\"")) + u'"';
        out << c;
    }
    return out.join(u',').toUtf8() + "\r\n";
}

}  // namespace wb
