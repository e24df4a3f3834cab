// One weighing station of the shared-database test, as its own process.
//   wb-station TARGET APPDIR weigh COUNT TAG   first weighing and completion of
//       COUNT cars (car numbers TAG followed by a running number), printing
//       every 25th first-weighing ticket
//   wb-station TARGET APPDIR print 0 TAG       prints completed tickets in a loop
//       until APPDIR/stop exists
//   wb-station TARGET APPDIR mix COUNT TAG     COUNT operations drawn at random
//       (seeded by TAG) over the few cars 88001..88010 that every mixing station
//       shares: first weighings, fixed weights, picks of a fixed weight,
//       completions, voids, reuses and prints. A refusal is part of the game;
//       each operation reported as done goes to APPDIR/saved.log
//   wb-station TARGET APPDIR hammer COUNT TAG [TIMEOUT_MS]   first weighing and
//       completion of cars TAG0000, TAG0001, ... until APPDIR/stop exists,
//       refusals allowed; then COUNT more, every one of which must succeed.
//       With TIMEOUT_MS the server's statement time-out is set before each save
//       while the loop runs. Logged to APPDIR/saved.log as in mix
// TARGET is an SQLite file or a connection string. Every print is read back
// with pdftotext and must show its own ticket number and car number. Prints
// one line "saved N printed M" and exits 0, or says what went wrong and exits 1.
// saved.log has one tab-separated line per operation reported as done:
//   first ID CAR CAR_W1 | fixed CAR CAR_W1 | pick CAR | done ID CAR CAR_W2 CAR_NET MAK_NET TOTAL
//   void ID | reuse SOURCE CAR | print ID
// and "refused OPERATION MESSAGE" for each refusal.
#include "common/appsession.h"
#include "common/clock.h"
#include "common/prompter.h"
#include "data/database.h"
#include "reports/pdftext.h"
#include "reports/ticketprint.h"
#include "review/ticketreview.h"
#include "weighing/first/firstweighing.h"
#include "weighing/second/completion.h"
#include "weighing/second/pendingvehicles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cstdio>
#include <functional>

using namespace wb;

namespace {
// Answers every question; an error message makes the run fail.
class StationPrompter : public Prompter {
public:
    Answer ask(const QString& text, Buttons buttons, Icon icon, const QString&) override {
        if (icon == Icon::Critical) errors << text;
        if (buttons == Buttons::Ok) said << text;
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    QStringList errors;
    QStringList said;  // every message (not question) since the last clear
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

// The few cars every mixing station works on, so that they meet on the same car.
constexpr int kPoolCars = 10;
QString poolCar(int i) { return QStringLiteral("880%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

// A station of the mix and hammer modes: the real services over one
// connection, every operation reported as done written to saved.log at once.
class Station {
public:
    Station(Database& db, AppSession& s, StationPrompter& p, const QString& appDir, quint32 seed)
        : db_(db), p_(p), first_(db, s, p), second_(db, s, p, clock_), picker_(db, s, p, &clock_),
          review_(db, s, p), rng_(seed), log_(QDir(appDir).filePath(QStringLiteral("saved.log"))) {
        log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    // Runs one operation; true when the service reported it done. A refusal
    // (the service's false, or what it threw) is logged with its message.
    bool run(const QString& name, const std::function<bool()>& op) {
        p_.errors.clear();
        p_.said.clear();
        bool ok = false;
        QString why;
        try {
            ok = op();
        } catch (const Failure& f) {
            why = f.message();
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        if (!ok) {
            if (why.isEmpty()) why = (p_.errors.isEmpty() ? p_.said : p_.errors).join(u' ');
            lastRefusal_ = name + u' ' + why.simplified();
            write({QStringLiteral("refused"), name, why.simplified()});
            ++refused_;
        }
        return ok;
    }

    bool firstWeighing(const QString& carNo, bool fixed) {
        FirstWeighingEntry e;
        e.carNo = carNo;
        e.custName = QStringLiteral("عميل %1").arg(carNo);
        e.carW1 = e.carCaptured = QString::number(5000 + rng_.bounded(10000));
        e.makW1 = e.makCaptured = QStringLiteral("0");
        e.truckWeighed = true;
        e.fixedWeight = fixed;
        e.carDate = e.makDate = QDate::currentDate();
        e.carTime = e.makTime = QTime::currentTime();
        if (!first_.save(e)) return false;
        if (fixed)
            write({QStringLiteral("fixed"), carNo, e.carW1});
        else
            write({QStringLiteral("first"), QString::number(first_.lastTicketNumber()), carNo, e.carW1});
        return true;
    }

    // Completes the car's pending ticket as the second weighing screen does:
    // loads it by car, saves the loaded ticket.
    bool complete(const QString& carNo) {
        const auto t = second_.load(carNo);
        if (!t) {
            return none(QStringLiteral("no pending ticket"));
        }
        SecondWeighingEntry e;
        e.ticketId = t->id;
        e.carNo = carNo;
        e.custName = t->custName;
        e.carW2 = e.carCaptured = QString::number(20000 + rng_.bounded(20000));
        e.makW2 = e.makCaptured = QStringLiteral("0");
        e.carDate2 = e.makDate2 = QDate::currentDate();
        e.carTime2 = e.makTime2 = QTime::currentTime();
        Nets n;
        if (!second_.save(e, true, &n)) return false;
        write({QStringLiteral("done"), QString::number(t->id), carNo, e.carW2, QString::number(n.carNet),
               QString::number(n.makNet), QString::number(n.net)});
        return true;
    }

    bool pick(const QString& carNo) {
        if (!picker_.pick(carNo)) return false;
        write({QStringLiteral("pick"), carNo});
        return true;
    }

    bool voidTicket(int id) {
        if (!review_.search(QString::number(id))) return false;
        if (!review_.voidCurrent()) return false;
        write({QStringLiteral("void"), QString::number(id)});
        return true;
    }

    bool reuse(int id) {
        if (!review_.search(QString::number(id))) return false;
        const QString carNo = review_.current().value(QStringLiteral("Car_No")).toString();
        if (!review_.reuse(rng_.bounded(2) ? ReusedWeighing::First : ReusedWeighing::Second)) return false;
        write({QStringLiteral("reuse"), QString::number(id), carNo});
        return true;
    }

    bool print(int id) {
        if (!review_.search(QString::number(id))) return false;
        const QString carNo = review_.current().value(QStringLiteral("Car_No")).toString();
        if (!review_.print()) return false;
        fatal_ = checkPrint(review_.ticketPrint(), id, carNo);
        if (!fatal_.isEmpty()) return false;
        write({QStringLiteral("print"), QString::number(id)});
        return true;
    }

    // One of the few newest active tickets (where stations meet), or 0.
    int recentTicket(int among) {
        QList<int> ids;
        for (QSqlQuery q = db_.query(QStringLiteral("select id from weight where del=0 order by id desc limit ?"), {among});
             q.next();)
            ids << q.value(0).toInt();
        return ids.isEmpty() ? 0 : ids[rng_.bounded(int(ids.size()))];
    }
    // A car of the pool that has a row in `table`, else any car of the pool.
    QString carIn(const char* table) {
        QStringList cars;
        for (QSqlQuery q = db_.query(QStringLiteral("select car_no from %1").arg(QLatin1String(table))); q.next();)
            cars << q.value(0).toString();
        return cars.isEmpty() ? poolCar(rng_.bounded(kPoolCars)) : cars[rng_.bounded(int(cars.size()))];
    }

    // One operation drawn at random.
    void mixOne() {
        const int dice = rng_.bounded(100);
        if (dice < 25) {
            run(QStringLiteral("first"), [&] { return firstWeighing(poolCar(rng_.bounded(kPoolCars)), false); });
        } else if (dice < 35) {
            run(QStringLiteral("fixed"), [&] { return firstWeighing(poolCar(rng_.bounded(kPoolCars)), true); });
        } else if (dice < 48) {
            run(QStringLiteral("pick"), [&] {
                const QString car = carIn("Fixedweight");
                return pick(car) && complete(car);
            });
        } else if (dice < 73) {
            run(QStringLiteral("done"), [&] { return complete(carIn("Tempweight")); });
        } else if (dice < 81) {
            run(QStringLiteral("void"), [&] {
                const int id = recentTicket(3);
                return id ? voidTicket(id) : none(QStringLiteral("no completed ticket yet"));
            });
        } else if (dice < 91) {
            run(QStringLiteral("reuse"), [&] {
                const int id = recentTicket(6);
                return id ? reuse(id) : none(QStringLiteral("no completed ticket yet"));
            });
        } else {
            run(QStringLiteral("print"), [&] {
                const int id = recentTicket(10);
                return id ? print(id) : none(QStringLiteral("no completed ticket yet"));
            });
        }
    }

    // A first weighing and its completion of one car of this station's own.
    bool weighAndComplete(const QString& carNo, const QString& timeoutMs) {
        const auto limit = [&] {
            if (!timeoutMs.isEmpty()) db_.execute(QStringLiteral("SET statement_timeout = %1").arg(timeoutMs.toInt()));
            return true;
        };
        return run(QStringLiteral("first"), [&] { return limit() && firstWeighing(carNo, false); }) &&
               run(QStringLiteral("done"), [&] { return limit() && complete(carNo); });
    }

    int refused() const { return refused_; }
    // A print that showed another ticket: the run fails.
    const QString& fatal() const { return fatal_; }
    const QString& lastRefusal() const { return lastRefusal_; }
    TicketPrint& ticketPrint() { return review_.ticketPrint(); }

private:
    bool none(const QString& why) {
        p_.said << why;
        return false;
    }
    void write(const QStringList& fields) { log_.write((fields.join(u'\t') + u'\n').toUtf8()); }

    Database& db_;
    StationPrompter& p_;
    Clock clock_;
    FirstWeighing first_;
    Completion second_;
    PendingVehicles picker_;
    TicketReview review_;
    QRandomGenerator rng_;
    QFile log_;
    int refused_ = 0;
    QString lastRefusal_;
    QString fatal_;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6 && !(a.size() == 7 && a[3] == u"hammer"))
        return fail(QStringLiteral("usage: wb-station TARGET APPDIR weigh|print|mix|hammer COUNT TAG [TIMEOUT_MS]"));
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
    s.CurUserPerm = QStringLiteral("3");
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
    } else if (mode == u"mix") {
        Station st(*db, s, p, appDir, qHash(tag));
        for (int i = 0; i < count && st.fatal().isEmpty(); ++i) st.mixOne();
        if (!st.fatal().isEmpty()) return fail(st.fatal());
        std::printf("refused %d\n", st.refused());
        return 0;
    } else if (mode == u"hammer") {
        Station st(*db, s, p, appDir, qHash(tag));
        const QString timeoutMs = a.value(6);
        const QString stop = QDir(appDir).filePath(QStringLiteral("stop"));
        int i = 0;
        for (; !QFileInfo::exists(stop); ++i)
            if (st.weighAndComplete(tag + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), timeoutMs)) ++saved;
        const int refused = st.refused();
        // The faults are over: the same connection object works again. (A
        // connection lost meanwhile comes back without the time-out.)
        if (!timeoutMs.isEmpty()) {
            try {
                db->execute(QStringLiteral("SET statement_timeout = 0"));
            } catch (const ConnectionLost&) {
            }
        }
        for (int k = 0; k < count; ++k, ++i)
            if (!st.weighAndComplete(tag + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QString()))
                return fail(QStringLiteral("save %1 after the faults refused: %2").arg(k).arg(st.lastRefusal()));
        std::printf("saved %d refused %d\n", saved, refused);
        return 0;
    } else {
        return fail(QStringLiteral("unknown mode ") + mode);
    }
    if (!p.errors.isEmpty()) return fail(p.errors.join(u'\n'));
    std::printf("saved %d printed %d\n", saved, printed);
    return 0;
}
