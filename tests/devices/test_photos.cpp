// The cameras' pictures of a weighing step: their hashes in the step's entry
// of the weighing record, the files in the photo folder once the save has
// committed, named by ticket and step, never written over.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/database.h"
#include "devices/photostore.h"
#include "record/verify.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/firstweighing.h"
#include "review/frmfind.h"
#include "review/ticketreview.h"
#include "shell/screencontext.h"
#include "weighing/second/completion.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QToolButton>
#include <QtTest>

using namespace wb;
using devices::Photo;
using devices::PhotoStore;

namespace {

Photo photo(qint64 camera, const QByteArray& bytes, bool trailer = false) {
    return Photo{camera, QStringLiteral("كاميرا %1").arg(camera), bytes, PhotoStore::sha256Of(bytes), trailer};
}

struct Site {
    test::TestDb t;
    AppSession s;
    test::ScriptedPrompter p;
    Clock clock;
    FirstWeighing first{t.db(), s, p};
    Completion second{t.db(), s, p, clock};

    Site() {
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = QStringLiteral("3");
        s.StationName = QStringLiteral("محطة 1");
        s.ScaleDigits = 6;
        p.allowAny(Prompter::Answer::Yes);
    }
    FirstWeighingEntry entry(const QString& car, const QList<Photo>& photos, bool fixed = false) {
        FirstWeighingEntry e;
        e.carNo = car;
        e.makNo = QStringLiteral("م ") + car;
        e.carW1 = e.carCaptured = QStringLiteral("12500");
        e.makW1 = e.makCaptured = QStringLiteral("3000");
        e.truckWeighed = e.trailerWeighed = e.trailerSeparate = true;
        e.fixedWeight = fixed;
        e.carDate = e.makDate = QDate::currentDate();
        e.carTime = e.makTime = QTime(8, 0);
        e.photos = photos;
        return e;
    }
    QString lastDetail() {
        return t->scalar(QStringLiteral("select detail from weighlog order by seq desc limit 1")).toString();
    }
    qint64 lastSeq() { return t->scalar(QStringLiteral("select max(seq) from weighlog")).toLongLong(); }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

class TestPhotos : public QObject {
    Q_OBJECT
private slots:
    void stepsKeepTheirPictures();
    void aPhotoOnDiskIsNeverReplaced();
    void folderFromSettings();
};

void TestPhotos::stepsKeepTheirPictures() {
    Site x;
    const QList<Photo> arrival = {photo(2, "jpeg-b"), photo(1, "jpeg-a"), photo(1, "jpeg-c", true)};
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("55"), arrival)));
    const int id = x.first.lastTicketNumber();
    // The entry names every picture by camera and part, in a fixed order.
    QCOMPARE(x.lastDetail(), QStringLiteral("photo cam1=%1; photo cam2=%2; photo trailer cam1=%3")
                                 .arg(PhotoStore::sha256Of("jpeg-a"), PhotoStore::sha256Of("jpeg-b"),
                                      PhotoStore::sha256Of("jpeg-c")));
    const PhotoStore store(x.s);
    const QDir dir(store.folder());
    QCOMPARE(store.folder(), QDir(x.t.dir()).filePath(QStringLiteral("photos")));
    QCOMPARE(Site::read(dir.filePath(QStringLiteral("%1-first-cam1.jpg").arg(id))), QByteArray("jpeg-a"));
    QCOMPARE(Site::read(dir.filePath(QStringLiteral("%1-first-cam2.jpg").arg(id))), QByteArray("jpeg-b"));
    QCOMPARE(Site::read(dir.filePath(QStringLiteral("%1-first-trailer-cam1.jpg").arg(id))), QByteArray("jpeg-c"));
    QVERIFY(x.first.photoFailures().isEmpty());

    // The departure: its own step; a camera that sent nothing is simply absent.
    SecondWeighingEntry e;
    e.ticketId = id;
    e.carNo = QStringLiteral("55");
    e.carW2 = e.carCaptured = QStringLiteral("30000");
    e.makW2 = e.makCaptured = QStringLiteral("9000");
    e.carDate2 = e.makDate2 = QDate::currentDate();
    e.carTime2 = e.makTime2 = QTime(9, 0);
    e.photos = {photo(2, "jpeg-d")};
    QVERIFY(x.second.save(e, true, nullptr));
    QCOMPARE(x.lastDetail(), QStringLiteral("photo cam2=%1").arg(PhotoStore::sha256Of("jpeg-d")));
    const auto all = store.ofTicket(x.t.db(), id);
    QCOMPARE(all.size(), 4);
    QCOMPARE(QFileInfo(all.last().path).fileName(), QStringLiteral("%1-second-cam2.jpg").arg(id));

    // The browser finds them through the ticket's entries, and says which
    // picture is gone or changed since its hash was signed.
    {
        ScreenContext ctx{x.t.db(), x.s, x.p};
        FrmFind browser(ctx);
        browser.load();
        TicketReview& review = browser.service();
        QVERIFY(review.search(QString::number(id)));
        auto shown = review.photos();
        QCOMPARE(shown.size(), 4);
        for (const auto& p : shown) QVERIFY(p.present && p.intact);
        QCOMPARE(shown.at(2).step, QStringLiteral("first-trailer"));
        QFile changed(shown.at(0).path);
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write("retouched");
        changed.close();
        QVERIFY(QFile::remove(shown.at(1).path));
        shown = review.photos();
        QVERIFY(shown.at(0).present && !shown.at(0).intact);
        QVERIFY(!shown.at(1).present);
        browser.showPhotos();
        QVERIFY(!browser.FramePhotos->isHidden());
        const auto buttons = browser.FramePhotos->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 4);
        QVERIFY(buttons.at(0)->accessibleName().contains(QStringLiteral("تغيرت")));
        QVERIFY(!buttons.at(1)->isEnabled());
    }

    // A fixed weight has no ticket: its entry's number names its pictures.
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("66"), {photo(1, "jpeg-e")}, true)));
    QCOMPARE(Site::read(dir.filePath(QStringLiteral("%1-fixed-cam1.jpg").arg(x.lastSeq()))), QByteArray("jpeg-e"));

    // No camera: the entry says nothing of pictures, as before.
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("77"), {})));
    QCOMPARE(x.lastDetail(), QString());
    QVERIFY(record::verifyRecord(x.t.db()).intact());
}

void TestPhotos::aPhotoOnDiskIsNeverReplaced() {
    Site x;
    const PhotoStore store(x.s);
    QVERIFY(QDir().mkpath(store.folder()));
    // A file of that name from elsewhere (a restored database numbering again).
    QFile old(QDir(store.folder()).filePath(QStringLiteral("1-first-cam1.jpg")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("55"), {photo(1, "newer"), photo(2, "other")})));
    QCOMPARE(x.first.lastTicketNumber(), 1);
    QCOMPARE(Site::read(old.fileName()), QByteArray("older"));
    QCOMPARE(x.first.photoFailures(), QStringList{QStringLiteral("كاميرا 1")});
    QCOMPARE(Site::read(QDir(store.folder()).filePath(QStringLiteral("1-first-cam2.jpg"))), QByteArray("other"));
    // The save stands, with both hashes in its entry.
    QVERIFY(x.lastDetail().contains(PhotoStore::sha256Of("newer")));
}

void TestPhotos::folderFromSettings() {
    Site x;
    QFile ini(QDir(x.t.dir()).filePath(QStringLiteral("settings.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[devices]\nphotos=pictures/deck\n");
    ini.close();
    QCOMPARE(PhotoStore(x.s).folder(), QDir(x.t.dir()).filePath(QStringLiteral("pictures/deck")));
    // Only numbers and the fixed step words make a file's name.
    QVERIFY(!PhotoStore::validStep(QStringLiteral("../first")));
    QStringList failures;
    QVERIFY(PhotoStore(x.s).save(3, QStringLiteral("../x"), {photo(1, "a")}, &failures).isEmpty());
    QCOMPARE(failures.size(), 1);
}

QTEST_MAIN(TestPhotos)
#include "test_photos.moc"
