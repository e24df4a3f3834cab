#include "common/bidi.h"

#include <QRegularExpression>

namespace wb {

namespace {
constexpr QChar kLri(0x2066);
constexpr QChar kPdi(0x2069);
}  // namespace

QString ltrIsolate(const QString& text) { return kLri + text + kPdi; }
QString firstStrongIsolate(const QString& text) { return QChar(0x2068) + text + kPdi; }

QString isolateNumbers(const QString& text) {
    static const QRegularExpression run(QStringLiteral("[+-]?\\d(?:[\\d .,:/\\-]*\\d)?"));
    QString out;
    qsizetype last = 0;
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += ltrIsolate(m.captured());
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace wb
