#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

namespace wb {

class Database;
class Prompter;
struct AppSession;

// The site's backups as settings.ini [backup] describes them: dir= (relative
// to the program folder; none = no daily copy) and keep= days (default 30).
// A failure is one clear message; it never stops the run or weighing.
class SiteBackup {
public:
    SiteBackup(Database& db, AppSession& session, Prompter& prompter)
        : db_(db), session_(session), prompter_(prompter) {}
    struct Settings {
        QString dir;  // absolute; empty when not set
        int keep = 30;
    };
    Settings settings() const;
    // At the first login of the day: a copy when the folder is set and holds
    // none of today. True when a copy was taken.
    bool runIfDue(const QDateTime& now);
    // "نسخة احتياطية" from the File menu: a copy now, and a message either way.
    bool runNow(const QDateTime& now);
    // Told a sentence while a copy runs and "" when it ends: the copy runs on
    // a worker thread (a large file takes seconds to copy and check), and the
    // windows stay usable meanwhile.
    void setStatus(std::function<void(const QString&)> status) { status_ = std::move(status); }
    static QString busyText();
    static QString alreadyRunningText();

private:
    bool take(const QDateTime& now, bool announce);
    QString copyOnWorker(const QString& dir, const QDateTime& now);
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    std::function<void(const QString&)> status_;
};

}  // namespace wb
