/*
 * Builds a SQLite database of invented but repeatable weighings and keeps one per ticket count in
 * the temporary folder, so that benchmarks pay for the generation once. A request for a cached
 * database generates it only if the folder has no marker file, then brings its indexes up to date
 * and hands back the folder. Rows come from a random generator with a fixed seed, so the order of
 * the draws is part of the data. Two helpers serve the benchmarks themselves: one reads the ticket
 * count from the environment, the other holds a run back until the process's own CPU use has died
 * down.
 */
#include "ticketgen.h"

#include "data/database.h"
#include "data/distinctvalues.h"
#include "data/initdb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <sys/resource.h>
#include <cstdlib>
#include <stdexcept>

namespace wb::bench {

namespace {

// The first list is the outer loop, so all names with its first word come first. That order
// matters to skewed(), which favours the front of a list.
QStringList cross(std::initializer_list<const char*> a, std::initializer_list<const char*> b) {
    QStringList out;
    for (const char* x : a)
        for (const char* y : b) out << QString::fromUtf8(x) + u' ' + QString::fromUtf8(y);
    return out;
}

QStringList list(std::initializer_list<const char*> a) {
    QStringList out;
    for (const char* x : a) out << QString::fromUtf8(x);
    return out;
}

// A few names carry most of the traffic, as at a real site.
const QString& skewed(const QStringList& l, QRandomGenerator& rng) {
    // Squaring a number in [0, 1) pulls it towards 0: u = 0.5 gives index 15 of 60, so half the
    // draws land in the first quarter. The index stays below the size, but the list must not be
    // empty.
    const double u = rng.generateDouble();
    return l[int(u * u * l.size())];
}

// The statement needs exactly one placeholder. Only the SQL passes through Latin-1; the Arabic
// names are bound as values and stay whole.
void fillList(Database& db, const char* insert, const QStringList& names) {
    QSqlQuery q(db.handle());
    q.prepare(QString::fromLatin1(insert));
    for (const QString& s : names) {
        q.bindValue(0, s);
        if (!q.exec()) throw std::runtime_error("master list insert failed");
    }
}

}  // namespace

QString createDatabaseWithTickets(const QString& dir, int n) {
    const QString file = QDir(dir).filePath(QStringLiteral("bench.db"));
    // The side files go too: a write-ahead log left from an earlier database must not lie beside a
    // new one of the same name. A file that does not exist is no error here.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
    NewDatabase spec;
    spec.path = file;
    spec.adminName = QStringLiteral("admin");
    spec.adminPassword = QStringLiteral("admin");
    const QString err = createDeliveredDatabase(spec);
    // An empty text means the database was created; anything else is the reason it was not.
    if (!err.isEmpty()) throw std::runtime_error(err.toStdString());
    auto db = Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir);

    const QStringList customers =
        cross({"شركة", "مؤسسة", "مصنع", "مكتب"},
              {"النيل للمقاولات", "الأمل للتوريدات", "الحديد والصلب", "الرمال الذهبية", "الفجر", "النور للتجارة",
               "الصفا", "المروة للنقل", "البركة", "الهدى", "السلام للأسمنت", "الوادي الجديد", "الشروق", "الإخلاص",
               "التقوى"});
    const QStringList drivers =
        cross({"محمد", "أحمد", "محمود", "علي", "حسن", "إبراهيم", "عبد الله", "مصطفى", "سعيد", "خالد", "يوسف", "عمر",
               "طارق", "سامي", "عادل", "جمال", "رمضان", "شعبان", "فتحي", "صبري"},
              {"عبد الرحمن", "السيد", "عثمان", "الشافعي", "منصور", "الجمال", "سليمان", "حسين", "البنا", "عيسى",
               "رزق", "عوض", "شحاتة", "فرج", "زكي"});
    const QStringList cargos = list({"رمل", "زلط", "حديد تسليح", "أسمنت", "قمح", "ذرة", "جبس", "طوب أحمر", "بلوك",
                                     "خشب", "سماد", "أعلاف"});
    const QStringList cities = list({"القاهرة", "الجيزة", "الإسكندرية", "طنطا", "المنصورة", "الزقازيق", "بنها",
                                     "السويس", "الإسماعيلية", "بورسعيد", "دمياط", "الفيوم", "بني سويف", "المنيا",
                                     "أسيوط", "سوهاج", "قنا", "الأقصر", "أسوان", "العاشر من رمضان"});
    const QStringList carTypes = list({"نقل ثقيل", "نقل متوسط", "قلاب", "مقطورة", "جرار زراعي"});
    // Seventeen entries: the 17 and 289 (17 * 17) in the number plates below depend on this count.
    const QStringList letters = list({"أ", "ب", "ج", "د", "ر", "س", "ص", "ط", "ع", "ف", "ق", "ل", "م", "ن", "هـ", "و", "ى"});

    // The fixed seed gives the same rows for the same n. Adding, removing or moving a draw changes
    // the rows that follow.
    QRandomGenerator rng(42);
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0));
    const qint64 span = start.secsTo(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    // Seconds between tickets, about 158 for a million over the five years. qMax avoids a division
    // by zero: n = 0 fills the name lists and writes no tickets.
    const double step = double(span) / double(qMax(n, 1));
    db->transaction([&] {
        fillList(*db, "insert into custmers (Name) values (?)", customers);
        fillList(*db, "insert into Drivers (Name) values (?)", drivers);
        fillList(*db, "insert into cargo (Cargo) values (?)", cargos);
        fillList(*db, "insert into ComboTbl (City) values (?)", cities);
        QSqlQuery q(db->handle());
        q.prepare(QStringLiteral(
            "INSERT INTO weight (ID, Cust_Name, Driver_Name, Car_Type, Cargo, City, Rmk, Car_No, Mak_No, In_Out_ext, "
            "Car_W1, Car_Date1, Car_Time1, Mak_W1, Car_W2, Car_Date2, Car_Time2, Mak_W2, Car_Net, Mak_Net, Total, "
            "FIRST_USER, SECOND_USER, del, WNow, Field1, Field2) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // Weighing times keep only the minute; the seconds of the second weighing survive in WNow.
        const QString hhmm = QStringLiteral("hh:mm AP");
        const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        for (int i = 1; i <= n; ++i) {
            // In time order with the ticket number; the visit lasts 20 to 80 minutes.
            const QDateTime t1 = start.addSecs(qint64((i - 1) * step + rng.generateDouble() * step * 0.5));
            // Ticket i arrives in the first half of its own step, so arrivals never run backwards.
            // Second weighings may overtake each other or pass midnight, which is why t2 gives its
            // own date; the last can fall in early 2026.
            const QDateTime t2 = t1.addSecs(1200 + rng.bounded(3600));
            // One of 5000 vehicles; plate, driver, type, city and trailer all follow from this
            // number, so a returning vehicle looks the same. Car 1234 takes letters 10, 4 and 4
            // and the number 2234. The number alone keeps plates distinct.
            const int car = rng.bounded(5000);
            const QString carNo = QStringLiteral("%1 %2 %3 %4")
                                      .arg(letters[car % 17], letters[(car / 17) % 17], letters[(car / 289) % 17])
                                      .arg(1000 + car);
            // Three vehicles in ten have a trailer. The others get zero for both trailer weights,
            // so their total is the vehicle's net alone.
            const bool trailer = car % 10 < 3;
            const double w1 = 9000 + rng.bounded(6000);
            // The second weight is at least 4000 above the first, so nets are positive. For
            // example 12000 and 30000, with a trailer at 7000 and 20000, give nets of 18000 and
            // 13000 and a total of 31000.
            const double w2 = w1 + 4000 + rng.bounded(26000);
            const double m1 = trailer ? 6000 + rng.bounded(3000) : 0.0;
            const double m2 = trailer ? m1 + 8000 + rng.bounded(20000) : 0.0;
            // Bound by position, so the order must match the 27 columns above. A braced list is
            // evaluated left to right, which keeps the draws inside it repeatable.
            const QVariantList v{i,
                                 skewed(customers, rng),
                                 drivers[car % drivers.size()],
                                 carTypes[car % carTypes.size()],
                                 skewed(cargos, rng),
                                 cities[(car / 7) % cities.size()],
                                 rng.bounded(20) == 0 ? QStringLiteral("حمولة زائدة") : QString(),
                                 carNo,
                                 trailer ? QStringLiteral("م %1").arg(2000 + car) : QString(),
                                 1 + rng.bounded(3),
                                 w1,
                                 t1.date().toString(Qt::ISODate),
                                 t1.time().toString(hhmm),
                                 m1,
                                 w2,
                                 t2.date().toString(Qt::ISODate),
                                 t2.time().toString(hhmm),
                                 m2,
                                 w2 - w1,
                                 m2 - m1,
                                 w2 - w1 + m2 - m1,
                                 1,
                                 1,
                                 rng.bounded(100) == 0 ? 1 : 0,
                                 t2.toString(stamp),
                                 QStringLiteral("0"),
                                 QStringLiteral("0")};
            for (int k = 0; k < v.size(); ++k) q.bindValue(k, v[k]);
            if (!q.exec()) throw std::runtime_error("insert failed");
        }
    });
    // Stores planner statistics in the file, so each copy of it carries them.
    db->execute(QStringLiteral("analyze"));
    return file;
}

QString cachedTicketDatabase(int n) {
    // Only the count tells folders apart: after a change to the generator, a finished folder keeps
    // its old rows until it is removed or the name here is changed.
    const QString dir = QDir::temp().filePath(QStringLiteral("wb-bench-v2-%1").arg(n));
    QDir().mkpath(dir);
    // The marker is written last: a generation cut short is started again.
    const QString done = QDir(dir).filePath(QStringLiteral("complete"));
    if (!QFileInfo::exists(done)) {
        createDatabaseWithTickets(dir, n);
        QFile f(done);
        // Opening for writing creates the file, and an empty one is enough.
        f.open(QIODevice::WriteOnly);
    }
    // A file cached before the lookup indexes gets them as start-up gives them.
    ensureChoiceIndexes(*Database::open(QStringLiteral("Driver=QSQLITE;Database=bench.db"), dir));
    // The connection used for the indexes was a temporary and is already closed, so the caller may
    // open or copy the file.
    return dir;
}

// Gives up silently after 2 * maxSeconds rounds of half a second. CPU time is all it sees, so a
// thread merely waiting on the disk counts as quiet.
void waitForQuietProcess(int maxSeconds) {
    const auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        // User and system time of all the process's threads, in seconds.
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    for (int i = 0; i < 2 * maxSeconds; ++i) {
        const double c0 = cpu();
        QThread::msleep(500);
        // 0.01 s of CPU in a 0.5 s sleep is the 2 % limit.
        if (cpu() - c0 < 0.01) return;
    }
}

// Zero, negative or non-numeric text counts as not set, since atoi yields nothing above 0 for it.
int benchTicketCount(int fallback) {
    const char* env = std::getenv("WB_BENCH_TICKETS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : fallback;
}

}  // namespace wb::bench
