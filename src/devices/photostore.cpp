/*
 * Keeps the pictures of weighing steps as files and ties them to the weighing record by their
 * hash. save writes the files, while recordDetail and stepDetail build the text of the step's
 * record entry; writing that entry is left to the caller. In the other direction stepsOf reads a
 * ticket's entries and splits them at "; ", and ofTicket and plateMarksOf pick out their own kind
 * of part. Writer and reader must agree on that separator, on the wording of the parts and on
 * fileName, or stored pictures are no longer found.
 */
#include "devices/photostore.h"

#include "common/appsession.h"
#include "common/inimodule.h"
#include "common/paths.h"
#include "common/sharedfiles.h"

#include "data/database.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <algorithm>

namespace wb::devices {

namespace {
// These words become part of file names, so renaming one cuts existing files off from their
// entries.
const QStringList& steps() {
    static const QStringList s = {QStringLiteral("first"), QStringLiteral("first-trailer"), QStringLiteral("second"),
                                  QStringLiteral("second-trailer"), QStringLiteral("fixed"), QStringLiteral("fixed-trailer"),
                                  QStringLiteral("pass")};  // a pass over the deck without a capture: its flag's number
    return s;
}
}  // namespace

// An absolute path in the setting is taken as it is and a relative one is resolved against the
// program folder: "../pics" under /opt/app gives /opt/pics. The folder is not created here but by
// the first save that needs it.
PhotoStore::PhotoStore(const AppSession& session) {
    const QString ini = settingsIniPath(session.AppDir);
    QString f = ReadIniString(QStringLiteral("devices"), QStringLiteral("photos"), ini).trimmed();
    if (f.isEmpty()) f = QStringLiteral("photos");
    folder_ = QDir::cleanPath(QDir(session.AppDir).absoluteFilePath(f));
}

bool PhotoStore::validStep(const QString& step) { return steps().contains(step); }

QString PhotoStore::fileName(qint64 ticket, const QString& step, qint64 camera) {
    return QStringLiteral("%1-%2-cam%3.jpg").arg(ticket).arg(step).arg(camera);
}

QString PhotoStore::sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// failures must point to a list, as it is written to without a check. The result can be shorter
// than photos, so the two do not match by index. One photo's failure does not stop the others; a
// bad step, a negative ticket or a folder that cannot be made fails them all.
QStringList PhotoStore::save(qint64 ticket, const QString& step, const QList<Photo>& photos, QStringList* failures) const {
    QStringList written;
    if (photos.isEmpty()) return written;
    // A step that already ends in "-trailer" is refused because the suffix is added below for each
    // trailer photo; "first-trailer" would become "first-trailer-trailer".
    if (!validStep(step) || step.endsWith(QLatin1String("-trailer")) || ticket < 0) {
        for (const Photo& p : photos) *failures << p.cameraName;
        return written;
    }
    if (!QDir(folder_).exists() && !makeFolder(folder_)) {
        for (const Photo& p : photos) *failures << p.cameraName;
        return written;
    }
    for (const Photo& p : photos) {
        const QString path =
            QDir(folder_).filePath(fileName(ticket, p.trailer ? step + QStringLiteral("-trailer") : step, p.camera));
        // A new file only: a photo already on disk for this step is evidence too.
        if (!createNewFile(path, FileUse::Data)) {
            *failures << p.cameraName;
            continue;
        }
        QFile f(path);
        // QFile buffers its writes, so a full disk may show up only at flush. A file cut short is
        // closed and then removed, as it would otherwise block a later save under the same name.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(p.bytes) != p.bytes.size() || !f.flush()) {
            f.close();
            QFile::remove(path);
            *failures << p.cameraName;
            continue;
        }
        f.close();
        written << path;
    }
    return written;
}

namespace {
// Shared by stepDetail, which writes it, and plateMarksOf, which looks for it.
const QString kPlatePart = QStringLiteral("plate camera=");

// A ticket's steps as its entries of the weighing record say them: the step
// ("first", "second") and each part of its detail, first weighing first.
QList<std::pair<QString, QStringList>> stepsOf(Database& db, qint64 ticket) {
    // Kind 'done' is reported as "second", the word used in file names. An entry with an empty
    // detail still yields its step, with no parts.
    QList<std::pair<QString, QStringList>> out;
    QSqlQuery q = db.query(
        QStringLiteral("select kind, detail from weighlog where ticket=? and kind in ('first', 'done') order by seq"), {ticket});
    while (q.next())
        out.push_back({q.value(0).toString() == u"first" ? QStringLiteral("first") : QStringLiteral("second"),
                       q.value(1).toString().split(QStringLiteral("; "), Qt::SkipEmptyParts)});
    return out;
}
}  // namespace

QList<PhotoStore::Stored> PhotoStore::ofTicket(Database& db, qint64 ticket) const {
    QList<Stored> out;
    // Matches what recordDetail writes; the hash must be 64 lower-case hex digits, as sha256Of
    // gives them. Other parts, such as a plate reading, are passed over. For ticket 120, "photo
    // trailer cam7=..." in the 'first' entry gives step "first-trailer" and file
    // 120-first-trailer-cam7.jpg.
    static const QRegularExpression part(QStringLiteral("^photo (trailer )?cam(\\d+)=([0-9a-f]{64})$"));
    for (const auto& [step, parts] : stepsOf(db, ticket)) {
        for (const QString& p : parts) {
            const auto m = part.match(p.trimmed());
            if (!m.hasMatch()) continue;
            Stored s;
            s.step = m.capturedLength(1) ? step + QStringLiteral("-trailer") : step;
            s.camera = m.captured(2).toLongLong();
            s.sha256 = m.captured(3);
            s.path = QDir(folder_).filePath(fileName(ticket, s.step, s.camera));
            QFile f(s.path);
            // A file that exists but cannot be opened also counts as not present, and is then
            // never intact.
            s.present = f.open(QIODevice::ReadOnly);
            s.intact = s.present && sha256Of(f.readAll()) == s.sha256;
            out << s;
        }
    }
    return out;
}

QString PhotoStore::recordDetail(QList<Photo> photos) {
    // Works on its own copy, so the caller's order is kept. Trailer camera 3, camera 5 and camera
    // 2 come out as 2, 5, trailer 3.
    std::sort(photos.begin(), photos.end(), [](const Photo& a, const Photo& b) {
        return a.trailer != b.trailer ? !a.trailer : a.camera < b.camera;
    });
    QStringList parts;
    // The hash is taken from the photo and not computed here, so sha256 must be filled in
    // beforehand.
    for (const Photo& p : photos)
        parts << QStringLiteral("photo %1cam%2=%3").arg(p.trailer ? QStringLiteral("trailer ") : QString()).arg(p.camera).arg(p.sha256);
    return parts.join(QStringLiteral("; "));
}

// Drops white space, the hyphen and the dashes U+2010 to U+2015 before comparing, so "12-345 b"
// equals "12345B". Two empty texts are equal as well.
bool PhotoStore::samePlate(const QString& a, const QString& b) {
    static const QRegularExpression noise(QStringLiteral("[\\s\\-\u2010-\u2015]"));
    return QString(a).remove(noise).compare(QString(b).remove(noise), Qt::CaseInsensitive) == 0;
}

QString PhotoStore::stepDetail(const QList<Photo>& photos, const QString& carNo, const QString& cameraPlate) {
    QString detail = recordDetail(photos);
    // The reading goes in as a part of its own: nothing in it may end the part.
    QString plate;
    // A semicolon or unprintable character becomes a space, so "AB;12" is recorded as "AB 12" and
    // stepsOf still finds it as one part. Runs of spaces are then collapsed and the text is cut to
    // 40 characters.
    for (const QChar c : cameraPlate)
        plate += c.isPrint() && c != u';' ? c : QChar(u' ');
    plate = plate.simplified().left(40);
    if (plate.isEmpty() || samePlate(plate, carNo)) return detail;
    return detail.isEmpty() ? kPlatePart + plate : detail + QStringLiteral("; ") + kPlatePart + plate;
}

// Returns the text after the prefix, one mark per matching part, with the step it was read at. A
// ticket whose readings agreed with the car number has none.
QList<PhotoStore::PlateMark> PhotoStore::plateMarksOf(Database& db, qint64 ticket) {
    QList<PlateMark> out;
    for (const auto& [step, parts] : stepsOf(db, ticket))
        for (const QString& p : parts)
            if (p.startsWith(kPlatePart)) out << PlateMark{step, p.mid(kPlatePart.size())};
    return out;
}

}  // namespace wb::devices
