#include "common/bidi.h"


namespace wb {

namespace {
constexpr QChar kLri(0x2066);
constexpr QChar kPdi(0x2069);
}  // namespace

QString ltrIsolate(const QString& text) { return kLri + text + kPdi; }
QString firstStrongIsolate(const QString& text) { return QChar(0x2068) + text + kPdi; }

bool isDirectionMark(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200e || u == 0x200f || u == 0x061c || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool inRun(QChar c) {
    return isDigit(c) || c == u' ' || c == u'.' || c == u',' || c == u':' || c == u'/' || c == u'-';
}
}  // namespace

QString isolateNumbers(const QString& text) {
    // Scanned by hand, not by a regular expression: reports call this for
    // every cell of every row.
    // A run is [+-]?digit([digits .,:/-]*digit)?
    QString out;
    qsizetype last = 0, i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype start = i;
        if ((text[i] == u'+' || text[i] == u'-') && i + 1 < n && isDigit(text[i + 1])) ++i;
        if (!isDigit(text[i])) {
            i = start + 1;
            continue;
        }
        qsizetype end = i + 1;  // one past the run's last digit
        for (qsizetype j = i + 1; j < n && inRun(text[j]); ++j)
            if (isDigit(text[j])) end = j + 1;
        if (out.isNull()) out.reserve(n + 8);
        out += QStringView(text).mid(last, start - last);
        out += ltrIsolate(text.mid(start, end - start));
        last = i = end;
    }
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace wb
