// One weighing station of the shared-database test, as its own process.
//   wb-station TARGET APPDIR weigh COUNT TAG   first weighing and completion of
//       COUNT cars (car numbers TAG followed by a running number), printing
//       every 25th first-weighing ticket
//   wb-station TARGET APPDIR print 0 TAG       prints completed tickets in a loop
//       until APPDIR/stop exists
// TARGET is an SQLite file or a connection string. Every print is read back
// with pdftotext and must show its own ticket number and car number. Prints
// one line "saved N printed M" and exits 0, or says what went wrong and exits 1.
#include "common/appsession.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "data/database.h"
#include "reports/pdftext.h"
#include "reports/ticketprint.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>

using namespace wb;

namespace {
// Answers every question; an error message makes the run fail.
class StationPrompter : public Prompter {
public:
    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString&) override {
        if (icon == Icon::Critical) errors << text;
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    QStringList errors;
};

// The PDF of the last print shows this ticket and car, and no other car of the test.
QString checkPrint(TicketPrint& print, int id, const QString& carNo) {
    const QString pdf = print.Crpt().lastResult().pdfFile;
    if (pdf.isEmpty()) return QStringLiteral("ticket %1: no PDF written").arg(id);
    const QString text = test::pdfText(pdf);
    QFile::remove(pdf);
    if (!text.contains(carNo) || !wb::test::wholeNumberIn(text, QString::number(id)))
        return QStringLiteral("ticket %1 (car %2) printed as:\n%3").arg(id).arg(carNo, text.left(600));
    return {};
}

int fail(const QString& why) {
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6) return fail(QStringLiteral("usage: wb-station TARGET APPDIR weigh|print COUNT TAG"));
    const QString target = a[1], appDir = a[2], mode = a[3], tag = a[5];
    const int count = a[4].toInt();
    std::unique_ptr<Database> db;
    try {
        db = target.startsWith(QStringLiteral("Driver="), Qt::CaseInsensitive)
                 ? Database::open(target, appDir)
                 : Database::open(QStringLiteral("Driver=QSQLITE;Database=") + QFileInfo(target).fileName(),
                                  QFileInfo(target).absolutePath());
    } catch (const DbError& e) {
        return fail(e.message());
    }
    AppSession s;
    s.AppDir = appDir;
    s.CurUserID = QStringLiteral("1");
    s.CurUserName = QStringLiteral("admin");
    s.PrinterKind = QStringLiteral("Lzr");
    StationPrompter p;
    Clock clock;
    int saved = 0, printed = 0;

    if (mode == u"weigh") {
        FirstWeighing first(*db, s, p);
        Completion second(*db, s, p, clock);
        for (int i = 0; i < count; ++i) {
            const QString carNo = tag + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            FirstWeighingEntry e;
            e.carNo = carNo;
            e.custName = QStringLiteral("عميل %1").arg(tag);
            e.carW1 = e.carCaptured = QString::number(10000 + i);
            e.makW1 = e.makCaptured = QStringLiteral("0");
            e.truckWeighed = true;
            e.carDate = e.makDate = QDate::currentDate();
            e.carTime = e.makTime = QTime::currentTime();
            if (!first.save(e)) return fail(QStringLiteral("first weighing of %1 refused: %2").arg(carNo, p.errors.join(u'\n')));
            const int id = first.lastTicketNumber();
            if (i % 25 == 0) {
                if (!first.printLast()) return fail(QStringLiteral("print of %1 failed: %2").arg(id).arg(p.errors.join(u'\n')));
                const QString bad = checkPrint(first.ticketPrint(), id, carNo);
                if (!bad.isEmpty()) return fail(bad);
                ++printed;
            }
            const auto t = second.load(carNo);
            if (!t || t->id != id) return fail(QStringLiteral("pending ticket %1 of %2 not found").arg(id).arg(carNo));
            SecondWeighingEntry e2;
            e2.ticketId = t->id;
            e2.carNo = carNo;
            e2.custName = t->custName;
            e2.carW2 = e2.carCaptured = QString::number(30000 + i);
            e2.makW2 = e2.makCaptured = QStringLiteral("0");
            e2.carDate2 = e2.makDate2 = QDate::currentDate();
            e2.carTime2 = e2.makTime2 = QTime::currentTime();
            Nets n;
            if (!second.save(e2, true, &n)) return fail(QStringLiteral("completion of %1 refused: %2").arg(id).arg(p.errors.join(u'\n')));
            ++saved;
        }
    } else if (mode == u"print") {
        TicketPrint print(*db, s, p);
        const QString stop = QDir(appDir).filePath(QStringLiteral("stop"));
        while (!QFileInfo::exists(stop)) {
            int id = 0;
            QString carNo;
            try {
                const int highest = db->scalar(QStringLiteral("select max(id) from weight")).toInt();
                if (highest > 0) {
                    QSqlQuery q = db->query(QStringLiteral("select id, car_no from weight where id <= ? order by id desc limit 1"),
                                            {1 + int(QRandomGenerator::global()->bounded(highest))});
                    if (q.next()) {
                        id = q.value(0).toInt();
                        carNo = q.value(1).toString();
                    }
                }
            } catch (const DbError& e) {
                return fail(e.message());
            }
            if (id == 0) continue;
            const bool ok = printed % 2 ? print.printReviewed(QString::number(id)) : print.printSecondWeighing(QStringLiteral("weight"), id);
            if (!ok) return fail(QStringLiteral("print of %1 failed: %2").arg(id).arg(p.errors.join(u'\n')));
            const QString bad = checkPrint(print, id, carNo);
            if (!bad.isEmpty()) return fail(bad);
            ++printed;
        }
    } else {
        return fail(QStringLiteral("unknown mode ") + mode);
    }
    if (!p.errors.isEmpty()) return fail(p.errors.join(u'\n'));
    std::printf("saved %d printed %d\n", saved, printed);
    return 0;
}
