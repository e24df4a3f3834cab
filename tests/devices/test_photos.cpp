// The cameras' pictures of a weighing step: their hashes in the step's entry
// of the weighing record, the files in the photo folder once the save has
// committed, named by ticket and step, never written over; a plate camera's
// reading that differs from the saved car number, marked and shown.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/database.h"
#include "devices/devicehub.h"
#include "devices/devicesim.h"
#include "devices/devicestore.h"
#include "devices/photostore.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "support/indicatorsim.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/weighingsite.h"
#include "record/verify.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/firstweighing.h"
#include "review/frmfind.h"
#include "review/ticketreview.h"
#include "reports/layout.h"
#include "reports/pdftext.h"
#include "reports/ticketprint.h"
#include "shell/screencontext.h"
#include "weighing/second/completion.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

using namespace wb;
using devices::Photo;
using devices::PhotoStore;

namespace {

// The hash is worked out from the bytes given, so it always agrees with them. The name follows the
// camera number, and it is by this name that a failed picture is reported: camera 1 is "كاميرا 1".
Photo photo(qint64 camera, const QByteArray& bytes, bool trailer = false) {
    return Photo{camera, QStringLiteral("كاميرا %1").arg(camera), bytes, PhotoStore::sha256Of(bytes), trailer};
}

// Both weighing services work over one database, session and prompter, so a ticket opened by the
// first can be completed by the second. They are declared after what they are built from, as
// members are made in that order.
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
        // Questions are answered Yes from the start, so the tests on this Site need no script for
        // the saves' prompts.
        p.allowAny(Prompter::Answer::Yes);
    }
    // A full arrival of truck and trailer weighed apart, with the entered weights equal to the
    // captured ones. Only the car number, the pictures and the fixed flag differ between the
    // tests.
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
    // The newest entry by seq, so it has to be read right after the save it is meant for; a later
    // save would put another entry in its place.
    QString lastDetail() {
        return t->scalar(QStringLiteral("select detail from weighlog order by seq desc limit 1")).toString();
    }
    qint64 lastSeq() { return t->scalar(QStringLiteral("select max(seq) from weighlog")).toLongLong(); }
    // A file that cannot be opened gives an empty array, so a picture that was not written fails
    // the comparison with its bytes.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0, 0));
const QString kSaved = QStringLiteral("             تم الحفظ          ");

// Listening on port 0 lets the system pick an unused port. The server closes on return, which
// leaves the number for the plate listener to bind.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

}  // namespace

class TestPhotos : public QObject {
    Q_OBJECT
private slots:
    void stepsKeepTheirPictures();
    void aPhotoOnDiskIsNeverReplaced();
    void folderFromSettings();
    void photosPrintedOnTicket();
    void photoItemChecked_data();
    void photoItemChecked();
    // Qt Test calls cleanup() after each test and each data row. The hub is shared by the whole
    // process, and every row of plateMark has a database and a port of its own, so a hub kept from
    // one row would listen for the wrong device.
    void cleanup() { devices::DeviceHub::resetAll(); }
    void plateMark_data();
    void plateMark();
};

void TestPhotos::stepsKeepTheirPictures() {
    Site x;
    // Handed over out of order, camera 2 before camera 1. The entry must list the truck's pictures
    // by camera number and then the trailer's, so its text does not depend on which camera
    // answered first.
    const QList<Photo> arrival = {photo(2, "jpeg-b"), photo(1, "jpeg-a"), photo(1, "jpeg-c", true)};
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("55"), arrival)));
    const int id = x.first.lastTicketNumber();
    // The entry names every picture by camera and part, in a fixed order.
    QCOMPARE(x.lastDetail(), QStringLiteral("photo cam1=%1; photo cam2=%2; photo trailer cam1=%3")
                                 .arg(PhotoStore::sha256Of("jpeg-a"), PhotoStore::sha256Of("jpeg-b"),
                                      PhotoStore::sha256Of("jpeg-c")));
    const PhotoStore store(x.s);
    const QDir dir(store.folder());
    // The folder used when the settings name none: photos inside the program folder.
    QCOMPARE(store.folder(), QDir(x.t.dir()).filePath(QStringLiteral("photos")));
    // A name is the ticket, the step and the camera; a trailer's picture carries the trailer in
    // the step. Ticket 1 gives 1-first-cam1.jpg and 1-first-trailer-cam1.jpg, so camera 1 can
    // serve both parts without a clash.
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
    // Camera 1 sent nothing, and the entry simply has no hash for it.
    e.photos = {photo(2, "jpeg-d")};
    QVERIFY(x.second.save(e, true, nullptr));
    QCOMPARE(x.lastDetail(), QStringLiteral("photo cam2=%1").arg(PhotoStore::sha256Of("jpeg-d")));
    // Three pictures of the arrival and one of the departure, in the order of the ticket's
    // entries, so the departure's comes last.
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
        // present means the file is there, intact that its bytes still give the hash in the entry.
        for (const auto& p : shown) QVERIFY(p.present && p.intact);
        QCOMPARE(shown.at(2).step, QStringLiteral("first-trailer"));
        QFile changed(shown.at(0).path);
        // WriteOnly empties the file first, so the whole picture is replaced. Index 0 is changed
        // and index 1 removed, which the checks below and the order of the buttons rely on.
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write("retouched");
        changed.close();
        QVERIFY(QFile::remove(shown.at(1).path));
        // Asked again: the files are looked at anew on each call, so a change made while the
        // ticket is open is noticed.
        shown = review.photos();
        QVERIFY(shown.at(0).present && !shown.at(0).intact);
        QVERIFY(!shown.at(1).present);
        browser.showPhotos();
        // isHidden() and not isVisible(), because the browser itself is never shown here and its
        // children would count as not visible in any case.
        QVERIFY(!browser.FramePhotos->isHidden());
        const auto buttons = browser.FramePhotos->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 4);
        // A changed picture keeps its button and says so in the accessible name; a picture that is
        // gone leaves a button that cannot be pressed.
        QVERIFY(buttons.at(0)->accessibleName().contains(QStringLiteral("تغيرت")));
        QVERIFY(!buttons.at(1)->isEnabled());
    }

    // A fixed weight has no ticket: its entry's number names its pictures.
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("66"), {photo(1, "jpeg-e")}, true)));
    QCOMPARE(Site::read(dir.filePath(QStringLiteral("%1-fixed-cam1.jpg").arg(x.lastSeq()))), QByteArray("jpeg-e"));

    // No camera: the entry says nothing of pictures, as before.
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("77"), {})));
    QCOMPARE(x.lastDetail(), QString());
    // The record is whole although two picture files were altered and removed above: it holds
    // their hashes, not the files, so damage in the folder does not break it.
    QVERIFY(record::verifyRecord(x.t.db()).intact());
}

void TestPhotos::aPhotoOnDiskIsNeverReplaced() {
    Site x;
    const PhotoStore store(x.s);
    // The folder is made by hand, as nothing has been saved yet. mkpath() also succeeds when the
    // path is already there.
    QVERIFY(QDir().mkpath(store.folder()));
    // A file of that name from elsewhere (a restored database numbering again).
    QFile old(QDir(store.folder()).filePath(QStringLiteral("1-first-cam1.jpg")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("55"), {photo(1, "newer"), photo(2, "other")})));
    // Proves that the clash really happened: with any other ticket number the new picture would
    // have had a name of its own and the checks below would mean nothing.
    QCOMPARE(x.first.lastTicketNumber(), 1);
    QCOMPARE(Site::read(old.fileName()), QByteArray("older"));
    // The picture that could not be stored is reported by its camera's name. The next one is still
    // written, so one failure does not cost the step its other pictures.
    QCOMPARE(x.first.photoFailures(), QStringList{QStringLiteral("كاميرا 1")});
    QCOMPARE(Site::read(QDir(store.folder()).filePath(QStringLiteral("1-first-cam2.jpg"))), QByteArray("other"));
    // The save stands, with both hashes in its entry.
    QVERIFY(x.lastDetail().contains(PhotoStore::sha256Of("newer")));
}

void TestPhotos::folderFromSettings() {
    Site x;
    QFile ini(QDir(x.t.dir()).filePath(QStringLiteral("settings.ini")));
    // Appended, to keep what the file may already hold. The text starts with a line break so that
    // the section header stands on a line of its own even when the last line was not ended.
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[devices]\nphotos=pictures/deck\n");
    ini.close();
    // A relative folder counts from the program folder, not from the directory the program was
    // started in.
    QCOMPARE(PhotoStore(x.s).folder(), QDir(x.t.dir()).filePath(QStringLiteral("pictures/deck")));
    // Only numbers and the fixed step words make a file's name.
    QVERIFY(!PhotoStore::validStep(QStringLiteral("../first")));
    QStringList failures;
    // save() checks the step itself, as the step becomes part of a file name and "../" would lead
    // out of the folder. It returns no path and counts the picture as failed instead of dropping
    // it silently.
    QVERIFY(PhotoStore(x.s).save(3, QStringLiteral("../x"), {photo(1, "a")}, &failures).isEmpty());
    QCOMPARE(failures.size(), 1);
}

namespace {
// A camera's JPEG: a plain picture of the size asked for.
QByteArray jpeg(int w, int h, Qt::GlobalColor colour) {
    // The size serves as the picture's mark: imagesIn() reports sizes only, so pictures that must
    // be told apart are given different ones. The format is named in save() because a buffer has
    // no file suffix to take it from.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return bytes;
}

// The pictures of a PDF as pdfimages -list gives them: "WxH" each.
QStringList imagesIn(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // A failed run gives a text no size can equal. An empty list would not do, since that is the
    // right answer for a layout without pictures and the test would pass without having looked.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {QStringLiteral("<pdfimages failed>")};
    QStringList out;
    // page num type width height ...: two header lines first.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
    for (const QString& l : lines) {
        // simplified() shrinks the padding between columns to single blanks, so a row such as "1 0
        // image 64 48" splits into fixed places and gives "64x48". Rows of another type, such as
        // masks, are left out.
        const QStringList f = l.simplified().split(u' ');
        if (f.size() > 4 && f.at(2) == u"image") out << f.at(3) + u'x' + f.at(4);
    }
    return out;
}

// Three photo boxes: two for the arrival and one for the departure. The first names no camera and
// prints camera 1's picture, as the sizes found in the test show.
const char* const kPhotoLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<report page="A5" margins-mm="8">
  <source query="vweight"/>
  <form height="120">
    <field x="0" y="0" w="80" h="8" label="رقم التذكرة" value="{ID}"/>
    <image x="0" y="10" w="60" h="45" kind="photo" value="first"/>
    <image x="65" y="10" w="60" h="45" kind="photo" value="first" camera="2"/>
    <image x="0" y="60" w="60" h="45" kind="photo" value="second"/>
  </form>
</report>
)";
}  // namespace

// A layout's photo images print the ticket's pictures through the real
// engine; a picture gone from the folder prints an empty frame with a note.
void TestPhotos::photosPrintedOnTicket() {
    Site x;
    // Has to come before the layout is written, since QFile creates a file but not the folder it
    // belongs in.
    x.t.installPdfReports();
    // The printer kind begins the layout's file name: Cam leads to Camfirst.rpt, written next.
    // Changing the kind later in the test is enough to print the same ticket through another
    // layout.
    x.s.PrinterKind = QStringLiteral("Cam");
    QFile layout(QDir(x.t.dir()).filePath(QStringLiteral("layouts/Camfirst.rpt")));
    QVERIFY(layout.open(QIODevice::WriteOnly));
    layout.write(kPhotoLayout);
    layout.close();
    QVERIFY(x.first.SaveFirstWeighing(x.entry(QStringLiteral("55"), {photo(1, jpeg(64, 48, Qt::red)), photo(2, jpeg(80, 60, Qt::blue))})));
    const int id = x.first.lastTicketNumber();
    SecondWeighingEntry e;
    e.ticketId = id;
    e.carNo = QStringLiteral("55");
    e.carW2 = e.carCaptured = QStringLiteral("30000");
    e.makW2 = e.makCaptured = QStringLiteral("9000");
    e.carDate2 = e.makDate2 = QDate::currentDate();
    e.carTime2 = e.makTime2 = QTime(9, 0);
    QVERIFY(x.second.save(e, true, nullptr));  // no camera at the departure

    TicketPrint tp(x.t.db(), x.s, x.p);
    QVERIFY(tp.print(TicketCaller::TicketBrowser, id));
    QStringList images = imagesIn(tp.Crpt().lastResult().pdfFile);
    // Sorted, because the order in which the PDF lists its pictures is of no interest here. The
    // departure's box has no picture and adds none, so there are two sizes for three boxes.
    images.sort();
    QCOMPARE(images, (QStringList{QStringLiteral("64x48"), QStringLiteral("80x60")}));

    // The second camera's file is gone: the ticket still prints, saying so.
    QVERIFY(QFile::remove(QDir(PhotoStore(x.s).folder()).filePath(PhotoStore::fileName(id, QStringLiteral("first"), 2))));
    QVERIFY(tp.print(TicketCaller::TicketBrowser, id));
    const QString pdf = tp.Crpt().lastResult().pdfFile;
    // Camera 1's picture still prints, so one lost file affects its own box alone.
    QCOMPARE(imagesIn(pdf), QStringList{QStringLiteral("64x48")});
    if (const QString dir = qEnvironmentVariable("WB_SCREENSHOT_DIR"); !dir.isEmpty())
        QFile::copy(pdf, QDir(dir).filePath(QStringLiteral("ticket-photos.pdf")));
    // Form KC folds Arabic presentation forms, which a PDF's text may contain, into the plain
    // letters, so the note is compared in that form.
    QVERIFY(wb::test::pdfText(pdf).contains(QStringLiteral("الصورة غير موجودة").normalized(QString::NormalizationForm_KC)));

    // A layout without photo images never asks for the pictures.
    x.s.PrinterKind = QStringLiteral("Lzr");
    // The arrival picture of camera 1 is still in the folder, so the empty list below is due to
    // the layout and not to a lack of pictures.
    QVERIFY(tp.print(TicketCaller::TicketBrowser, id));
    QCOMPARE(imagesIn(tp.Crpt().lastResult().pdfFile), QStringList());
    WB_VERIFY_PROMPTS(x.p);
}

void TestPhotos::photoItemChecked_data() {
    // The item is the attribute text of one image element, as it would stand in a layout file.
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("ok");
    QTest::newRow("trailer's second camera") << R"(kind="photo" value="second-trailer" camera="2")" << true;
    QTest::newRow("unknown step") << R"(kind="photo" value="third")" << false;
    QTest::newRow("camera from 1") << R"(kind="photo" value="first" camera="0")" << false;
    QTest::newRow("camera on a code") << R"(kind="qr" value="{ID}" camera="1")" << false;
}

void TestPhotos::photoItemChecked() {
    QFETCH(QString, item);
    QFETCH(bool, ok);
    // The rest of the layout is the same small frame for each row, so a different outcome comes
    // from the attributes put in at %1.
    const QString xml = QStringLiteral(R"(<report><source query="vweight"/><form height="50"><image x="0" y="0" w="40" h="30" %1/></form></report>)").arg(item);
    QString error;
    const auto l = reports::Layout::parse(xml.toUtf8(), QStringLiteral("t.rpt"), &error);
    QCOMPARE(l.has_value(), ok);
    // Looked at only when the layout was accepted: a refused one leaves the optional empty, and
    // reading through it would be undefined.
    if (ok) QVERIFY(l->usesPhotos());
}

void TestPhotos::plateMark_data() {
    QTest::addColumn<bool>("pushed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mark");
    QTest::newRow("typed differs") << true << QStringLiteral("77 XYZ") << QStringLiteral("plate camera=55ABC");
    // Blanks, the dash and small letters do not count as a difference: " 55-abc " and the reading
    // 55ABC are the same plate, so nothing is marked.
    QTest::newRow("same plate written otherwise") << true << QStringLiteral(" 55-abc ") << QString();
    // Without a reading there is nothing to differ from, so the same typed number as in the first
    // row leaves no mark.
    QTest::newRow("no reading") << false << QStringLiteral("77 XYZ") << QString();
}

// The operator saves a car number other than the plate camera's reading: the
// step's entry carries the reading, and the browser warns on that ticket.
void TestPhotos::plateMark() {
    QFETCH(bool, pushed);
    QFETCH(QString, typed);
    QFETCH(QString, mark);
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    wb::test::DeviceSim sim;
    QVERIFY(sim.start());
    const quint16 platePort = freePort();
    devices::DeviceStore store(site.t.db(), site.s, site.p);
    devices::Device plate;
    plate.scale = 1;
    plate.kind = devices::Kind::Plate;
    plate.name = QStringLiteral("كاميرا اللوحات");
    plate.address = QStringLiteral("127.0.0.1:%1").arg(platePort);
    QVERIFY(store.save(1, {plate}));
    // The hub is dropped once the plate camera is stored, so that the weighing form below starts
    // with the devices just saved.
    devices::DeviceHub::resetAll();
    wb::test::Simulator scale;
    QVERIFY(scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("12500")}));
    FrmFristWeight w(site.ctx, &site.clock);
    // Set before load(), so the form's port already leads to the simulator's link when the form
    // starts up.
    w.MyComm1->setPortMapFile(wb::test::writePortMap(scale.dir, scale.link));
    w.load();
    w.show();
    // The weight arrives through the event loop some time after the form opens, so it is waited
    // for; a click before that would capture something else.
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("12500"), 5000);
    if (pushed) {
        QVERIFY(sim.send(QStringLiteral("plate 55ABC http://127.0.0.1:%1/plate").arg(platePort).toUtf8()).startsWith("ok"));
        // The reading must be in the box before the typed number replaces it. If it came later, it
        // would overwrite what the operator typed and no difference would be left to mark.
        QTRY_COMPARE_WITH_TIMEOUT(w.txtCar_No->text(), QStringLiteral("55ABC"), 5000);
    }
    w.txtCar_No->setText(typed);
    // The first picture button takes the weight from the scale into the form; Image3, below,
    // saves.
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("12500"));
    // Scripted before the click, because the message comes up while the click is still being
    // handled.
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    // The ticket just opened has the highest number among those waiting for their second weighing.
    const int id = site.t->scalar(QStringLiteral("select max(ID) from Tempweight")).toInt();
    QVERIFY(id > 0);
    QCOMPARE(site.t->scalar(QStringLiteral("select detail from weighlog where ticket=? and kind='first'"), {id}).toString(),
             mark);
    QVERIFY(record::verifyRecord(site.t.db()).intact());

    // Completed, the ticket shows in the browser with the warning or without.
    site.p.allowAny(Prompter::Answer::Yes);
    Completion second(site.t.db(), site.s, site.p, site.clock);
    SecondWeighingEntry e;
    e.ticketId = id;
    // Read back from the table rather than taken from typed, so the completion and the warning
    // checked at the end use the number as it was stored. Once completed, the ticket can be looked
    // up in the browser.
    e.carNo = site.t->scalar(QStringLiteral("select Car_No from Tempweight where ID=?"), {id}).toString();
    e.carW2 = e.carCaptured = QStringLiteral("30000");
    e.carDate2 = e.makDate2 = kNow.date();
    e.carTime2 = e.makTime2 = kNow.time();
    QVERIFY(second.save(e, true, nullptr));
    FrmFind browser(site.ctx);
    browser.load();
    QVERIFY(browser.service().search(QString::number(id)));
    browser.showPhotos();
    if (mark.isEmpty()) {
        // isHidden() tells whether the label itself was hidden, which works although the browser
        // window is never shown.
        QVERIFY(browser.LblPlateMismatch->isHidden());
    } else {
        QVERIFY(!browser.LblPlateMismatch->isHidden());
        // The warning gives both numbers. U+2068 and U+2069 isolate each plate, so that its digits
        // and Latin letters keep their own order inside the right-to-left sentence; the test
        // therefore expects them in the text.
        QCOMPARE(browser.LblPlateMismatch->text(),
                 QStringLiteral("رقم السيارة المكتوب (\u2068%1\u2069) يختلف عن قراءة الكاميرا (\u206855ABC\u2069)")
                     .arg(e.carNo));
    }
}

QTEST_MAIN(TestPhotos)
#include "test_photos.moc"
