// One account of a site driving the program's own services without a
// display: the package check runs it as several accounts against the
// installed program folder. Not installed.
//   weighbridge-site-check setup APPDIR DBFILE ADMIN PASSWORD DEVICE
//       the first-run set-up of APPDIR with a new SQLite database
//   weighbridge-site-check weigh APPDIR ADMIN PASSWORD CAR WEIGHT
//       the start (settings.ini, dbpassword, the database), the login and a
//       first weighing of CAR
// Exits 0 when done; otherwise prints what the operator would be shown and exits 1.
#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "data/database.h"
#include "shell/accounts.h"
#include "shell/firstrun.h"
#include "shell/startup.h"
#include "weighing/first/firstweighing.h"

#include <QApplication>
#include <QDate>
#include <QTime>
#include <cstdio>
#include <sodium.h>

using namespace wb;

namespace {
// Every message the services would show is collected; questions are answered yes.
class CollectingPrompter : public Prompter {
public:
    Answer ask(const QString& text, Buttons buttons, Icon, const QString&) override {
        said << text;
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    QStringList said;
};

int refuse(const QString& why) {
    std::fprintf(stdout, "%s\n", why.toUtf8().constData());
    return 1;
}

int weigh(const QStringList& a) {
    const QString appDir = a[0];
    if (FirstRunSetup::needed(appDir)) return refuse(QStringLiteral("the set-up dialog would be shown"));
    AppSession s;
    CollectingPrompter p;
    std::unique_ptr<Database> db;
    try {
        db = openFromSettings(s, appDir);
    } catch (const StartupError& e) {
        return refuse(e.message());
    }
    Accounts accounts(*db, s, p);
    if (!accounts.login(a[1], a[2])) return refuse(QStringLiteral("login refused: ") + p.said.join(u'\n'));
    FirstWeighing first(*db, s, p);
    FirstWeighingEntry e;
    e.carNo = a[3];
    e.custName = QStringLiteral("عميل");
    e.carW1 = e.carCaptured = a[4];
    e.makW1 = e.makCaptured = QStringLiteral("0");
    e.truckWeighed = true;
    e.carDate = e.makDate = QDate::currentDate();
    e.carTime = e.makTime = QTime::currentTime();
    try {
        if (!first.save(e)) return refuse(QStringLiteral("first weighing refused: ") + p.said.join(u'\n'));
    } catch (const Failure& f) {
        return refuse(f.message());
    }
    std::fprintf(stdout, "ticket %d saved by %s\n", first.lastTicketNumber(), s.CurUserName.toUtf8().constData());
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (sodium_init() < 0) return refuse(QStringLiteral("libsodium cannot start"));
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    args = args.mid(1);
    if (mode == u"setup" && args.size() == 5) {
        FirstRunAnswers a;
        a.database = FirstRunAnswers::Database::NewFile;
        a.file = args[1];
        a.adminName = args[2];
        a.adminPassword = a.adminPassword2 = args[3];
        a.device = args[4];
        const QString why = FirstRunSetup(args[0]).finish(a);
        return why.isEmpty() ? 0 : refuse(why);
    }
    if (mode == u"weigh" && args.size() == 5) return weigh(args);
    std::fprintf(stderr,
                 "usage: weighbridge-site-check setup APPDIR DBFILE ADMIN PASSWORD DEVICE\n"
                 "       weighbridge-site-check weigh APPDIR ADMIN PASSWORD CAR WEIGHT\n");
    return 2;
}
