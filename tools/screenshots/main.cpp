// weighbridge-screenshots OUTDIR: PNGs of the windows and dialogs as an
// operator sees them, on a demo database with a live simulated scale
// (offscreen or Xvfb).
#include "common/appsession.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "data/database.h"
#include "data/initdb.h"
#include "scale/mycomm.h"
#include "admin/frmmasterlist.h"
#include "admin/frmscalesetting.h"
#include "admin/frmsetting.h"
#include "admin/frmusers.h"
#include "admin/masterlist.h"
#include "common/clock.h"
#include "reports/forms/frmreports.h"
#include "review/frmfind.h"
#include "shell/accounts.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmselectcar.h"
#include "weighing/second/frmsocandweight.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Prompts are answered OK and printed, so a screenshot run never blocks.
class LogPrompter : public wb::Prompter {
public:
    Answer ask(const QString& text, Buttons buttons, Icon, const QString&) override {
        std::fprintf(stderr, "prompt: %s\n", text.toUtf8().constData());
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* w, const QString& dir, const char* name) {
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    wb::applyApplicationLook(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: weighbridge-screenshots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QString bin = QCoreApplication::applicationDirPath();

    QTemporaryDir tmp;
    wb::NewDatabase spec;
    spec.path = tmp.filePath(QStringLiteral("weighbridge.db"));
    spec.adminName = QStringLiteral("admin");
    spec.adminPassword = QStringLiteral("demo");
    spec.companyName = QStringLiteral("شركة الموازين الحديثة");
    spec.companyName2 = QStringLiteral("قسم الموازين");
    QFile seed(QStringLiteral(WB_SOURCE_DIR "/tools/demo/seed.sql"));
    if (seed.open(QIODevice::ReadOnly)) spec.seedScript = QString::fromUtf8(seed.readAll());
    if (const QString err = wb::createDeliveredDatabase(spec); !err.isEmpty()) {
        std::fprintf(stderr, "%s\n", err.toUtf8().constData());
        return 1;
    }

    QProcess sim;
    const QString link = tmp.filePath(QStringLiteral("scale"));
    sim.start(bin + QStringLiteral("/indicator-sim"),
              {QStringLiteral("--link"), link, QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"),
               QStringLiteral("24680")});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) return 1;
    QFile ini(tmp.filePath(QStringLiteral("settings.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[ports]\n1=%1\n").arg(link).toUtf8());
    ini.close();

    LogPrompter prompter;
    wb::AppSession session;
    auto db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=weighbridge.db"), tmp.path());
    wb::Accounts accounts(*db, session, prompter);
    accounts.loadRunSettings();
    accounts.login(QStringLiteral("admin"), QStringLiteral("demo"));
    session.CreditLine = QStringLiteral("دار الموازين للبرمجيات 0100 000 0000");
    const wb::ScreenContext ctx{*db, session, prompter};

    wb::FrmMain main(*db, session, prompter);
    main.load();
    main.resize(1366, 768);
    main.show();
    auto* first = static_cast<wb::FrmFristWeight*>(main.openChild(QStringLiteral("FrmFristWeight"), [&] {
        auto* w = new wb::FrmFristWeight(ctx);
        w->MyComm1->setPortMapFile(ini.fileName());
        w->load();
        return w;
    }));
    settle(1500);
    first->CmbCust_Name->setEditText(QStringLiteral("شركة النيل للمقاولات"));
    first->CmbDriver_Name->setEditText(QStringLiteral("محمود سعيد"));
    first->txtCar_No->setText(QStringLiteral("أ ب ج 1234"));
    first->txtRmk->setText(QStringLiteral("حمولة رمل 24 طن"));
    settle(300);
    bool ok = save(&main, out, "first-weighing.png");
    // A capture uncovers the truck's date and time.
    emit first->Image1->clicked();
    settle(300);
    ok = save(&main, out, "first-weighing-captured.png") && ok;

    // Saved; the vehicle comes back heavier on the second weighing screen.
    first->txtCar_No->setText(QStringLiteral("أ ب ج 1234"));
    emit first->Image1->clicked();
    emit first->Image3->clicked();
    wb::FrmSelectCar picker(ctx, &main);
    picker.load();
    picker.CmbCar_No->setCurrentIndex(0);
    picker.show();
    settle(200);
    ok = save(&picker, out, "select-car.png") && ok;
    picker.Command1->click();
    auto* second = static_cast<wb::FrmSocandWeight*>(main.openChild(QStringLiteral("FrmSocandWeight"), [&] {
        auto* w = new wb::FrmSocandWeight(ctx);
        w->MyComm1->setPortMapFile(ini.fileName());
        w->load();
        w->SelectCar(picker.chosenCar());
        return w;
    }));
    sim.write("weight 61240\n");
    settle(1500);
    emit second->Image1->clicked();
    settle(300);
    ok = save(&main, out, "second-weighing.png") && ok;
    // Both screens read the one scale line at once.
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == first || sub->widget() == second) sub->showNormal();
    main.mdiArea()->tileSubWindows();
    settle(800);
    ok = save(&main, out, "both-weighing-screens.png") && ok;
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == second) sub->showMaximized();
    emit second->Image3->clicked();
    settle(300);
    ok = save(&main, out, "second-weighing-saved.png") && ok;

    // The other child windows, each over the demo data just weighed.
    wb::Clock clock;
    main.openChild(QStringLiteral("FrmFind"), [&] {
        auto* w = new wb::FrmFind(ctx);
        w->load();
        return w;
    });
    settle(300);
    ok = save(&main, out, "ticket-browser-live.png") && ok;
    main.openChild(QStringLiteral("FrmReports"), [&] { return new wb::FrmReports(*db, session, prompter, clock); });
    settle(300);
    ok = save(&main, out, "reports-screen-live.png") && ok;

    // Dialogs, shown without their modal loop.
    auto shoot = [&](QWidget* d, const char* name) {
        d->show();
        settle(200);
        ok = save(d, out, name) && ok;
        d->close();
    };
    {
        wb::FrmLogin d(accounts);
        d.load();
        shoot(&d, "dialog-login.png");
    }
    {
        wb::FrmScaleSetting d(ctx, &main);
        d.load();
        shoot(&d, "dialog-scale-settings.png");
    }
    {
        wb::FrmUsers d(ctx, &main);
        d.load();
        shoot(&d, "dialog-users.png");
    }
    {
        wb::FrmSetting d(ctx, &main);
        d.load();
        shoot(&d, "dialog-company-names.png");
    }
    for (const wb::MasterList& list : wb::MasterList::all()) {
        wb::FrmMasterList d(list, ctx, &main);
        d.load();
        shoot(&d, QStringLiteral("dialog-%1.png").arg(QString::fromLatin1(list.dialog)).toLatin1().constData());
    }

    sim.write("quit\n");
    sim.waitForFinished(3000);
    return ok ? 0 : 1;
}
