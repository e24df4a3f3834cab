#pragma once
// A program folder the weighing screens run in: the database, settings.ini
// printing to PDF, the layouts, a session with the demo scale fields (the
// simulator's "ST,GS,+0012500kg" frames) and a clock standing where a test says.
#include "common/appsession.h"
#include "common/clock.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

namespace wb::test {

struct WeighingSite {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    FixedClock clock;
    ScreenContext ctx{t.db(), s, p};

    WeighingSite(const QString& level, const QDateTime& now) : clock(now) {
        t.installPdfReports();
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        s.ComName = QStringLiteral("شركة الاختبار");
        s.CurUserID = QStringLiteral("1");
        s.CurUserName = QStringLiteral("admin");
        s.CurUserPerm = level;
        s.ScaleUnit = QStringLiteral("kg");
        s.ScaleDigits = 7;
        s.ScalePort = 1;
        s.ScaleSettings = QStringLiteral("9600,n,8,1");
        s.ScaleBeforeText = QStringLiteral("GS,");
    }
    int count(const char* table, const QString& carNo) {
        return t->scalar(QStringLiteral("select count(*) from %1 where Car_No=?").arg(QLatin1String(table)), {carNo})
            .toInt();
    }
    QVariant column(const char* table, const QString& carNo, const char* col) {
        return t->scalar(QStringLiteral("select %1 from %2 where Car_No=?").arg(QLatin1String(col), QLatin1String(table)),
                         {carNo});
    }
};

}  // namespace wb::test
