// weighbridge: splash, login, main window.
#include "common/appsession.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "data/database.h"
#include "shell/accounts.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/startup.h"
#include "screens.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(wb::kAppTitle));
    QApplication::setOrganizationName(QString::fromLatin1(wb::kAppTitle));
    wb::applyApplicationLook(app);

    wb::QtPrompter prompter;
    wb::AppSession session;
    std::unique_ptr<wb::Database> db = wb::startUp(session, wb::appDir(), prompter);
    if (!db) return 1;

    wb::Accounts accounts(*db, session, prompter);
    std::unique_ptr<wb::FrmMain> mainWindow;
    std::unique_ptr<wb::FrmLogin> login;

    wb::frmSplash splash(session);
    QObject::connect(&splash, &wb::frmSplash::closeRequested, &app, [] { QApplication::exit(0); });
    QObject::connect(&splash, &wb::frmSplash::proceed, &app, [&] {
        login = std::make_unique<wb::FrmLogin>(accounts);
        QObject::connect(login.get(), &QDialog::rejected, &app, [] { QApplication::exit(0); });
        QObject::connect(login.get(), &QDialog::accepted, &app, [&] {
            mainWindow = std::make_unique<wb::FrmMain>(*db, session, prompter);
            prompter.setParent(mainWindow.get());
            QObject::connect(mainWindow.get(), &wb::FrmMain::exitRequested, &app, [] { QApplication::exit(0); });
            wb::registerScreens(*mainWindow);
            mainWindow->load();
            // Without a window manager showMaximized() alone leaves the default size.
            if (QScreen* sc = mainWindow->screen()) mainWindow->setGeometry(sc->availableGeometry());
            mainWindow->showMaximized();
        });
        try {
            login->load();
        } catch (const wb::DbError& e) {
            prompter.ask(e.message(), wb::Prompter::Buttons::Ok, wb::Prompter::Icon::Critical,
                         QString::fromLatin1(wb::kAppTitle));
            QApplication::exit(1);
            return;
        }
        login->show();
        splash.close();
    });
    splash.show();
    return app.exec();
}
