#include "shell/shellrun.h"

#include "common/appsession.h"
#include "common/prompter.h"
#include "data/database.h"
#include "data/distinctvalues.h"
#include "shell/accounts.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "shell/frmsplash.h"
#include "shell/screencontext.h"
#include "shell/sitebackup.h"
#include "shell/startup.h"

#include <QScreen>
#include <QPointer>
#include <QTimer>

namespace wb {

ShellRun::ShellRun(AppSession& session, Prompter& prompter, ScreenRegistry registerScreens)
    : session_(session), prompter_(prompter), registerScreens_(std::move(registerScreens)) {}

ShellRun::~ShellRun() {
    // Windows go before the connection they use.
    main_.reset();
    login_.reset();
    splash_.reset();
}

bool ShellRun::start(const QString& appDir) {
    db_ = startUp(session_, appDir, prompter_);
    if (!db_) return false;
    try {
        ensureChoiceIndexes(*db_);
    } catch (const DbError&) {
        // A database that cannot take them now (busy, read-only) still works, its lists read more slowly.
    }
    accounts_ = std::make_unique<Accounts>(*db_, session_, prompter_);
    splash_ = std::make_unique<frmSplash>(session_);
    connect(splash_.get(), &frmSplash::closeRequested, this, [this] { emit finished(0); });
    connect(splash_.get(), &frmSplash::proceed, this, &ShellRun::showLogin);
    splash_->show();
    return true;
}

void ShellRun::showLogin() {
    login_ = std::make_unique<FrmLogin>(*accounts_);
    connect(login_.get(), &QDialog::rejected, this, [this] { emit finished(0); });
    connect(login_.get(), &QDialog::accepted, this, &ShellRun::showMain);
    try {
        login_->load();
    } catch (const DbError& e) {
        // Without the users table nobody can log in: say why and end.
        prompter_.critical(e.message());
        emit finished(1);
        return;
    }
    login_->show();
    splash_->close();
}

void ShellRun::showMain() {
    main_ = std::make_unique<FrmMain>(*db_, session_, prompter_);
    connect(main_.get(), &FrmMain::exitRequested, this, [this] { emit finished(0); });
    if (registerScreens_) registerScreens_(*main_, ScreenContext{*db_, session_, prompter_});
    main_->load();
    // Without a window manager showMaximized() alone leaves the default size.
    if (QScreen* sc = main_->screen()) main_->setGeometry(sc->availableGeometry());
    main_->showMaximized();
    // The day's copy at its first login, once the main window is up; a failure is only a message.
    QTimer::singleShot(0, main_.get(), [this] {
        SiteBackup backup(*db_, session_, prompter_);
        QPointer<FrmMain> main = main_.get();
        backup.setStatus([main](const QString& text) {
            if (main) main->showWork(text);
        });
        backup.runIfDue(QDateTime::currentDateTime());
    });
}

}  // namespace wb
