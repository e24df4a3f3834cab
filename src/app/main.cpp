// weighbridge: splash, login, main window.
#include "common/appsession.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "data/dbfilecheck.h"
#include "screens.h"
#include "shell/application.h"
#include "shell/firstrun.h"
#include "shell/frmfirstrun.h"
#include "shell/frmmain.h"
#include "shell/screencontext.h"
#include "shell/shellrun.h"

int main(int argc, char** argv) {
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
