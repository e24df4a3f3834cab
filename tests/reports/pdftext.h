#pragma once
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace wb::test {

// The text of a PDF as pdftotext reads it, NFKC-normalised (Arabic comes
// back as presentation forms) and without bidi control characters.
inline QString pdfText(const QString& path, const QStringList& extraArgs = {}) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), QStringList(extraArgs) << path << QStringLiteral("-"));
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
    QString s = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (char16_t c : {u'\u2066', u'\u2067', u'\u2068', u'\u2069', u'\u200e', u'\u200f', u'\u202a', u'\u202b',
                       u'\u202c', u'\u202d', u'\u202e'})
        s.remove(QChar(c));
    return s;
}

// Whether every word of `words` is on the page: pdftotext reorders the
// pieces of a line that mixes Arabic with numbers and punctuation.
inline bool hasWords(const QString& text, const QString& words) {
    for (const QString& w : words.split(u' ', Qt::SkipEmptyParts))
        if (w != u":" && !text.contains(w)) return false;
    return true;
}

// Whether the number stands on the page on its own, not as a piece of a
// longer number, date or time ("1" is not found in "12,500" or "2026/12/17").
inline bool wholeNumberIn(const QString& text, const QString& number) {
    const QRegularExpression re(QStringLiteral("(?<![\\d,.:/-])%1(?![\\d,.:/-])").arg(QRegularExpression::escape(number)));
    return re.match(text).hasMatch();
}

}  // namespace wb::test
