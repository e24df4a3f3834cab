#include "reports/csvexport.h"

#include "reports/renderer.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

namespace wb::reports {

namespace {
QString field(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r')) return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}
QByteArray line(const QStringList& cells) {
    QStringList out;
    for (const QString& c : cells) out << field(c);
    return out.join(u',').toUtf8() + "\r\n";
}
}  // namespace

QByteArray csvBytes(const RenderedReport& report) {
    QByteArray out("\xEF\xBB\xBF");
    out += line(report.csvHeader());
    for (int i = 0; i < report.csvRowCount(); ++i) out += line(report.csvRow(i));
    return out;
}

QString writeCsv(const RenderedReport& report, const QString& path) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csvBytes(report)) < 0 || !f.commit())
        return QStringLiteral("تعذر كتابة الملف:\n%1").arg(QDir::toNativeSeparators(path));
    return {};
}

}  // namespace wb::reports
