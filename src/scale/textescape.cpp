/*
 * Converts single-byte text to a printable one-line form and back. escapeText doubles each
 * backslash, so unescapeText can tell a literal one from the start of an escape; characters up to
 * 0xff survive the round trip.
 */
#include "scale/textescape.h"

namespace wb::scale {

QString escapeText(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        default:
            if (c >= 0x20 && c < 0x7f) out += qc;
            else if (c <= 0xff) {
                static const char digits[] = "0123456789ABCDEF";
                out += QLatin1String("\\x");
                // The high half comes first: 0x02 becomes \x02 and 0xAB becomes \xAB.
                out += QLatin1Char(digits[c >> 4]);
                out += QLatin1Char(digits[c & 15]);
            }
            else out += qc;  // not from a port; kept as it is
        }
    }
    return out;
}

QByteArray unescapeText(const QString& line) {
    QByteArray out;
    out.reserve(line.size());
    auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar k = line[i + 1];
            if (k == u'r') { out += '\r'; ++i; continue; }
            if (k == u'n') { out += '\n'; ++i; continue; }
            if (k == u't') { out += '\t'; ++i; continue; }
            if (k == u'\\') { out += '\\'; ++i; continue; }
            // Both digits must exist and be hex, else the backslash is copied below as itself; in
            // "\x4", i + 3 lies past the end and the three characters stay.
            if (k == u'x' && i + 3 < line.size() && hex(line[i + 2]) >= 0 && hex(line[i + 3]) >= 0) {
                out += char(hex(line[i + 2]) * 16 + hex(line[i + 3]));
                i += 3;
                continue;
            }
        }
        // A character that does not fit one byte becomes a question mark and cannot be recovered.
        out += c.unicode() <= 0xff ? char(c.unicode()) : '?';
    }
    return out;
}

}  // namespace wb::scale
