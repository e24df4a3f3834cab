#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>

#include "devices/photostore.h"
#include "supervision/rulecheck.h"
#include "supervision/rules.h"

namespace wb {
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::supervision {

// The deck of one scale as the review rules watch it, for the whole run:
// every live weight the screens read goes into its trace; a capture asks it
// for the step before it; a pass that ends without a capture becomes a flag,
// with the cameras' pictures taken as the vehicle came on. With both deck
// rules off it keeps nothing.
class DeckWatch : public QObject {
    Q_OBJECT
public:
    // The watch of the session's scale (made on first use); the rules are
    // read again each time a screen asks.
    static DeckWatch& of(Database& db, AppSession& session, Prompter& prompter);
    static void resetAll();

    bool watching() const { return steps_ || passes_; }
    // A capture was taken now: the suspect step before it, if the rule is on and saw one.
    std::optional<DeckStep> captured();

public slots:
    void weight(double kg);

signals:
    // A line for the status bar (a pass flagged, or one that could not be).
    void status(const QString& text);

private:
    DeckWatch(Database& db, AppSession& session, Prompter& prompter);
    void reload();
    void vehicleOn();
    void photo(int batch, const wb::devices::Photo& p);

    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    bool steps_ = false;
    bool passes_ = false;
    DeckTrace trace_;
    QElapsedTimer clock_;
    QSet<int> passBatches_;
    QList<devices::Photo> passPhotos_;
};

}  // namespace wb::supervision
