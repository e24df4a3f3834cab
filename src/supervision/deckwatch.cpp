/*
 * Feeds the live weights of a scale into a trace and turns the passes it reports into review
 * flags. When a weight makes the deck occupied, the cameras are started; when the pass ends, the
 * pictures go with its flag, or are dropped if a capture was made. A ticket screen reports its
 * capture through captured(), which also returns the suspect step before it. The watches sit in
 * one static table and live until resetAll().
 */
#include "supervision/deckwatch.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "devices/devicehub.h"

#include <QHash>

namespace wb::supervision {

namespace {

// Keyed by database address and scale port, so two ports on one database keep separate traces.
QHash<QPair<Database*, int>, DeckWatch*>& watches() {
    static QHash<QPair<Database*, int>, DeckWatch*> all;
    return all;
}

}  // namespace

DeckWatch& DeckWatch::of(Database& db, AppSession& session, Prompter& prompter) {
    const QPair<Database*, int> key(&db, session.ScalePort);
    DeckWatch* w = watches().value(key);
    if (!w) {
        w = new DeckWatch(db, session, prompter);
        watches().insert(key, w);
    }
    // A new watch has both rules off until this runs; an existing one picks up changed rules here.
    w->reload();
    return *w;
}

// Deletes the watches themselves, so a reference got from of() earlier must not be used
// afterwards.
void DeckWatch::resetAll() {
    for (DeckWatch* w : std::as_const(watches())) delete w;
    watches().clear();
}

DeckWatch::DeckWatch(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter) {
    clock_.start();
}

void DeckWatch::reload() {
    const RuleSet rules = RuleStore::load(db_);
    steps_ = rules.on(Rule::DeckStep);
    passes_ = rules.on(Rule::DeckPass);
    DeckTrace::Settings s;
    // One threshold says when the deck holds a vehicle: the pass rule's when it is on.
    s.threshold = rules.number(passes_ ? Rule::DeckPass : Rule::DeckStep, QStringLiteral("threshold"));
    s.stepLow = rules.number(Rule::DeckStep, QStringLiteral("low"));
    s.stepHigh = rules.number(Rule::DeckStep, QStringLiteral("high"));
    s.tolerance = rules.number(Rule::DeckStep, QStringLiteral("tolerance"));
    // The trace is timed by clock_.elapsed(), in milliseconds, so a setting of 1.5 seconds becomes
    // 1500.
    s.settleMs = qint64(rules.number(Rule::DeckStep, QStringLiteral("settle_s")) * 1000);
    s.windowMs = qint64(rules.number(Rule::DeckStep, QStringLiteral("window_s")) * 1000);
    trace_.setSettings(s);
}

void DeckWatch::weight(double kg) {
    if (!watching()) return;
    // Read before add(), which may change the occupancy; the comparison below then finds the
    // moment a vehicle came on.
    const bool wasOn = trace_.occupied();
    const std::optional<DeckPass> pass = trace_.add(clock_.elapsed(), kg);
    if (!wasOn && trace_.occupied()) vehicleOn();
    if (!pass) return;
    // Taken and cleared before the test below, so a captured pass leaves no pictures behind for
    // the next vehicle.
    const QList<devices::Photo> photos = passPhotos_;
    passPhotos_.clear();
    passBatches_.clear();
    if (!passes_ || pass->captured) return;
    try {
        flagDeckPass(db_, session_, *pass, photos);
        emit status(QStringLiteral("مرت مركبة على الميزان دون وزنة (أعلى وزن %1 كجم): سجلت للمراجعة").arg(pass->peak));
    } catch (...) {
        emit status(QStringLiteral("تعذر تسجيل مرور على الميزان دون وزنة: %1").arg(failureText(std::current_exception())));
    }
}

void DeckWatch::vehicleOn() {
    if (!passes_) return;
    // The cameras see the vehicle as it comes on; the pictures are kept only
    // if it leaves without a capture.
    try {
        devices::DeviceHub& hub = devices::DeviceHub::of(db_, session_, prompter_);
        if (!hub.hasDevices()) return;
        // Runs for each vehicle on the same hub; without UniqueConnection a picture would be added
        // once per earlier vehicle.
        connect(&hub, &devices::DeviceHub::photoTaken, this, &DeckWatch::photo, Qt::UniqueConnection);
        if (const int batch = hub.capture(false)) passBatches_.insert(batch);
    } catch (const std::exception&) {
        // The screens say what is wrong with the devices.
    }
}

void DeckWatch::photo(int batch, const devices::Photo& p) {
    // The hub announces pictures of other captures too; the batch number picks out those started
    // in vehicleOn().
    if (passBatches_.contains(batch)) passPhotos_ << p;
}

std::optional<DeckStep> DeckWatch::captured() {
    // Told even when the step rule is off, because the pass rule depends on the capture as well.
    trace_.captured();
    if (!steps_) return std::nullopt;
    return trace_.stepBefore(clock_.elapsed());
}

}  // namespace wb::supervision
