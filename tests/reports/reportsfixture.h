#pragma once
// A program folder for the report screens: the test database with tickets of
// one day, settings.ini sending reports to PDF, and the delivered layouts.
#include "common/appsession.h"
#include "common/clock.h"
#include "data/database.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace wb::test {

struct ReportsFolder {
    TestDb t;
    AppSession s;
    ScriptedPrompter prompter;
    // The day the tests stand on, in the afternoon.
    FixedClock clock{QDateTime(QDate(2024, 5, 10), QTime(14, 0))};

    ReportsFolder() {
        t.writeSettingsIni(QStringLiteral("[report]\ndestination=pdf\npdfdir=out\n"));
        const QDir src(QStringLiteral(WB_SOURCE_DIR "/layouts"));
        QDir(t.dir()).mkpath(QStringLiteral("layouts"));
        for (const QString& f : src.entryList({QStringLiteral("*.rpt")}, QDir::Files))
            QFile::copy(src.filePath(f), QDir(t.dir()).filePath(QStringLiteral("layouts/") + f));
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        s.DbPassword = QStringLiteral("S3cret-pw");
        s.ComName = QStringLiteral("شركة الاختبار");
        s.CurUserPerm = QStringLiteral("3");
    }

    static QDateTime at(int dayOffset, int h, int m, int sec) {
        return QDateTime(QDate(2024, 5, 10).addDays(dayOffset), QTime(h, m, sec));
    }

    // Tickets of 10-05-2024. WNow is bound as a QDateTime through
    // Database::execute, exactly as the completion writes it.
    void addDay() {
        struct Row {
            int id;
            const char* car;
            const char* cust;
            const char* cargo;
            int dir;
            QDateTime wnow;
            int del;
        };
        const Row rows[] = {
            {1, "123 أ", "شركة النيل", "رمل", 1, at(0, 0, 0, 0), 0},              // exactly the from-bound
            {2, "123 أ", "O'Neil", "حديد", 2, at(0, 12, 0, 0), 0},
            {3, "77'ب", "", "رمل", 3, at(0, 23, 59, 0), 0},                       // the last minute
            {4, "123 أ", "شركة النيل", "رمل", 1, at(0, 23, 59, 30), 0},            // after the to-bound
            {5, "123 أ", "مصنع 'الحديد'", "زلط 'مغسول'", 2, at(0, 10, 0, 0), 1},   // voided
            {6, "123 أ", "شركة النيل", "رمل", 1, at(-1, 23, 59, 59), 0},           // the day before
            {7, "900", "عميل ملغى", "قمح", 1, at(0, 9, 0, 0), 1},                 // voided
        };
        for (const Row& r : rows)
            t.addWeighing(QStringLiteral("weight"), r.id,
                          {{"Car_No", QString::fromUtf8(r.car)}, {"Cust_Name", QString::fromUtf8(r.cust)},
                           {"Cargo", QString::fromUtf8(r.cargo)}, {"In_Out_ext", r.dir}, {"Car_W1", 10000 + r.id},
                           {"Car_W2", 30000 + r.id}, {"Total", 20000}, {"del", r.del}, {"WNow", r.wnow}});
    }

    QVector<int> ids(const QString& view = QStringLiteral("vweight")) {
        QVector<int> out;
        QSqlQuery q = t->query(QStringLiteral("select id from %1 order by id").arg(view));
        while (q.next()) out << q.value(0).toInt();
        return out;
    }
    int pdfCount() {
        return int(QDir(QDir(t.dir()).filePath(QStringLiteral("out"))).entryList(QDir::Files).size());
    }
};

}  // namespace wb::test
