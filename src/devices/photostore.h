#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace wb {
class Database;
struct AppSession;
}

namespace wb::devices {

// One camera's picture of one weighing step.
struct Photo {
    qint64 camera = 0;  // the device's id
    QString cameraName;
    QByteArray bytes;
    QString sha256;  // hex, of bytes
    bool trailer = false;  // taken at the trailer's capture
};

// The photo folder (settings.ini [devices] photos=, relative to the program
// folder; "photos" beside it by default) and the files in it, named only by
// numbers and a fixed step word, never by what a camera or operator typed:
// "<ticket>-<step>-cam<id>.jpg", the step's word followed by "-trailer" for the
// trailer's capture. A fixed weight has no ticket: its entry's number stands in.
class PhotoStore {
public:
    explicit PhotoStore(const AppSession& session);

    QString folder() const { return folder_; }
    static bool validStep(const QString& step);  // "first", "second", "fixed" (each with or without "-trailer")
    static QString fileName(qint64 ticket, const QString& step, qint64 camera);

    // Writes each photo of the step (never over an existing file); a photo that
    // cannot be written is named in *failures. Returns the paths written.
    QStringList save(qint64 ticket, const QString& step, const QList<Photo>& photos, QStringList* failures) const;

    // What a step's entry of the weighing record says of its photos:
    // "photo cam<id>=<sha256>" ("photo trailer cam<id>=..." for the trailer's)
    // joined by "; ", the truck's first, each in camera order ("" for none).
    static QString recordDetail(QList<Photo> photos);

    // A step's whole entry detail: its photos' part, then "plate camera=<plate>"
    // when a plate camera read a number for the vehicle and the operator saved
    // another (samePlate false).
    static QString stepDetail(const QList<Photo>& photos, const QString& carNo, const QString& cameraPlate);
    // Plate numbers as a reader and an operator may write the same one:
    // case, spaces and dashes aside.
    static bool samePlate(const QString& a, const QString& b);

    // The plate camera's readings that differed from the typed car number at
    // a ticket's steps, as its entries of the weighing record say them.
    struct PlateMark {
        QString step;  // "first", "second"
        QString cameraPlate;
    };
    static QList<PlateMark> plateMarksOf(Database& db, qint64 ticket);

    // A ticket's pictures as its entries of the weighing record name them
    // (first weighing, then completion), each with its file and whether the
    // file is there and still has the hash the entry signed.
    struct Stored {
        QString path;
        QString step;  // "first", "second" (with "-trailer" for the trailer's)
        qint64 camera = 0;
        QString sha256;
        bool present = false;
        bool intact = false;
    };
    QList<Stored> ofTicket(Database& db, qint64 ticket) const;
    static QString sha256Of(const QByteArray& bytes);

private:
    QString folder_;
};

}  // namespace wb::devices
