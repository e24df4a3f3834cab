#pragma once
#include <QHash>
#include <QMainWindow>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QAction;
class QMenu;

namespace wb {

class Database;
class Prompter;
class Accounts;
struct AppSession;
class FrmStart;

// The main window: a maximized multi-document frame with the menus, the
// status bar and the start screen.
class FrmMain : public QMainWindow {
    Q_OBJECT
public:
    FrmMain(Database& db, AppSession& session, Prompter& prompter, QWidget* parent = nullptr);

    // Skin, start screen, gating by level, caption, printer choice, display fields.
    void load();

    // What a menu entry or start tile opens ("Setting", "Mcustomers",
    // "Image1", ...). Entries without an opener open nothing.
    using Opener = std::function<void(FrmMain&)>;
    void setOpener(const QString& name, Opener opener) { openers_[name] = std::move(opener); }
    // Runs the entry's opener; a failure is shown once and the window stays usable.
    void open(const QString& name);

    // The one way to show a child window: the open child whose widget is
    // named objectName is brought to the front; otherwise create() builds
    // one and it joins the MDI area. Returns the child's widget.
    QWidget* openChild(const QString& objectName, const std::function<QWidget*()>& create);
    QWidget* findChild(const QString& objectName) const;

    QMdiArea* mdiArea() const { return mdi_; }
    FrmStart* startScreen() const { return start_; }
    QAction* entry(const QString& name) const;

    // Entries disabled for an operator level.
    static QStringList disabledEntries(int level);

    // Work that runs on while the windows stay usable (a backup): its
    // sentence in the status bar and a busy cursor; "" when it ends.
    void showWork(const QString& text);

signals:
    void exitRequested();

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool working_ = false;
    void buildMenus();
    void choosePrinter(const QString& kind);
    void showAbout();
    QAction* addEntry(QMenu* menu, const char* name, const QString& caption);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    QMdiArea* mdi_;
    FrmStart* start_ = nullptr;
    QMdiSubWindow* startWindow_ = nullptr;
    QHash<QString, QAction*> entries_;
    QHash<QString, Opener> openers_;
    bool exiting_ = false;
};

}  // namespace wb
