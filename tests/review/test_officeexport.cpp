// The export for the office: completed, voided and reused tickets as lines of
// the day's CSV file and as JSON files in the drop folder, off by default,
// retried after a failed write, and each ticket there exactly once after the
// program is killed at any step of writing them.
#include "common/appsession.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "data/database.h"
#include "data/schema.h"
#include "reports/officeexport.h"
#include "shell/startup.h"
#include "review/ticketreview.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/second/completion.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Given to the session in prepare() and compared with the station cell of the CSV in
// eachEventOnceAndWhole().
const QString kStation = QStringLiteral("station-1");

// Called by Site in the test process and by completeAndDie() in the killed child, so both save
// under the same folder, station and operator. The CSV cell second_user is later expected to read
// "admin".
void prepare(AppSession& s, const QString& dir) {
    s.AppDir = dir;
    s.StationName = kStation;
    s.CurUserID = QStringLiteral("1");
    s.CurUserName = QStringLiteral("admin");
    s.CurUserPerm = QStringLiteral("3");
}

// The customer name holds Arabic letters, double quotes and a comma, so an exported ticket goes
// through CSV quoting and UTF-8 as well as through plain numbers. w2 is the second weight as text;
// the first one, 12000, comes from Site::pending().
SecondWeighingEntry entryFor(int id, const QString& carNo, const QString& w2) {
    SecondWeighingEntry e;
    e.ticketId = id;
    e.carNo = carNo;
    e.custName = QStringLiteral("شركة \"النور\", فرع 2");
    e.cargo = QStringLiteral("رمل");
    e.carW2 = e.carCaptured = w2;
    e.carDate2 = e.makDate2 = QDate(2024, 5, 1);
    e.carTime2 = e.makTime2 = QTime(10, 0);
    return e;
}

// The parsed lines of a CSV file (quotes undone), heading included.
QList<QStringList> csvRows(const QString& path) {
    // A file that cannot be opened gives an empty list, so a test that checks the number of rows
    // first fails there and does not index into nothing.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    // Strips the three bytes of the UTF-8 byte order mark when they are there, so that they cannot
    // end up in the first heading cell.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList cells;
    QString cell;
    bool quoted = false;
    // Reads one character at a time with a single state, inside or outside quotes. The text "a
    // ""b"", c",5 gives the cells a "b", c and 5: the doubled quotes become single ones and the
    // comma inside the quotes does not split.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote has to be tested before a closing one. The ++i belongs to the same
            // branch and steps over the second quote, which would otherwise end the cell.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') cell += u'"', ++i;
            else if (c == u'"') quoted = false;
            else cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
        } else if (c == u'\n') {
            // Only a line feed outside quotes ends a row; one inside quotes stays in the cell. A
            // carriage return outside quotes is skipped, so LF and CRLF files read alike.
            cells << cell;
            rows << cells;
            cells.clear();
            cell.clear();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    // A last line without a line feed still becomes a row, so a torn line left in the file shows
    // up in the counts.
    if (!cell.isEmpty() || !cells.isEmpty()) rows << (cells << cell);
    return rows;
}

// A missing file, broken JSON and a document that is no object all give an empty object, on which
// the callers' checks of its values fail.
QJsonObject jsonOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(f.readAll(), &err);
    return err.error == QJsonParseError::NoError ? d.object() : QJsonObject();
}

// An operator who says yes; the killed child has nobody to answer.
class YesPrompter : public Prompter {
public:
    Answer ask(const QString&, Buttons b, Icon, const QString&) override {
        return b == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

// The child: completes one ticket and is killed at the named step of its export.
int completeAndDie(const QString& dir, const QString& conStr, int ticket, const QByteArray& point) {
    // The child opens its own connection to the database the parent made, from the folder and
    // connection string passed on the command line.
    auto db = Database::open(conStr, dir);
    AppSession s;
    prepare(s, dir);
    YesPrompter p;
    Clock clock;
    // The hook is called with the name of the step reached. SIGKILL cannot be caught, so no
    // destructor, rollback or buffered write runs afterwards. point is copied into the lambda and
    // does not depend on the caller's argument.
    OfficeExport::setStepHook([point](const char* step) {
        if (point == step) ::raise(SIGKILL);
    });
    Completion c(*db, s, p, clock);
    // The export runs inside save(), so the hook fires during this call. The car number K<ticket>
    // is the one killedWhileWriting() gave the pending row.
    c.save(entryFor(ticket, QStringLiteral("K%1").arg(ticket), QStringLiteral("30000")), true, nullptr);
    // An ordinary exit makes QProcess report NormalExit, and the parent's check for CrashExit
    // fails.
    return 3;  // not killed: the step never came
}

}  // namespace

// QtTest runs the private slots, and a slot ending in _data fills the table for the slot it is
// named after. The tests build their own database and folder, so no rows or files carry over. The
// status sink is set on the class OfficeExport and does outlive a test unless it is taken off.
class TestOfficeExport : public QObject {
    Q_OBJECT
private slots:
    void queueTableMadeAtStartUp();
    void offByDefault();
    void eachEventOnceAndWhole();
    void queueRowFailingUndoesSave();
    void failedWriteRetried_data();
    void failedWriteRetried();
    void killedWhileWriting();

private:
    // A weighing site for one test. The Completion objects made in complete() work on its members
    // by reference, so a Site must outlive them.
    struct Site {
        TestDb t;
        AppSession s;
        ScriptedPrompter p;
        Clock clock;
        QString drop;
        // The queue table is made with the export off as well, because queued() reads it in both
        // cases. The settings file and the drop folder exist only when exportOn is true.
        explicit Site(bool exportOn) {
            ensureExportQueue(t.db());
            prepare(s, t.dir());
            drop = QDir(t.dir()).filePath(QStringLiteral("drop"));
            if (exportOn) {
                // The folder is given as a relative name; the tests expect the files under the
                // site's own folder, at the path held in drop.
                t.writeSettingsIni(QStringLiteral("[export]\nfolder=drop\n"));
                QDir().mkpath(drop);
            }
        }
        // The first weight is 12000 for each ticket, which gives the nets checked later: 30000 -
        // 12000 = 18000, and 12000 - 4500 = 7500 when the second weight is the smaller one.
        void pending(int id, const QString& carNo) {
            t.addWeighing(QStringLiteral("Tempweight"), id,
                          {{QStringLiteral("Car_No"), carNo}, {QStringLiteral("Car_W1"), 12000},
                           {QStringLiteral("Car_Date1"), QDate(2024, 5, 1)}, {QStringLiteral("Car_Time1"), QStringLiteral("08:00:00")},
                           {QStringLiteral("FIRST_USER"), 1}});
        }
        // Adds the pending ticket and completes it in one go. save() also tries to write the
        // queue, so on return queued() is 0 if the files were written and above 0 if rows had to
        // wait.
        bool complete(int id, const QString& carNo, const QString& w2 = QStringLiteral("30000")) {
            pending(id, carNo);
            Completion c(t.db(), s, p, clock);
            return c.save(entryFor(id, carNo, w2), true, nullptr);
        }
        int queued() { return t->scalar(QStringLiteral("select count(*) from exportqueue")).toInt(); }
        // The name follows the current day, on which the line is written, and not the 2024-05-01
        // of the entries.
        QString csv() const { return QDir(drop).filePath(OfficeExport::csvName(QDate::currentDate())); }
        // newTicket stays 0 for completed and voided tickets; only a reuse has a second number.
        QString json(int ticket, const char* event, int newTicket = 0) const {
            return QDir(drop).filePath(OfficeExport::jsonName(ticket, QLatin1String(event), newTicket));
        }
        // The CSV lines (heading left out) of each key "event ticket new".
        QMap<QString, int> lineCounts() const {
            // Counts lines per key, so a line written twice shows as 2 where a set would hide it.
            // With no new ticket the third cell is empty, and the key ends in a blank: "completed
            // 5 ".
            QMap<QString, int> n;
            const QList<QStringList> rows = csvRows(csv());
            for (qsizetype i = 1; i < rows.size(); ++i) ++n[rows[i].mid(0, 3).join(u' ')];
            return n;
        }
    };
};

void TestOfficeExport::queueTableMadeAtStartUp() {
    TestDb t;
    t.installPdfReports();
    QVERIFY(!t->hasTable(QStringLiteral("exportqueue")));
    // The first run has to make the table and the second, in the same folder, has to accept the
    // one already there. The check before the loop shows that it does not come from TestDb.
    for (int run = 0; run < 2; ++run) {
        AppSession s;
        auto db = openFromSettings(s, t.dir());
        QVERIFY(db->hasTable(QStringLiteral("exportqueue")));
    }
}

void TestOfficeExport::offByDefault() {
    Site site(false);
    // Taken after Site has set itself up, so that only what the save adds can differ. Hidden
    // entries are listed too, which would reveal a temporary file under a dotted name.
    const QStringList before = QDir(site.t.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QVERIFY(site.complete(5, QStringLiteral("555")));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.queued(), 0);
    QStringList after = QDir(site.t.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The station key comes with the first signed entry; nothing else is new.
    after.removeAll(QStringLiteral("stationkey"));
    QCOMPARE(after, before);
    QVERIFY(OfficeExport(site.t.db(), site.s, site.p).flush().isEmpty());
}

// Two tickets give four events: 5 is completed and voided, 6 is completed and reused. Each must be
// found as one CSV line and one JSON file.
void TestOfficeExport::eachEventOnceAndWhole() {
    Site site(true);
    QVERIFY(site.complete(5, QStringLiteral("=1+2")));
    // The second weight is below the first, so the net has to come out as 12000 - 4500 = 7500 and
    // not as a negative number.
    QVERIFY(site.complete(6, QStringLiteral("666"), QStringLiteral("4500")));
    WB_VERIFY_PROMPTS(site.p);

    TicketReview review(site.t.db(), site.s, site.p);
    // The answer must be lined up before the call that asks. The reuse further down has no
    // question to answer, since car 666 has no pending ticket left, and only reports success.
    site.p.expect(QStringLiteral("هل انت متاكد؟"), Prompter::Answer::Yes);
    QVERIFY(review.search(QStringLiteral("5")));
    QVERIFY(review.voidCurrent());
    site.p.expect(QStringLiteral("تمت العملية بنجاح"));
    QVERIFY(review.search(QStringLiteral("6")));
    QVERIFY(review.reuse(ReusedWeighing::Second));
    WB_VERIFY_PROMPTS(site.p);
    // The reused weighing is the newest pending ticket, so the highest ID is its number; it is
    // part of the CSV key and of the JSON file name.
    const int reused = site.t->scalar(QStringLiteral("select max(ID) from Tempweight")).toInt();
    QVERIFY(reused > 6);
    QCOMPARE(site.queued(), 0);

    const QList<QStringList> rows = csvRows(site.csv());
    // The heading and four events.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], OfficeExport::columns());
    // The map sorts its keys, which fixes the order of the list compared below. A repeated key
    // would overwrite its row, but five rows and four different keys together prove that each
    // event came once.
    QMap<QString, QStringList> byKey;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QCOMPARE(rows[i].size(), OfficeExport::columns().size());
        byKey.insert(rows[i].mid(0, 3).join(u' '), rows[i]);
    }
    const QString reusedKey = QStringLiteral("reused 6 %1").arg(reused);
    QCOMPARE(byKey.keys(), (QStringList{QStringLiteral("completed 5 "), QStringLiteral("completed 6 "), reusedKey,
                                        QStringLiteral("voided 5 ")}));
    // Finds a cell by its heading, so the order of columns may change. An unknown key or heading
    // gives an empty text and a failed comparison, not a crash.
    const auto cell = [&](const QString& key, const char* column) {
        return byKey.value(key).value(OfficeExport::columns().indexOf(QLatin1String(column)));
    };
    // A car number a spreadsheet would take for a formula stays text, as in the report CSV.
    QCOMPARE(cell(QStringLiteral("completed 5 "), "car_no"), QStringLiteral("'=1+2"));
    QCOMPARE(cell(QStringLiteral("completed 5 "), "customer"), QStringLiteral("شركة \"النور\", فرع 2"));
    QCOMPARE(cell(QStringLiteral("completed 5 "), "net"), QStringLiteral("18000"));
    QCOMPARE(cell(QStringLiteral("completed 6 "), "net"), QStringLiteral("7500"));
    QCOMPARE(cell(QStringLiteral("completed 6 "), "station"), kStation);
    QCOMPARE(cell(QStringLiteral("completed 6 "), "second_user"), QStringLiteral("admin"));
    QCOMPARE(cell(reusedKey, "car_no"), QStringLiteral("666"));

    struct Expected {
        int ticket;
        const char* event;
        int newTicket;
        QString carNo;
        double net;
    };
    // The voided and the reused ticket are expected with the weights and customer of the completed
    // one, so a reader of those files needs no second lookup.
    for (const Expected& x : {Expected{5, "completed", 0, QStringLiteral("=1+2"), 18000},
                              Expected{6, "completed", 0, QStringLiteral("666"), 7500},
                              Expected{5, "voided", 0, QStringLiteral("=1+2"), 18000},
                              Expected{6, "reused", reused, QStringLiteral("666"), 7500}}) {
        const QJsonObject o = jsonOf(site.json(x.ticket, x.event, x.newTicket));
        QVERIFY2(!o.isEmpty(), x.event);
        QCOMPARE(o.value(QStringLiteral("event")).toString(), QLatin1String(x.event));
        QCOMPARE(o.value(QStringLiteral("ticket")).toInt(), x.ticket);
        QCOMPARE(o.value(QStringLiteral("new_ticket")).toInt(), x.newTicket);
        // JSON carries the car number as entered, =1+2, while the CSV cell has an apostrophe in
        // front.
        QCOMPARE(o.value(QStringLiteral("car_no")).toString(), x.carNo);
        QCOMPARE(o.value(QStringLiteral("net")).toDouble(), x.net);
        QCOMPARE(o.value(QStringLiteral("first_weight")).toDouble(), 12000.0);
        QCOMPARE(o.value(QStringLiteral("cargo")).toString(), QStringLiteral("رمل"));
        QCOMPARE(o.value(QStringLiteral("customer")).toString(), QStringLiteral("شركة \"النور\", فرع 2"));
    }
    // Four JSON files and one CSV file. Hidden files count as well, so a temporary file left
    // behind would make six.
    QCOMPARE(QDir(site.drop).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

void TestOfficeExport::queueRowFailingUndoesSave() {
    // The row is part of the save: one that cannot be written leaves the ticket pending, as any failed save does.
    Site site(true);
    // The trigger makes the insert into exportqueue fail in the middle of the save.
    site.t.addFailingTrigger(QStringLiteral("queue_full"), QStringLiteral("BEFORE INSERT"), QStringLiteral("exportqueue"),
                             QStringLiteral("disk full"));
    site.p.expectContaining(QStringLiteral("لم يتم حفظ الوزنة الثانية للتذكرة رقم 5، ولم يتغير شىء"));
    QVERIFY(!site.complete(5, QStringLiteral("555")));
    WB_VERIFY_PROMPTS(site.p);
    // The ticket's move from Tempweight to weight has to be undone together with the queue row:
    // nothing in weight, ticket 5 still pending.
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from weight")).toInt(), 0);
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from Tempweight where ID=5")).toInt(), 1);
    QCOMPARE(site.queued(), 0);
    QVERIFY(QDir(site.drop).isEmpty());
}

void TestOfficeExport::failedWriteRetried_data() {
    // In both cases the path cannot be written into: the export is not expected to create a
    // missing folder, nor to replace a file that bears its name.
    QTest::addColumn<bool>("fileInItsPlace");
    QTest::newRow("folder missing") << false;
    QTest::newRow("a file where the folder should be") << true;
}

void TestOfficeExport::failedWriteRetried() {
    QFETCH(bool, fileInItsPlace);
    Site site(true);
    QDir(site.drop).removeRecursively();
    if (fileInItsPlace) {
        QFile f(site.drop);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList said;
    // The sink holds a reference to the local list, so it has to be taken off before the list goes
    // out of scope.
    OfficeExport::setStatusSink([&said](const QString& text) { said << text; });
    // The weighing goes on: no message, the ticket complete, its row kept.
    QVERIFY(site.complete(5, QStringLiteral("555")));
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from weight where ID=5")).toInt(), 1);
    QCOMPARE(site.queued(), 1);
    // One failed attempt gives one status text, which says that it will be repeated at the next
    // save. It goes to the sink; the prompter sees nothing.
    QCOMPARE(said.size(), 1);
    QVERIFY(said.first().contains(QStringLiteral("سيعاد عند الحفظ التالي")));

    // Clears the way for the folder in the second case. In the first there is nothing to remove,
    // and the result is ignored.
    QFile::remove(site.drop);
    QVERIFY(QDir().mkpath(site.drop));
    // Saving ticket 6 also writes the row that was kept for ticket 5. The count of texts stays at
    // 1, so success is not announced.
    QVERIFY(site.complete(6, QStringLiteral("666")));
    OfficeExport::setStatusSink({});
    QCOMPARE(said.size(), 1);
    QCOMPARE(site.queued(), 0);
    QCOMPARE(site.lineCounts(), (QMap<QString, int>{{QStringLiteral("completed 5 "), 1}, {QStringLiteral("completed 6 "), 1}}));
    QVERIFY(QFile::exists(site.json(5, "completed")));
    QVERIFY(QFile::exists(site.json(6, "completed")));
}

void TestOfficeExport::killedWhileWriting() {
    Site site(true);
    // Each run completes a ticket and is killed as the oldest row still queued
    // reaches its step: after the commit, after the JSON file, after the CSV
    // line; no row is ever deleted, so the queue grows by one each time.
    const QList<QByteArray> points = {"start", "json", "csv"};
    // Ticket 10 dies at "start" with nothing written. The run for 11 takes row 10 first and dies
    // after its JSON file; the run for 12 takes row 10 again and dies after its CSV line. The
    // queue then holds three rows, and the last flush must not add a second line for 10.
    for (int i = 0; i < points.size(); ++i) {
        const int id = 10 + i;
        site.pending(id, QStringLiteral("K%1").arg(id));
        QProcess child;
        // The child is this same program; main() recognises the five arguments.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--complete-and-die"), site.t.dir(), site.t.conStr(), QString::number(id),
                     QString::fromLatin1(points[i])});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The ticket is in weight although the child died, so the save was committed before the
        // first step of the export.
        QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from weight where ID=?"), {id}).toInt(), 1);
        QCOMPARE(site.queued(), i + 1);
    }
    // A line torn by a crash in the middle of appending is dropped, not kept.
    {
        QFile f(site.csv());
        QVERIFY(f.open(QIODevice::Append));
        // Four cells and no line feed. Were it kept, lineCounts() would show a key "completed 99
        // ".
        f.write("completed,99,,station");
    }
    // The next run of the program writes what is left.
    QVERIFY(OfficeExport(site.t.db(), site.s, site.p).flush().isEmpty());
    QCOMPARE(site.queued(), 0);
    QCOMPARE(site.lineCounts(), (QMap<QString, int>{{QStringLiteral("completed 10 "), 1},
                                                   {QStringLiteral("completed 11 "), 1},
                                                   {QStringLiteral("completed 12 "), 1}}));
    // The file of ticket 10 was already there before the last flush, and it has to be as whole as
    // the other two.
    for (int id : {10, 11, 12}) {
        const QJsonObject o = jsonOf(site.json(id, "completed"));
        QCOMPARE(o.value(QStringLiteral("ticket")).toInt(), id);
        QCOMPARE(o.value(QStringLiteral("net")).toDouble(), 18000.0);
    }
    // Nothing half-written is left for the office's programs to find.
    QCOMPARE(QDir(site.drop).entryList(QDir::Files | QDir::Hidden).size(), 4);
    QVERIFY(csvRows(site.csv()).last().size() == OfficeExport::columns().size());
}

// Written out in place of QTEST_MAIN because the program has a second mode, the child that
// completes one ticket and is killed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program name and five arguments make 6. The check comes before qExec(), which would
    // otherwise try to read them as test options.
    if (argc == 6 && qstrcmp(argv[1], "--complete-and-die") == 0)
        return completeAndDie(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(),
                              QByteArray(argv[5]));
    TestOfficeExport tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_officeexport.moc"
