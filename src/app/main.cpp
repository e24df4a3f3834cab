// weighbridge: splash, login, main window.
#include "common/appsession.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "screens.h"
#include "shell/frmmain.h"
#include "shell/shellrun.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(wb::kAppTitle));
    QApplication::setOrganizationName(QString::fromLatin1(wb::kAppTitle));
    wb::applyApplicationLook(app);

    wb::QtPrompter prompter;
    wb::AppSession session;
    wb::ShellRun run(session, prompter, [&prompter](wb::FrmMain& w) {
        prompter.setParent(&w);
        wb::registerScreens(w);
    });
    QObject::connect(&run, &wb::ShellRun::finished, &app, [](int code) { QApplication::exit(code); });
    if (!run.start(wb::appDir())) return 1;
    return app.exec();
}
