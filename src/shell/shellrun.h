#pragma once
#include <QObject>
#include <functional>
#include <memory>

namespace wb {

struct AppSession;
class Accounts;
class Database;
class Prompter;
class frmSplash;
class FrmLogin;
class FrmMain;
struct ScreenContext;

// The run of the application: start-up and the splash, then the login
// dialog, then the main window. finished(code) asks the event loop to end.
class ShellRun : public QObject {
    Q_OBJECT
public:
    // Connects the main window's entries to the screens, which are built on
    // the context's connection, session and prompter.
    using ScreenRegistry = std::function<void(FrmMain&, const ScreenContext&)>;
    ShellRun(AppSession& session, Prompter& prompter, ScreenRegistry registerScreens = {});
    ~ShellRun() override;

    // Opens the connection and shows the splash. False (after the message)
    // when the run cannot go on; the exit status is then 1.
    bool start(const QString& appDir);

    Database* database() const { return db_.get(); }
    frmSplash* splash() const { return splash_.get(); }
    FrmLogin* login() const { return login_.get(); }
    FrmMain* mainWindow() const { return main_.get(); }

signals:
    void finished(int exitCode);

private:
    void showLogin();
    void showMain();

    AppSession& session_;
    Prompter& prompter_;
    ScreenRegistry registerScreens_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<frmSplash> splash_;
    std::unique_ptr<FrmLogin> login_;
    std::unique_ptr<FrmMain> main_;
};

}  // namespace wb
