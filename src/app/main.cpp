// weighbridge: splash, login, main window; --identify prints the program's identity.
#include "common/appsession.h"
#include "common/failure.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "data/dbfilecheck.h"
#include "screens.h"
#include "shell/application.h"
#include "shell/firstrun.h"
#include "shell/frmfirstrun.h"
#include "shell/frmmain.h"
#include "shell/identity.h"
#include "shell/screencontext.h"
#include "shell/shellrun.h"
#include "shell/startup.h"
#include "data/database.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

namespace {

// The inspector's figures on stdout, without a display: the database as
// settings.ini names it, opened as start-up opens it. A database that cannot
// be opened is said, the rest printed, and the status is not zero.
int identify(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir = wb::appDir();
    wb::AppSession session;
    std::unique_ptr<wb::Database> db;
    QString problem;
    try {
        db = wb::openFromSettings(session, dir);
    } catch (...) {
        problem = wb::failureText(std::current_exception());
    }
    const wb::ProgramIdentity id = wb::ProgramIdentity::collect(dir, session.ConStr, db.get(), problem);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString& line : id.lines()) out << line << '\n';
    out.flush();
    return id.complete() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--identify") == 0) return identify(argc, argv);
    wb::Application app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(wb::kAppTitle));
    QApplication::setOrganizationName(QString::fromLatin1(wb::kAppTitle));
    wb::applyApplicationLook(app);

    wb::QtPrompter prompter;
    app.setPrompter(&prompter);
    // Damage found by the full check of a large database after start-up.
    wb::setDamageWarningHandler([&prompter](const QString& warning) { prompter.critical(warning); });
    wb::AppSession session;
    wb::ShellRun run(session, prompter, [&prompter](wb::FrmMain& w, const wb::ScreenContext& context) {
        prompter.setParent(&w);
        wb::registerScreens(w, context);
    });
    QObject::connect(&run, &wb::ShellRun::finished, &app, [](int code) { QApplication::exit(code); });
    // A folder without settings.ini is set up first, from this dialog.
    if (wb::FirstRunSetup::needed(wb::appDir())) {
        wb::FrmFirstRun setup(wb::appDir(), prompter);
        if (setup.exec() != QDialog::Accepted) return 0;
    }
    if (!run.start(wb::appDir())) return 1;
    return app.exec();
}
