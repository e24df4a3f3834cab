// weighbridge: splash, login, main window.
#include "common/appsession.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/skin.h"
#include "data/database.h"
#include "shell/frmsplash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(wb::kAppTitle));
    wb::applyApplicationLook(app);

    wb::QtPrompter prompter;
    wb::AppSession session;
    std::unique_ptr<wb::Database> db = wb::startUp(session, wb::appDir(), prompter);
    if (!db) return 1;

    wb::frmSplash splash(session);
    QObject::connect(&splash, &wb::frmSplash::closeRequested, &app, [] { QApplication::exit(0); });
    QMainWindow* next = nullptr;
    QObject::connect(&splash, &wb::frmSplash::proceed, &app, [&] {
        next = new QMainWindow;
        next->setWindowTitle(QString::fromLatin1(wb::kAppTitle));
        next->showMaximized();
        splash.close();
    });
    splash.show();
    const int rc = app.exec();
    delete next;
    return rc;
}
