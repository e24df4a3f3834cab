// Several stations on one database at once: four weigh and complete, a fifth
// prints, each its own process on its own connection.
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace wb;
using wb::test::TestDb;

class TestStations : public QObject {
    Q_OBJECT
private slots:
    void fourStationsAndAPrinter();
};

namespace {
// A program folder of one station: the layouts, and settings.ini sending its
// prints to PDF files of its own.
QString stationFolder(const TestDb& t, const QString& name) {
    const QString dir = QDir(t.dir()).filePath(name);
    QDir().mkpath(dir + QStringLiteral("/layouts"));
    const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
    for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
        QFile::copy(src.filePath(f), dir + QStringLiteral("/layouts/") + f);
    QFile ini(dir + QStringLiteral("/settings.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[provider]\nconstring=%1\n[report]\ndestination=pdf\npdfdir=out\n").arg(t.conStr()).toUtf8());
    return dir;
}
}  // namespace

void TestStations::fourStationsAndAPrinter() {
    TestDb t;
    const QString target = TestDb::onServer() ? t.conStr() : t.file();
    const QString station = QCoreApplication::applicationDirPath() + QStringLiteral("/wb-station");
    QVERIFY(QFileInfo::exists(station));
    constexpr int kStations = 4, kEach = 250;

    const QString printerDir = stationFolder(t, QStringLiteral("printer"));
    QProcess printer;
    printer.start(station, {target, printerDir, QStringLiteral("print"), QStringLiteral("0"), QStringLiteral("P")});
    QVERIFY(printer.waitForStarted());
    QList<QProcess*> weighers;
    for (int i = 0; i < kStations; ++i) {
        auto* p = new QProcess(this);
        const QString tag = QStringLiteral("7%1").arg(i + 1);  // car numbers 710000..740249
        p->start(station, {target, stationFolder(t, QStringLiteral("station") + tag), QStringLiteral("weigh"),
                           QString::number(kEach), tag});
        QVERIFY(p->waitForStarted());
        weighers << p;
    }
    for (QProcess* p : weighers) {
        QVERIFY(p->waitForFinished(15 * 60 * 1000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()).trimmed(),
                 QStringLiteral("saved %1 printed %2").arg(kEach).arg((kEach + 24) / 25));
    }
    QFile(QDir(printerDir).filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
    QVERIFY(printer.waitForFinished(120000));
    QVERIFY2(printer.exitCode() == 0, printer.readAllStandardError().constData());
    const QString printed = QString::fromUtf8(printer.readAllStandardOutput()).trimmed();
    QVERIFY2(printed.startsWith(QStringLiteral("saved 0 printed ")) && !printed.endsWith(QStringLiteral(" 0")),
             qPrintable(printed));
    qInfo("printer: %s", qPrintable(printed));

    // Tickets 1..1000, each completed ticket once, each car once, none pending.
    const int all = kStations * kEach;
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select count(distinct id) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select min(id) from weight")).toInt(), 1);
    QCOMPARE(t->scalar(QStringLiteral("select max(id) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select count(distinct car_no) from weight")).toInt(), all);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
    // Every completion wrote its own nets.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight where Car_Net = 20000")).toInt(), all);
}

QTEST_MAIN(TestStations)
#include "test_stations.moc"
