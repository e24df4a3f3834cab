#pragma once
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "devices/deviceconfig.h"

class QModbusClient;

namespace wb {
class Database;
struct AppSession;
}  // namespace wb

namespace wb::devices {

// The lights, barriers and beams of one scale's deck over a Modbus relay and
// input module (TCP "host:port", or RTU on a serial device with options
// settings=9600,n,8,1 and unit=N). Options name the coils (entry_green,
// entry_red, exit_green, exit_red, entry_barrier, exit_barrier: an output
// left out is not driven), the beam inputs (beams=0,1; beam_broken=1 or 0:
// the input's value when the beam is interrupted), threshold=200 (the weight
// above which a vehicle is on the deck), barriers_free=open|closed (both
// barriers while the deck is free) and poll_ms=200.
//
// A coil on means a lit light or an open barrier. Only outputs whose wanted
// value differs from what was last written are sent.
class DeckController : public QObject {
    Q_OBJECT
public:
    enum class State {
        NoLink,    // the module does not answer; reconnecting
        AllRed,    // the link came back: every light red until the deck next changes or the operator resumes
        Free,      // entry green, exit red, barriers as configured
        Occupied,  // both red, barriers closed
        Released,  // the ticket is saved: exit green, exit barrier open until the deck is free
    };
    Q_ENUM(State)
    enum class Output { EntryGreen, EntryRed, ExitGreen, ExitRed, EntryBarrier, ExitBarrier };
    Q_ENUM(Output)

    explicit DeckController(const Device& device, QObject* parent = nullptr);
    ~DeckController() override;

    // Opens the link (and keeps reopening it while it is lost).
    void start();
    void stop();

    State state() const;
    static QString stateText(State s);  // Arabic, for the weighing screen
    static QString outputText(Output o);
    bool linked() const { return linked_; }
    double threshold() const { return threshold_; }
    // Whether the output has a coil in the options.
    bool drives(Output o) const { return coils_.contains(o); }

    // False, with the reason in why, when a configured beam is interrupted
    // (or cannot be read), so the capture refuses.
    bool beamsClear(QString* why = nullptr) const;

    // Sets a light or barrier by hand (level 2 and up, the operator's reason
    // required), held until clearOverrides() or the deck's next Free state,
    // and records it with the reason in the audit trail in a transaction of
    // its own (a DbError undoes it). While the link is lost it is kept and
    // sent once the module answers again. False, with the refusal in why,
    // when refused.
    bool override(Database& db, const AppSession& session, Output o, bool on, const QString& reason,
                  QString* why = nullptr);
    // Drops every override and the all-red hold after a lost link: the deck's
    // own state drives the outputs again.
    void clearOverrides();

public slots:
    // The live weight of this deck's scale.
    void weight(double w);
    // The ticket of the vehicle on the deck was saved.
    void ticketSaved();

signals:
    void stateChanged(wb::devices::DeckController::State state);
    // The link was lost (message in Arabic, for the status bar); and back.
    void linkLost(const QString& message);
    void linkRestored();

private:
    enum class Deck { Free, Occupied, Released };
    void setDeck(Deck d);
    void connectLink();
    void onLinkState(int state);
    void becomeLinked();
    void lose(const QString& reason);
    void poll();
    void apply();
    void write(int coil, bool on);
    QMap<Output, bool> wanted() const;
    void announce();

    Device device_;
    QModbusClient* client_ = nullptr;
    QTimer pollTimer_;
    QTimer reconnectTimer_;
    int unit_ = 1;
    double threshold_ = 200;
    bool barriersOpenWhenFree_ = false;
    bool brokenValue_ = true;
    QMap<Output, int> coils_;
    QList<int> beams_;
    QHash<int, bool> beamRead_;  // input -> last value read
    bool beamsKnown_ = false;
    QString configProblem_;

    Deck deck_ = Deck::Free;
    bool open_ = false;    // the port or socket is open
    bool linked_ = false;  // and the module has answered on it
    bool running_ = false;
    bool wasLinked_ = false;  // a link that was lost: hold all red when it is back
    bool holdRed_ = false;
    bool polling_ = false;
    int link_ = 0;  // counts losses: replies of an older link are ignored
    bool lostReported_ = false;
    QMap<Output, bool> overrides_;
    QHash<int, bool> written_;  // coil -> value last sent on this link
    std::optional<State> shown_;
};

}  // namespace wb::devices
