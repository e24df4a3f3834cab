// weighbridge-screenshots OUTDIR: PNGs of the windows and dialogs as an
// operator sees them, on a demo database with a live simulated scale
// (offscreen or Xvfb).
#include "common/appsession.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "common/weighinglimits.h"
#include "data/database.h"
#include "data/initdb.h"
#include "data/numbering.h"
#include "scale/mycomm.h"
#include "admin/frmauditlog.h"
#include "admin/frmverifyrecord.h"
#include "record/weighlog.h"
#include "admin/frmmasterlist.h"
#include "data/auditlog.h"
#include "devices/devicestore.h"
#include "devices/frmdevices.h"
#include "admin/frmscales.h"
#include "admin/frmscalesetting.h"
#include "admin/frmsetting.h"
#include "admin/frmusers.h"
#include "admin/masterlist.h"
#include "common/clock.h"
#include "supervision/frmreview.h"
#include "supervision/frmreviewrules.h"
#include "supervision/flags.h"
#include "supervision/frmdashboard.h"
#include "reports/forms/frmreports.h"
#include "reports/forms/frmrperiod.h"
#include "reports/output.h"
#include "reports/periodreports.h"
#include "devices/devicehub.h"
#include "reports/preview.h"
#include "reports/reportengine.h"
#include "reports/reportsmenu.h"
#include "reports/ticketprint.h"
#include "review/frmfind.h"
#include "shell/accounts.h"
#include "shell/frmidentity.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmfirstrun.h"
#include "shell/frmsplash.h"
#include "shell/picturebutton.h"
#include "shell/screencontext.h"
#include "shell/sitebackup.h"
#include "weighing/first/firstweighing.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmselectcar.h"
#include "weighing/second/completion.h"
#include "weighing/second/frmsocandweight.h"
#include "weighing/second/pendingvehicles.h"
#include "weighing/shared/weighingdata.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSqlQuery>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// Prompts are answered OK and printed, so a screenshot run never blocks.
class LogPrompter : public wb::Prompter {
public:
    // A yes/no question gets Yes and the rest get Ok, so a confirmation raised by a screen lets
    // its action go ahead. The text goes to stderr, apart from the "wrote" and "FAILED" lines on
    // stdout.
    Answer ask(const QString& text, Buttons buttons, Icon, const QString&) override {
        std::fprintf(stderr, "prompt: %s\n", text.toUtf8().constData());
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

// Runs the event loop for at least ms milliseconds instead of sleeping, because timers, repaints
// and the data arriving from the simulators are handled on this thread. Each pass is capped at
// about 20 ms so the elapsed time is looked at often.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Renders the widget itself through grab(), so windows lying over it on the desktop do not appear.
// The result is false when the file could not be written, and callers fold it into the exit code.
bool save(QWidget* w, const QString& dir, const char* name) {
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
    return ok;
}

// The window with its open menu drawn where it pops up.
bool saveWithPopup(QWidget* w, QWidget* popup, const QString& dir, const char* name) {
    // A popup menu is a top-level window of its own, so grabbing the main window does not include
    // it and it has to be painted on afterwards.
    QPixmap shot = w->grab();
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter p(&shot);
        // The popup's pos() is in screen coordinates, and mapFromGlobal turns it into an offset
        // inside the grabbed window.
        p.drawPixmap(w->mapFromGlobal(popup->pos()), popup->grab());
    }
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
    return ok;
}

// A day of completed tickets before the screens open, so the browser and
// the period reports have something to show; three of them voided.
void addDemoDay(wb::Database& db) {
    // The arrays are indexed with the ticket number modulo their length. A changed array length
    // needs the matching modulus in the value list below, or names drop out or the index runs past
    // the end.
    static const char* const customers[] = {"شركة النيل للمقاولات", "مؤسسة الأمل للتجارة", "مصنع الدلتا للحديد",
                                            "شركة الصعيد للأسمنت"};
    static const char* const drivers[] = {"محمد عبد الله", "أحمد السيد", "محمود حسن"};
    static const char* const cargos[] = {"رمل", "زلط", "حديد تسليح", "أسمنت", "قمح"};
    static const char* const cities[] = {"القاهرة", "الإسكندرية", "أسيوط", "السويس"};
    static const char* const cars[] = {"أ ب ج 1234", "س ص ع 587", "م ن هـ 9021", "ر ق 4410", "ط ل 77", "ك و ي 3306"};
    const QDate today = QDate::currentDate();
    const QLocale locale;
    // All ninety tickets go in as one transaction through a single prepared statement. A failed
    // insert throws out of the lambda, so the loop does not carry on past a missing ticket.
    db.transaction([&] {
        QSqlQuery q(db.handle());
        q.prepare(QStringLiteral(
            "INSERT INTO weight (ID, Cust_Name, Driver_Name, Car_Type, Cargo, City, Rmk, Car_No, Mak_No, In_Out_ext, "
            "Car_W1, Car_Date1, Car_Time1, Mak_W1, Car_W2, Car_Date2, Car_Time2, Mak_W2, Car_Net, Mak_Net, Total, "
            "FIRST_USER, SECOND_USER, del, WNow) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // Ticket numbers 1 to 90 are written directly, not drawn from the numbering. Later steps
        // count on them: the dashboard copies rows with ID up to 90, and ticket 12 is the one
        // shown with a decided flag.
        for (int i = 1; i <= 90; ++i) {
            // One truck arrives every 480 seconds from 06:00: ticket 1 at 06:08, ticket 90 at
            // 18:00.
            const QDateTime t1(today, QTime(6, 0).addSecs(i * 480));
            // The truck returns after 15 to just under 45 minutes. Ticket 1 takes 900 + 137 = 1037
            // seconds and is done at 06:25:17; ticket 90 is done at 18:40:30, so no ticket runs
            // past midnight.
            const QDateTime t2 = t1.addSecs(900 + (i * 137) % 1800);
            // The remainders spread the weights without a random generator, so each run gives the
            // same figures. Ticket 1 comes in at 11000 + 373 = 11373.
            const double w1 = 11000 + (i * 373) % 4000;
            // At least 8000 is added, which keeps the second weight above the first and the net
            // positive. For ticket 1 that is 11373 + 8000 + 1931 = 21304, a net of 9931.
            const double w2 = w1 + 8000 + (i * 1931) % 22000;
            // Every fourth ticket has a trailer. Ticket 4 gets 6784 empty and 15996 loaded, a
            // trailer net of 9212 on top of the truck's 15724, so its total is 24936. Without a
            // trailer both weights are 0 and the total equals the truck's net.
            const bool trailer = i % 4 == 0;
            const double m1 = trailer ? 6500 + (i * 71) % 900 : 0;
            const double m2 = trailer ? m1 + 9000 + (i * 53) % 4000 : 0;
            // The values stand in the order of the column list above, 25 for 25 placeholders,
            // because they are bound by position. A column added there needs its value at the same
            // place here. The del column is 1 where the number divides by 31, which is tickets 31
            // and 62.
            const QVariantList v{i,
                                 QString::fromUtf8(customers[i % 4]),
                                 QString::fromUtf8(drivers[i % 3]),
                                 QStringLiteral("نقل ثقيل"),
                                 QString::fromUtf8(cargos[i % 5]),
                                 QString::fromUtf8(cities[i % 4]),
                                 QString(),
                                 QString::fromUtf8(cars[i % 6]),
                                 trailer ? QStringLiteral("مقطورة %1").arg(i % 6 + 1) : QString(),
                                 1 + i % 3,
                                 w1,
                                 t1.date(),
                                 wb::carTimeText(t1.time(), locale),
                                 m1,
                                 w2,
                                 t2.date(),
                                 wb::carTimeText(t2.time(), locale),
                                 m2,
                                 w2 - w1,
                                 m2 - m1,
                                 w2 - w1 + m2 - m1,
                                 1,
                                 1,
                                 i % 31 == 0 ? 1 : 0,
                                 t2.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
            // Positional binding starts at 0, so the list index serves as the placeholder index.
            // The same query is bound afresh for each ticket.
            for (int k = 0; k < v.size(); ++k) q.bindValue(k, v[k]);
            if (!q.exec()) throw std::runtime_error("demo ticket not written");
        }
    });
}

// Page 1 and, for a longer report, its last page as PNG beside the others.
bool pdfPages(const wb::reports::ReportResult& r, const QString& dir, const QString& name, int dpi = 80) {
    // A report that failed or left no PDF is reported with its own error text and produces no
    // picture.
    if (!r.ok || r.pdfFile.isEmpty()) {
        std::printf("FAILED %s: %s\n", name.toUtf8().constData(), r.error.toUtf8().constData());
        return false;
    }
    // QFile::copy does not overwrite, so a PDF of the same name already in the folder makes this
    // false and the run counts as failed. Start with an output folder that has no reports from an
    // earlier run.
    bool ok = QFile::copy(r.pdfFile, QDir(dir).filePath(name + QStringLiteral(".pdf")));
    // A report of one page gives one picture; one of five pages gives pages 1 and 5.
    QList<int> pages{1};
    if (r.pages > 1) pages << r.pages;
    for (int page : pages) {
        // The base name has no extension, since pdftoppm adds .png itself. With -singlefile it
        // adds no page number either, which is why the page is put into the name here.
        const QString base = QDir(dir).filePath(QStringLiteral("%1-p%2").arg(name).arg(page));
        // The call blocks until pdftoppm ends. When the program cannot be started the result is
        // negative, so a machine without it shows up as failed pictures, not as a silent gap.
        const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                          QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-singlefile"), r.pdfFile, base});
        ok = ok && rc == 0;
        std::printf("%s %s.png (%d of %d pages, %d rows)\n", rc == 0 ? "wrote" : "FAILED", base.toUtf8().constData(),
                    page, r.pages, r.rows);
    }
    return ok;
}

}  // namespace

// Builds a throwaway site in a temporary folder, starts the simulated scale and then walks through
// the screens in one session on one database. The order matters, as later pictures show what
// earlier steps saved. It returns 0 when all went well, 1 when the set-up or a picture failed, and
// 2 without an output folder.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    wb::applyApplicationLook(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: weighbridge-screenshots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QString reportsOut = QDir(out).filePath(QStringLiteral("reports"));
    QDir().mkpath(reportsOut);
    const QString bin = QCoreApplication::applicationDirPath();

    // Holds the database, settings, layouts and scale link of the run, and is deleted with its
    // contents at the end. It is declared before the database and the simulator process so that
    // both are gone before the folder is removed.
    QTemporaryDir tmp;
    wb::NewDatabase spec;
    spec.path = tmp.filePath(QStringLiteral("weighbridge.db"));
    spec.adminName = QStringLiteral("admin");
    spec.adminPassword = QStringLiteral("demo");
    spec.companyName = QStringLiteral("شركة الموازين الحديثة");
    spec.companyName2 = QStringLiteral("قسم الموازين");
    QFile seed(QStringLiteral(WB_SOURCE_DIR "/tools/demo/seed.sql"));
    // The seed script is read from the source tree the program was built from. If it cannot be
    // opened, the database is created without it.
    if (seed.open(QIODevice::ReadOnly)) spec.seedScript = QString::fromUtf8(seed.readAll());
    // An empty string means success; otherwise it is the error text, and the run stops before a
    // window is opened.
    if (const QString err = wb::createDeliveredDatabase(spec); !err.isEmpty()) {
        std::fprintf(stderr, "%s\n", err.toUtf8().constData());
        return 1;
    }

    // The simulator stands in for the indicator on a serial line. Its standard input stays open
    // and takes one command per line, which is how the weight and the stable state are changed
    // further down.
    QProcess sim;
    const QString link = tmp.filePath(QStringLiteral("scale"));
    sim.start(bin + QStringLiteral("/indicator-sim"),
              {QStringLiteral("--link"), link, QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"),
               QStringLiteral("24680")});
    // Waiting for the first output as well as for the start keeps the screens from opening the
    // link before the simulator has begun to work. Each wait lasts at most five seconds.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) return 1;
    QFile ini(tmp.filePath(QStringLiteral("settings.ini")));
    ini.open(QIODevice::WriteOnly);
    // Port 1 is mapped to the simulator's link, and the scale inserted below uses the same port
    // number. Reports are sent to PDF because pdfPages needs a file to copy and turn into
    // pictures.
    ini.write(QStringLiteral("[ports]\n1=%1\n[report]\ndestination=pdf\npdfdir=pdf\n").arg(link).toUtf8());
    ini.close();
    // The delivered layouts, in the program folder the reports read from.
    QDir(tmp.path()).mkpath(QStringLiteral("layouts"));
    const QDir layouts(QStringLiteral(WB_SOURCE_DIR "/layouts"));
    // The list is kept for the end of the run, where each layout in it must have been printed at
    // least once.
    const QStringList layoutFiles = layouts.entryList({QStringLiteral("*.rpt")}, QDir::Files);
    for (const QString& f : layoutFiles)
        QFile::copy(layouts.filePath(f), tmp.filePath(QStringLiteral("layouts/") + f));

    LogPrompter prompter;
    wb::AppSession session;
    auto db = wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=weighbridge.db"), tmp.path());
    wb::Accounts accounts(*db, session, prompter);
    accounts.loadRunSettings();
    accounts.login(QStringLiteral("admin"), QStringLiteral("demo"));
    // The application folder is the temporary one, so layouts and settings come from the copies
    // made above and not from an installed program.
    session.AppDir = tmp.path();
    session.ConStr = QStringLiteral("Driver=QSQLITE;Database=weighbridge.db");
    session.CreditLine = QStringLiteral("دار الموازين للبرمجيات 0100 000 0000");
    session.CreditFirm = QStringLiteral("دار الموازين للبرمجيات");
    session.CreditPhones = QStringLiteral("0100 000 0000 - 0120 000 0000");
    session.AuthorLine = QStringLiteral("برمجة فريق دار الموازين");
    // Most screens take this bundle. The few built from the database, session and prompter
    // separately work on the same three objects.
    const wb::ScreenContext ctx{*db, session, prompter};
    addDemoDay(*db);
    // The record begins over the demo day, as a site's first start does.
    wb::record::startWeighLog(*db, session);
    // PORT_NO 1 ties this scale to the "1=" line in settings.ini; the two have to stay equal for
    // the weighing screens to receive the simulated weight.
    db->execute(QStringLiteral("INSERT INTO Scales (SCAL_DESCRIPTION, PORT_NO, Unit, Digi_LEN, Comm_String) "
                               "VALUES ('ميزان البوابة الرئيسية', 1, 'kg', 7, '9600,n,8,1')"));
    // Collects the outcome of the whole run. The step stands to the left of "&& ok" in most
    // places, so a picture is still taken after an earlier one failed; the other way round, the
    // first failure would skip all later steps.
    bool ok = true;

    // The first window of a run.
    {
        wb::frmSplash splash(session);
        splash.show();
        settle(300);
        ok = save(&splash, out, "splash.png") && ok;
    }

    // Stays open for the rest of the run, holding the child windows and serving as parent of most
    // dialogs.
    wb::FrmMain main(*db, session, prompter);
    main.load();
    main.resize(1366, 768);
    main.showMaximized();
    settle(500);
    ok = save(&main, out, "main-window.png") && ok;
    // A backup under way: said in the status bar while the windows stay usable.
    main.showWork(wb::SiteBackup::busyText());
    settle(200);
    ok = save(&main, out, "main-window-backup.png") && ok;
    // An empty text takes the backup message away again before the menus are pictured.
    main.showWork(QString());
    // Each menu opened as a click on the menu bar opens it.
    for (QAction* a : main.menuBar()->actions()) {
        QMenu* m = a->menu();
        // An entry of the menu bar without a menu of its own has nothing to open.
        if (!m) continue;
        // Making the action active pops its menu up without blocking, unlike exec(), so the
        // picture can be taken from here.
        main.menuBar()->setActiveAction(a);
        settle(300);
        // The byte array is a named variable because constData() points into it and must stay
        // valid during the call.
        const QByteArray name = "menu-" + m->objectName().toLower().toLatin1() + ".png";
        ok = saveWithPopup(&main, m, out, name.constData()) && ok;
        // Hidden before the next menu is opened, so that two menus do not show at once.
        m->hide();
        settle(100);
    }
    // The about box is modal: shot and closed from inside its loop.
    QTimer::singleShot(400, &main, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == u"frmAbout") {
                ok = save(w, out, "about.png") && ok;
                // Accepting the dialog ends its modal loop, which lets the trigger() below return.
                // The cast relies on the window named frmAbout being a QDialog.
                static_cast<QDialog*>(w)->accept();
            }
    });
    // Blocks until the about box closes, so the timer above has to be armed first. Without it the
    // run would stop here.
    main.entry(QStringLiteral("Mabout"))->trigger();
    // The cast is right because the factory handed over with the same key creates exactly this
    // type. The pointer is used again much later, so the child window must stay open.
    auto* first = static_cast<wb::FrmFristWeight*>(main.openChild(QStringLiteral("FrmFristWeight"), [&] {
        auto* w = new wb::FrmFristWeight(ctx);
        // Set before load(), so that port 1 already stands for the simulator's link when the
        // screen starts up.
        w->MyComm1->setPortMapFile(ini.fileName());
        w->load();
        return w;
    }));
    // Gives the simulated line time to deliver readings, so that the display shows 24680 before
    // the picture.
    settle(1500);
    // The edit text is set instead of a list entry being selected, so the names need not be in the
    // master lists.
    first->CmbCust_Name->setEditText(QStringLiteral("شركة النيل للمقاولات"));
    first->CmbDriver_Name->setEditText(QStringLiteral("محمود سعيد"));
    first->CmbCar_Type->setEditText(QStringLiteral("نقل ثقيل"));
    first->CmbCity->setEditText(QStringLiteral("القاهرة"));
    first->Cmbcargo->setEditText(QStringLiteral("رمل"));
    first->txtCar_No->setText(QStringLiteral("أ ب ج 1234"));
    first->txtRmk->setText(QStringLiteral("حمولة رمل 24 طن"));
    settle(300);
    ok = save(&main, out, "first-weighing.png") && ok;
    // A capture uncovers the truck's date and time.
    emit first->Image1->clicked();
    settle(300);
    ok = save(&main, out, "first-weighing-captured.png") && ok;

    // Saved; the vehicle comes back heavier on the second weighing screen.
    first->txtCar_No->setText(QStringLiteral("أ ب ج 1234"));
    // Image1 takes the weight and Image3 saves the ticket, in that order. The save is what leaves
    // the vehicle waiting, so that the picker below has it to offer.
    emit first->Image1->clicked();
    emit first->Image3->clicked();
    wb::FrmSelectCar picker(ctx, &main);
    picker.load();
    // Takes the first vehicle in the list, whichever that is.
    picker.CmbCar_No->setCurrentIndex(0);
    picker.show();
    settle(200);
    ok = save(&picker, out, "select-car.png") && ok;
    // The choice has to be confirmed before chosenCar() is read in the factory below.
    picker.Command1->click();
    auto* second = static_cast<wb::FrmSocandWeight*>(main.openChild(QStringLiteral("FrmSocandWeight"), [&] {
        auto* w = new wb::FrmSocandWeight(ctx);
        w->MyComm1->setPortMapFile(ini.fileName());
        w->load();
        // The vehicle is chosen after load(), on a screen that is already set up.
        w->SelectCar(picker.chosenCar());
        return w;
    }));
    // The simulator moves from the 24680 of the first weighing to 61240, a load of 36560. The
    // pause that follows lets the new weight reach the screen before it is captured.
    sim.write("weight 61240\n");
    settle(1500);
    emit second->Image1->clicked();
    settle(300);
    ok = save(&main, out, "second-weighing.png") && ok;
    // Both screens read the one scale line at once.
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == first || sub->widget() == second) sub->showNormal();
    // Both windows were brought back to normal size just before, since a maximized one would cover
    // the other and leave nothing to tile.
    main.mdiArea()->tileSubWindows();
    settle(800);
    ok = save(&main, out, "both-weighing-screens.png") && ok;
    // Back to full size, so the picture after the save matches the earlier ones of a single
    // screen.
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == second) sub->showMaximized();
    // Saves with the weight captured before the windows were tiled; the simulator has kept the
    // same weight since.
    emit second->Image3->clicked();
    settle(300);
    ok = save(&main, out, "second-weighing-saved.png") && ok;

    // Taking only a stable weight: the mark under the display, and the wait.
    session.ScaleStableOnly = true;
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == first) {
            sub->showMaximized();
            main.mdiArea()->setActiveSubWindow(sub);
        }
    // The screen has been open since before the setting changed, and this makes it take the new
    // value. The same call follows further down when the setting is put back.
    first->ReSetSSetting();
    // Clears what the previous weighing left in the form before a new car number goes in.
    first->ClearFirstWeighingForm();
    first->txtCar_No->setText(QStringLiteral("د هـ و 5678"));
    // Two commands in one write, separated by line ends: a new weight, then the state in which it
    // is not steady.
    sim.write("weight 18420\nunstable\n");
    settle(1200);
    // The capture is asked for while the scale is still moving, and this is the state the next
    // picture shows.
    emit first->Image1->clicked();
    settle(300);
    ok = save(&main, out, "first-weighing-in-motion.png") && ok;
    // Image1 is not clicked again, so the next picture shows what becomes of the earlier capture
    // once the weight settles.
    sim.write("stable\n");
    settle(800);
    ok = save(&main, out, "first-weighing-stable.png") && ok;
    // Put back because later blocks capture and save weights too, and should not depend on the
    // stable mark.
    session.ScaleStableOnly = false;
    first->ReSetSSetting();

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
        // show() returns at once, while exec() would wait for an operator. The widgets passed in
        // belong to the caller, so close() must not delete them; the first-run dialog is even
        // shown a second time.
        d->show();
        settle(200);
        ok = save(d, out, name) && ok;
        d->close();
    };
    {
        // A program folder without settings.ini: the set-up of a first run.
        const QString fresh = tmp.filePath(QStringLiteral("fresh"));
        QDir().mkpath(fresh);
        wb::FrmFirstRun d(fresh, prompter, &main);
        shoot(&d, "dialog-first-run.png");
        // The same dialog again with the other choice made, to show the fields that belong to it.
        d.OptServer->setChecked(true);
        shoot(&d, "dialog-first-run-server.png");
    }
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
        // The temporary strings live until the end of the whole call, so the pointer from
        // constData() holds while shoot() uses it.
        shoot(&d, QStringLiteral("dialog-%1.png").arg(QString::fromLatin1(list.dialog)).toLatin1().constData());
    }
    {
        wb::FrmScales d(ctx, &main);
        d.load();
        shoot(&d, "dialog-scales.png");
    }
    {
        // The deck of the demo scale: two cameras, the lights and the large display.
        using namespace wb::devices;
        // Builds one device from plain literals. The options are a list of key=value pairs joined
        // by semicolons, turned into their stored form by decodeOptions.
        const auto dev = [](Kind k, const char* name, const char* address, const char* user, const char* options, bool on) {
            Device d;
            d.kind = k;
            d.name = QString::fromUtf8(name);
            d.address = QString::fromLatin1(address);
            d.user = QString::fromLatin1(user);
            d.options = decodeOptions(QString::fromLatin1(options));
            d.enabled = on;
            return d;
        };
        // Saved under the session's scale port, or under 1, the number of the demo scale, when the
        // session has none. The last device is saved switched off, so the dialog shows both
        // states.
        DeviceStore(*db, session, prompter)
            .save(session.ScalePort > 0 ? session.ScalePort : 1,
                  {dev(Kind::Camera, "كاميرا المدخل", "http://127.0.0.1:8081/snapshot.jpg", "viewer", "auth=digest", true),
                   dev(Kind::Plate, "قارئ اللوحات", "127.0.0.1:8090", "", "", true),
                   dev(Kind::Modbus, "الاشارات والحواجز", "127.0.0.1:1502", "", "unit=1;entry_green=0;entry_red=1;threshold=200", true),
                   dev(Kind::Display, "الشاشة الكبيرة", "/dev/ttyUSB2", "", "rate_ms=200;settings=9600,n,8,1", false)},
                  {{0, QStringLiteral("demo")}});
        FrmDevices d(ctx, &main);
        d.load();
        shoot(&d, "dialog-devices.png");
    }
    {
        // The first weighing screen on a deck with the simulated devices: the
        // lights over the weight, a camera's picture taken at the capture.
        using namespace wb::devices;
        QProcess devicesSim;
        devicesSim.start(bin + QStringLiteral("/weighbridge-device-sim"), QStringList{});
        QString camera, modbus;
        if (devicesSim.waitForStarted(5000)) {
            // Reads the simulator's start-up lines until "ready" or for about five seconds. The
            // timer is started in the first pass, which the test for an invalid timer lets
            // through.
            for (QElapsedTimer t; !t.isValid() || t.elapsed() < 5000;) {
                if (!t.isValid()) t.start();
                if (!devicesSim.canReadLine() && !devicesSim.waitForReadyRead(500)) continue;
                const QString line = QString::fromUtf8(devicesSim.readLine()).trimmed();
                // The address begins at the third word of a camera line and the second word of a
                // modbus line: "camera 1 ADDR" and "modbus ADDR" both give ADDR. All words from
                // there on are kept.
                if (line.startsWith(QLatin1String("camera "))) camera = line.section(u' ', 2);
                if (line.startsWith(QLatin1String("modbus "))) modbus = line.section(u' ', 1);
                if (line == QLatin1String("ready")) break;
            }
        }
        // Both addresses are needed for the picture. If either is absent, the run goes on but ends
        // as failed.
        if (!camera.isEmpty() && !modbus.isEmpty()) {
            Device cam;
            cam.kind = Kind::Camera;
            cam.name = QStringLiteral("كاميرا المدخل");
            cam.address = camera;
            Device lights;
            lights.kind = Kind::Modbus;
            lights.name = QStringLiteral("الاشارات والحواجز");
            lights.address = modbus;
            lights.options = decodeOptions(QStringLiteral("unit=1;entry_green=0;entry_red=1;exit_green=2;exit_red=3;threshold=200"));
            DeviceStore(*db, session, prompter).save(session.ScalePort > 0 ? session.ScalePort : 1, {cam, lights});
            // Done after the new devices are saved and before the screen is built, so the screen
            // does not start on connections made for the earlier list.
            DeviceHub::resetAll();
            wb::FrmFristWeight w(ctx);
            w.load();
            w.resize(1300, 740);
            w.show();
            w.txtCar_No->setText(QStringLiteral("ر س 4321"));
            settle(1500);
            emit w.Image1->clicked();
            // A camera picture is fetched after the capture, so time is left for it to arrive and
            // be drawn.
            settle(800);
            shoot(&w, "first-weighing-devices.png");
            // The device connections are dropped before the simulator at their other end is told
            // to quit.
            DeviceHub::resetAll();
            devicesSim.write("quit\n");
            devicesSim.waitForFinished(3000);
        } else {
            std::fprintf(stderr, "device simulator did not start\n");
            ok = false;
        }
    }
    {
        // The browser on a ticket weighed with two cameras, whose car number
        // was typed otherwise than the plate camera read it.
        using namespace wb::devices;
        // Draws a simple truck on a deck and returns it as JPEG bytes in memory, so no camera is
        // needed. The background colour and the caption tell the two cameras apart.
        const auto picture = [](const QColor& sky, const QString& caption) {
            QImage img(640, 480, QImage::Format_RGB32);
            img.fill(sky);
            QPainter p(&img);
            p.fillRect(0, 380, 640, 100, QColor(90, 90, 90));   // the deck
            p.fillRect(90, 250, 380, 130, QColor(200, 120, 30));  // the load
            p.fillRect(470, 280, 100, 100, QColor(40, 70, 140));  // the cab
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(30);
            p.setFont(f);
            p.drawText(QRect(0, 20, 640, 50), Qt::AlignCenter, caption);
            // The painter has to let go of the image before it is encoded.
            p.end();
            QByteArray bytes;
            QBuffer b(&bytes);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "JPG", 85);
            return bytes;
        };
        const auto photo = [](qint64 camera, const QString& name, const QByteArray& bytes) {
            // The checksum is taken over exactly the bytes stored with the photo. Encoding the
            // picture again afterwards would make the two differ.
            return Photo{camera, name, bytes, PhotoStore::sha256Of(bytes), false};
        };
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // Uses the weighing logic directly, not the screen, so that a plate reading and two
        // pictures can be supplied by hand.
        wb::FirstWeighing first(*db, session, prompter);
        wb::FirstWeighingEntry e;
        e.carNo = QStringLiteral("ط ب 2486");
        // The last two digits are swapped against the typed number, 2468 for 2486, which gives the
        // browser a difference to show.
        e.cameraPlate = QStringLiteral("ط ب 2468");
        e.custName = QStringLiteral("شركة النيل للمقاولات");
        e.cargo = QStringLiteral("رمل");
        // The weight and the captured weight are the same text, so the ticket reads as captured
        // and not as typed over. The second weighing below does the same.
        e.carW1 = e.carCaptured = QStringLiteral("14320");
        e.truckWeighed = true;
        e.carDate = e.makDate = QDate::currentDate();
        e.carTime = e.makTime = QTime::currentTime();
        e.photos = {photo(1, QStringLiteral("كاميرا المدخل"), picture(QColor(120, 170, 220), QStringLiteral("CAM 1  ") + stamp)),
                    photo(2, QStringLiteral("كاميرا الخلف"), picture(QColor(150, 190, 150), QStringLiteral("CAM 2  ") + stamp))};
        bool made = first.SaveFirstWeighing(e);
        // Read straight after the save and used only when the save succeeded.
        const int id = first.lastTicketNumber();
        if (made) {
            wb::Completion second(*db, session, prompter, clock);
            wb::SecondWeighingEntry d;
            d.ticketId = id;
            d.carNo = e.carNo;
            d.custName = e.custName;
            d.cargo = e.cargo;
            // Together with the first weight of 14320 this gives a net of 27440.
            d.carW2 = d.carCaptured = QStringLiteral("41760");
            d.carDate2 = d.makDate2 = QDate::currentDate();
            d.carTime2 = d.makTime2 = QTime::currentTime();
            made = second.save(d, true, nullptr);
        }
        if (made) {
            wb::FrmFind w(ctx);
            w.load();
            w.resize(1100, 820);
            w.show();
            // Finds the ticket as an operator would, by typing its number and pressing the button,
            // so the browser loads the ticket and its pictures in its usual way.
            w.Text1->setText(QString::number(id));
            w.Command1->click();
            settle(300);
            shoot(&w, "browser-photos.png");
        } else {
            std::fprintf(stderr, "the ticket with pictures was not saved\n");
            ok = false;
        }
    }
    {
        // A few days of the audit trail beside what was just done.
        db->transaction([&] {
            using namespace wb::audit;
            const QString car = QStringLiteral("أ ب ج 1234");
            // After the kind come the ticket, the car, the old value and the new value. The calls
            // in this block write audit entries alone; no ticket, fixed weight or password is
            // changed by them.
            wb::writeAudit(*db, session, {TypedSecondWeight, 2, car, QStringLiteral("0"), QStringLiteral("61240")});
            wb::writeAudit(*db, session, {TicketVoided, 1, car, QStringLiteral("تذكرة 1"), QStringLiteral("ملغاة")});
            wb::writeAudit(*db, session,
                           {FixedReplaced, QVariant(), QStringLiteral("س ص 777"), QStringLiteral("وزن 14200"),
                            QStringLiteral("وزن 14260")});
            wb::writeAudit(*db, session,
                           {PasswordChanged, QVariant(), QString(), QStringLiteral("admin"), QString()});
        });
        wb::FrmAuditLog d(ctx, &main);
        d.load();
        d.resize(1100, 520);
        shoot(&d, "dialog-audit-log.png");
    }
    {
        // The weighing record checked once the day's tickets are in; then with a ticket changed behind the program.
        wb::FrmVerifyRecord d(ctx, &main);
        d.resize(760, 460);
        // Shown by hand and not through shoot(), because the window has to stay open over two
        // checks.
        d.show();
        // Starts a check that goes on after the call returns. The loop below waits for it with the
        // event loop running and sets no time limit.
        d.load();
        while (d.running()) settle(50);
        ok = save(&d, out, "dialog-verify-record.png") && ok;
        // Changes the ticket by plain SQL, without an entry in the weighing record, so that the
        // second check has a difference to find. On demo ticket 1 the weight would go from 21304
        // to 21324.
        db->execute(QStringLiteral("update weight set Car_W2 = Car_W2 + 20 where ID = (select min(ID) from weight)"));
        d.load();
        while (d.running()) settle(50);
        ok = save(&d, out, "dialog-verify-record-finding.png") && ok;
        // Takes the 20 off again, so the reports and copies made later carry the recorded weight.
        db->execute(QStringLiteral("update weight set Car_W2 = Car_W2 - 20 where ID = (select min(ID) from weight)"));
        d.close();
    }
    {
        // The inspector's page: the program, its libraries, the key, the database and its counters.
        wb::FrmIdentity d(ctx, &main);
        d.load();
        shoot(&d, "dialog-identity.png");
    }

    // Every period dialog with a choice made, then its report printed to PDF
    // through the dialog's own print button.
    wb::PeriodReports periods(*db, session, prompter, clock);
    wb::ReportsMenu menu(*db, session, prompter);
    menu.setParentWidget(&main);
    // Gathers the base names of the layouts printed so far, to be compared with the delivered ones
    // once the tickets are done.
    QStringList printed;
    for (wb::PeriodKind kind : wb::PeriodReports::allKinds()) {
        wb::FrmRPeriod d(kind, periods, menu, prompter, session, &main);
        // Not every period dialog has all three boxes, so a missing one is a null pointer and is
        // skipped, as is one without entries.
        for (QComboBox* c : {d.CmbCar_no, d.CmbCUST_NAME, d.CmbCargo})
            if (c && c->count() > 0) c->setCurrentIndex(0);
        const QString form = d.objectName();
        shoot(&d, QStringLiteral("dialog-%1.png").arg(form).toLatin1().constData());
        // Prints before returning, so the layout name and the result can be read from the menu's
        // report object right after it.
        d.Command1->click();
        const QString layout = QFileInfo(menu.Crpt().reportFileName()).completeBaseName();
        printed << layout;
        // The dialog's name is added to the layout's, which keeps apart the files of two dialogs
        // that share a layout.
        ok = pdfPages(menu.Crpt().lastResult(), reportsOut, QStringLiteral("%1-%2").arg(layout, form)) && ok;
    }
    ok = menu.printOperatorList() && ok;
    printed << QStringLiteral("users");
    ok = pdfPages(menu.Crpt().lastResult(), reportsOut, QStringLiteral("users")) && ok;

    // The ticket, on both kinds of printer, for the last completed weighing.
    const auto lastCompleted = [&] { return db->scalar(QStringLiteral("select max(ID) from weight where del=0")).toInt(); };
    // Read once, so both kinds of printer show the same ticket.
    const int lastTicket = lastCompleted();
    for (const QString& kind : {QStringLiteral("Lzr"), QStringLiteral("Mtx")}) {
        session.PrinterKind = kind;
        // Created after the printer kind is set in the session, with a new object for each kind.
        wb::TicketPrint tickets(*db, session, prompter);
        ok = tickets.printReviewed(QString::number(lastTicket)) && ok;
        // The layout's name is the printer kind followed by "first", so the two passes account for
        // Lzrfirst and Mtxfirst.
        printed << kind + QStringLiteral("first");
        ok = pdfPages(tickets.Crpt().lastResult(), reportsOut, kind + QStringLiteral("first")) && ok;
    }
    // A ticket made from a fixed weight names the fixed weight's date.
    {
        const QString car = QStringLiteral("ثابت 42");
        db->execute(QStringLiteral("insert into Fixedweight (ID, Car_No, Cust_Name, Cargo, Car_W1, Car_Date1, Car_Time1, "
                                   "In_Out_ext, FIRST_USER) values (0, ?, 'شركة النيل للمقاولات', 'اسمنت', 14260, ?, "
                                   "'07:40 AM', 1, 1)"),
                    {car, QDate::currentDate().addDays(-40)});
        // Moves the fixed weight in among the waiting vehicles. It has to come before SelectCar,
        // which looks for the car there.
        wb::PendingVehicles(*db, session, prompter).pick(car);
        second->Frame5->hide();  // the previous vehicle's summary
        second->SelectCar(car);
        // The second weight is typed, not captured. Against the fixed weight of 14260 it gives a
        // net of 38120.
        second->txtCar_W2->setText(QStringLiteral("52380"));
        emit second->Image3->clicked();
        settle(200);
        // The ticket just saved is the newest and so has the highest number. This holds because
        // the copies numbered from 1001 are added further down; made earlier, they would be picked
        // here.
        const int id = lastCompleted();
        session.PrinterKind = QStringLiteral("Lzr");
        wb::TicketPrint tickets(*db, session, prompter);
        ok = tickets.printReviewed(QString::number(id)) && ok;
        ok = pdfPages(tickets.Crpt().lastResult(), reportsOut, QStringLiteral("Lzrfirst-fixed-weight")) && ok;

        // Under the trade profile (d 20 kg, Max 60000, Min 400): that ticket's tare is PT with its date, and a
        // ticket whose small trailer came in empty at 300 kg carries the minimum flag; G, T and N beside the weights.
        QString why;
        // The limits go straight into the session, where the ticket prints below find them. They
        // are taken out again at the end of the block.
        ok = wb::WeighingLimits::fromTexts(true, QStringLiteral("20"), QStringLiteral("60000"), QStringLiteral("400"),
                                           &session.ScaleLimits, &why) && ok;
        int light = 0;
        db->transaction([&] {
            // The number is drawn under the numbering lock and used in the same transaction, so no
            // other writer can take it between GetId and the insert.
            db->lock(wb::Database::Lock::Numbering);
            light = wb::GetId(*db);
            const QDateTime t2 = QDateTime::currentDateTime(), t1 = t2.addSecs(-2400);
            // The nets are written out and must agree with the weights: 31240 - 12380 = 18860 for
            // the truck, 9660 - 300 = 9360 for the trailer, 28220 together. The trailer's 300 lies
            // under the minimum of 400. The two weighings are 2400 seconds, or 40 minutes, apart.
            db->execute(QStringLiteral("insert into weight (ID, Cust_Name, Driver_Name, Cargo, Car_No, Mak_No, In_Out_ext, "
                                       "Car_W1, Car_Date1, Car_Time1, Mak_W1, Mak_Date1, Mak_Time1, Car_W2, Car_Date2, "
                                       "Car_Time2, Mak_W2, Mak_Date2, Mak_Time2, Car_Net, Mak_Net, Total, FIRST_USER, "
                                       "SECOND_USER, Field1, Field2, del, WNow) values (?, 'مصنع الدلتا للحديد', "
                                       "'أحمد السيد', 'حديد تسليح', 'م ن هـ 9021', 'مقطورة 2', 2, 12380, ?, ?, 300, ?, ?, "
                                       "31240, ?, ?, 9660, ?, ?, 18860, 9360, 28220, 1, 1, '0', '0', 0, ?)"),
                        {light, t1.date(), wb::carTimeText(t1.time(), QLocale()), t1.date(), t1.time(), t2.date(),
                         wb::carTimeText(t2.time(), QLocale()), t2.date(), t2.time(), t2});
            // A row inserted by SQL gets no entry in the weighing record by itself. It is recorded
            // after the insert, when the row exists, and in the same transaction, so the two stand
            // or fall together.
            wb::record::recordRow(*db, session, wb::record::kind::Completion, QStringLiteral("weight"), light);
        });
        for (const auto& [kind, ticket, name] :
             {std::tuple{QStringLiteral("Lzr"), id, QStringLiteral("Lzrfirst-trade-fixed-weight")},
              std::tuple{QStringLiteral("Lzr"), light, QStringLiteral("Lzrfirst-trade")},
              std::tuple{QStringLiteral("Mtx"), light, QStringLiteral("Mtxfirst-trade")}}) {
            session.PrinterKind = kind;
            wb::TicketPrint trade(*db, session, prompter);
            ok = trade.printReviewed(QString::number(ticket)) && ok;
            // Drawn at 110 dpi instead of the usual 80, so the small marks beside the weights can
            // be read.
            ok = pdfPages(trade.Crpt().lastResult(), reportsOut, name, 110) && ok;
        }
        // Without this the limits would stay in the session for all the screens that follow.
        session.ScaleLimits = {};
        session.PrinterKind = QStringLiteral("Lzr");
    }
    // A layout added to the delivered folder makes the run fail until something above prints it
    // and adds its name to the list.
    for (const QString& f : layoutFiles)
        if (!printed.contains(QFileInfo(f).completeBaseName())) {
            std::printf("FAILED no picture of layout %s\n", f.toUtf8().constData());
            ok = false;
        }

    // The preview window over one of them.
    {
        wb::reports::ReportRequest r(*db, session, prompter);
        periods.prepareRequest(r);
        const wb::PeriodChoice c{periods.openingFrom(), periods.openingTo()};
        periods.print(wb::PeriodKind::ClintS, c, r, [] {});  // its view, and one more PDF
        std::optional<wb::reports::RenderedReport> rendered;
        wb::reports::ReportEngine engine(*db, session, prompter);
        // Needs both an empty error text and a rendered report; if one is lacking, the picture
        // counts as failed.
        if (const QString err = engine.prepare(r, &rendered); err.isEmpty() && rendered) {
            auto preview = wb::reports::makePreview(*rendered, prompter, &main);
            preview->resize(1000, 700);
            shoot(preview.get(), "report-preview.png");
        } else {
            std::printf("FAILED report-preview.png: %s\n", err.toUtf8().constData());
            ok = false;
        }
    }

    // The dashboard in the evening of the demo day, with the three days before
    // it, two vehicles still waiting and two open flags.
    {
        const QDate today = QDate::currentDate();
        // Each earlier day copies a different share of the demo tickets, so the days do not look
        // alike: numbers that divide by 2, 3 or 4 are left out, which keeps 45, 60 and 68 of the
        // 90. Adding 1000, 2000 or 3000 keeps the numbers apart. In WNow the new date replaces the
        // first ten characters and the time is kept.
        for (int back = 1; back <= 3; ++back)
            db->execute(QStringLiteral("INSERT INTO weight (ID, Cust_Name, Cargo, Car_No, Car_W1, Car_W2, Car_Net, Total, "
                                       "Car_Date1, Car_Time1, Car_Date2, Car_Time2, FIRST_USER, SECOND_USER, del, WNow) "
                                       "SELECT ID + %1, Cust_Name, Cargo, Car_No, Car_W1, Car_W2, Car_Net, Total, ?, Car_Time1, ?, "
                                       "Car_Time2, FIRST_USER, SECOND_USER, del, ? || substr(WNow, 11) FROM weight "
                                       "WHERE ID <= 90 AND ID % %2 <> 0")
                            .arg(1000 * back)
                            .arg(back + 1),
                        {today.addDays(-back), today.addDays(-back), today.addDays(-back).toString(Qt::ISODate)});
        const QLocale locale;
        const std::pair<const char*, QTime> waiting[] = {{"ع ف 5120", QTime(13, 40)}, {"هـ و 862", QTime(17, 55)}};
        // Starts above the copied tickets, whose highest number is 3090.
        int id = 9001;
        for (const auto& [car, time] : waiting)
            db->execute(QStringLiteral("INSERT INTO Tempweight (ID, Car_No, Cust_Name, Cargo, Car_W1, Car_Date1, Car_Time1, "
                                       "FIRST_USER) VALUES (?, ?, ?, ?, 14200, ?, ?, 1)"),
                        {id++, QString::fromUtf8(car), QStringLiteral("شركة النيل للمقاولات"), QStringLiteral("رمل"), today,
                         wb::carTimeText(time, locale)});
        for (int i = 0; i < 2; ++i) {
            wb::supervision::Flag f;
            f.rule = wb::supervision::Rule::Tare;
            f.ticket = 10 + i;
            f.detail = QStringLiteral("الوزن الفارغ يختلف عن المعتاد للسيارة");
            wb::supervision::FlagStore::raise(*db, session, f);
        }
        // A fixed time makes the picture independent of the hour at which the program is run. The
        // clock is declared before the dashboard that holds a pointer to it, so it outlives the
        // dashboard.
        wb::FixedClock evening(QDateTime(today, QTime(18, 30)));
        wb::supervision::FrmDashboard d(ctx, &main, &evening);
        d.resize(1280, 820);
        d.load();
        d.show();
        settle(200);
        // Its PDF, one page, looked at as a picture too.
        const QString pdf = QDir(out).filePath(QStringLiteral("dashboard.pdf"));
        d.exportPdf(pdf);
        // The PDF has one page, so no page range is given, and -singlefile yields exactly
        // dashboard-pdf.png.
        const int rc = QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                                      QStringLiteral("-singlefile"), pdf,
                                                                      QDir(out).filePath(QStringLiteral("dashboard-pdf"))});
        std::printf("%s dashboard-pdf.png\n", rc == 0 ? "wrote" : "FAILED");
        ok = rc == 0 && ok;
        shoot(&d, "dashboard.png");
    }

    // The supervisor's side: the rules as a site might set them, the queue
    // with a flag of each kind (a pass over the deck with its picture), and the
    // browser on a ticket that carries a decided flag.
    {
        using namespace wb::supervision;
        // Starts from the stored rules, so those not named below keep their settings when the
        // whole set is saved.
        RuleSet rules = RuleStore::load(*db);
        for (Rule r : {Rule::Tare, Rule::PendingTwice, Rule::DeckStep, Rule::DeckPass, Rule::LongPending})
            rules[r].enabled = true;
        rules[Rule::Tare].block = true;
        rules[Rule::Tare].options = {{QStringLiteral("kg"), QStringLiteral("250")}};
        rules[Rule::LongPending].options = {{QStringLiteral("hours"), QStringLiteral("4")}};
        // Saved before the dialog is built, because the dialog reads its rules from the database.
        RuleStore(*db, session, prompter).save(rules);
        {
            FrmReviewRules d(ctx, &main);
            d.load();
            shoot(&d, "dialog-review-rules.png");
        }
        // The picture has to lie in the folder the program itself uses for photos, since a flag
        // carries only a file name.
        const QString folder = wb::devices::PhotoStore(session).folder();
        QDir().mkpath(folder);
        {
            QImage img(640, 480, QImage::Format_RGB32);
            img.fill(QColor(110, 150, 200));
            QPainter p(&img);
            p.fillRect(0, 380, 640, 100, QColor(90, 90, 90));
            p.fillRect(120, 270, 300, 110, QColor(170, 60, 40));
            p.end();
            // The name must be the same as the one given with the DeckPass entry below, or the
            // queue has no picture to show for it.
            img.save(QDir(folder).filePath(QStringLiteral("deck-pass-1-cam1.jpg")), "JPG", 85);
        }
        const QDate today = QDate::currentDate();
        // One line of the table of flags. A ticket or weight of 0 and an empty text mean that the
        // flag has none.
        struct Raised {
            Rule rule;
            int ticket;
            const char* car;
            double weight;
            const char* detail;
            QTime at;
            const char* photo;
        };
        const Raised raised[] = {
            {Rule::PendingTwice, 31, "ن ص 4410", 15200, "وزنة أولى جديدة والسيارة معلقة بالتذكرة 27 في محطة البوابة 2",
             QTime(9, 12), ""},
            {Rule::DeckStep, 44, "ر س 771", 38640, "تغير الوزن من 38740 إلى 38640 كجم قبل الالتقاط بـ 6 ثوان",
             QTime(11, 47), ""},
            {Rule::DeckPass, 0, "", 9850, "ارتفع الوزن إلى 9850 كجم وعاد دون تذكرة", QTime(14, 5),
             "deck-pass-1-cam1.jpg"},
            {Rule::VoidsPerShift, 58, "ك ل 3307", 0, "4 إلغاءات وإعادات استخدام للمستخدم admin في الوردية", QTime(16, 20),
             ""}};
        for (const Raised& r : raised) {
            Flag f;
            f.rule = r.rule;
            // Left unset for the pass over the deck, which belongs to no ticket; a stored 0 would
            // read as a ticket number. The weight is treated the same way for the flag about
            // voided tickets.
            if (r.ticket > 0) f.ticket = r.ticket;
            f.carNo = QString::fromUtf8(r.car);
            if (r.weight > 0) f.weight = r.weight;
            f.detail = QString::fromUtf8(r.detail);
            // Each flag gets its own time of the demo day, all before the 18:30 at which the queue
            // is viewed.
            f.raisedAt = QDateTime(today, r.at);
            f.photo = QString::fromUtf8(r.photo);
            FlagStore::raise(*db, session, f);
        }
        wb::FixedClock evening(QDateTime(today, QTime(18, 30)));
        {
            FrmReview d(ctx, &main, &evening);
            d.resize(1300, 560);
            d.load();
            // The pass over the deck selected: its picture beside the list.
            for (int row = 0; row < d.page().size(); ++row)
                if (!d.page()[row].photo.isEmpty()) d.GrdFlags->setCurrentCell(row, 0);
            // The note is typed but no decision button is pressed, so the flag stays open in the
            // picture.
            d.TxtNote->setText(QStringLiteral("شاحنة الموقع، تمت مراجعة الكاميرا"));
            shoot(&d, "review-queue.png");
        }
        // Ticket 12 carries a tare flag, decided with a note.
        {
            Flag f;
            f.rule = Rule::Tare;
            f.ticket = 12;
            f.carNo = db->scalar(QStringLiteral("SELECT Car_No FROM weight WHERE ID=12")).toString();
            f.detail = QStringLiteral("الوزن الفارغ يبعد عن المعتاد للسيارة أكثر من 250 كجم");
            // Car and weight are read from the ticket itself, so the flag agrees with what the
            // browser shows. For ticket 12 the first weight works out at 11000 + 476 = 11476.
            f.weight = db->scalar(QStringLiteral("SELECT Car_W1 FROM weight WHERE ID=12")).toDouble();
            f.raisedAt = QDateTime(today, QTime(7, 58));
            // Raising the flag returns the value that decide() needs to find it, so both happen in
            // one statement, with the flag raised first.
            FlagStore(*db, session, prompter).decide(FlagStore::raise(*db, session, f), true,
                                                     QStringLiteral("تم تغيير صندوق السيارة"));
        }
        wb::FrmFind w(ctx);
        w.load();
        w.resize(1100, 820);
        w.show();
        w.Text1->setText(QStringLiteral("12"));
        w.Command1->click();
        settle(300);
        shoot(&w, "browser-flagged.png");
    }

    // Asks the simulator to end by itself and waits up to three seconds. A process still running
    // after that is killed when its QProcess object is destroyed.
    sim.write("quit\n");
    sim.waitForFinished(3000);
    // A script that calls the program can rely on the exit code: one failed picture or report is
    // enough for 1, though the others have still been made.
    return ok ? 0 : 1;
}
