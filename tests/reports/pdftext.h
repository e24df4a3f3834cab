#pragma once
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// The texts of the QR codes printed on a PDF's pages, as a reader gets them:
// the pages made into pictures (pdftoppm, dpi dots per inch), each code's
// bytes read with zbarimg --raw (no character set conversion; -Sbinary would
// also drop the line break between codes) and taken as UTF-8. No code: an
// empty list; a tool that fails: one entry saying so.
inline QStringList qrCodesIn(const QString& pdf, int dpi = 300) {
    QTemporaryDir dir;
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                                              QDir(dir.path()).filePath(QStringLiteral("page"))});
    if (!raster.waitForFinished(60000) || raster.exitCode() != 0) return {QStringLiteral("<pdftoppm failed>")};
    QStringList pages;
    for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        pages << QDir(dir.path()).filePath(f);
    QProcess scan;
    scan.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus")} + pages);
    // 4: the pictures hold no code.
    if (!scan.waitForFinished(60000) || (scan.exitCode() != 0 && scan.exitCode() != 4))
        return {QStringLiteral("<zbarimg failed: %1>").arg(QString::fromUtf8(scan.readAllStandardError()))};
    QStringList codes = QString::fromUtf8(scan.readAllStandardOutput()).split(u'\n');
    if (!codes.isEmpty() && codes.back().isEmpty()) codes.removeLast();
    return codes;
}

}  // namespace wb::test
