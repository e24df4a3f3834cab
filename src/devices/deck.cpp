/*
 * Drives a scale deck's lights and barriers through a Modbus module and reads its beam sensors.
 * Weight and saved tickets move deck_ between Free, Occupied and Released; wanted() turns that
 * state, the hold after a lost link and the manual overrides into output values, and apply()
 * writes those that differ from written_. Polling proves that the module answers and refreshes the
 * beams. Any failure ends in lose(), which resets the link's state and lets the reconnect timer
 * try again until becomeLinked() sends the outputs anew. Nothing is sent before start().
 */
#include "devices/deck.h"

#include "common/appsession.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "scale/serialline.h"

#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusRtuSerialClient>
#include <QModbusTcpClient>
#include <algorithm>

namespace wb::devices {

namespace {

constexpr int kReconnectMs = 1000;
// Applies to one attempt; with the single retry set below, a silent module is given up after about
// two seconds.
constexpr int kAnswerMs = 1000;

struct OutputKey {
    DeckController::Output output;
    const char* key;
};
// The constructor looks up each key among the device's options. A new output needs a row here as
// well as a value in wanted(), or it is never driven.
constexpr OutputKey kOutputKeys[] = {
    {DeckController::Output::EntryGreen, "entry_green"},     {DeckController::Output::EntryRed, "entry_red"},
    {DeckController::Output::ExitGreen, "exit_green"},       {DeckController::Output::ExitRed, "exit_red"},
    {DeckController::Output::EntryBarrier, "entry_barrier"}, {DeckController::Output::ExitBarrier, "exit_barrier"},
};

bool isLight(DeckController::Output o) {
    return o != DeckController::Output::EntryBarrier && o != DeckController::Output::ExitBarrier;
}

// Chooses the transport: "/dev/ttyUSB0" and "com3" open an RTU line, other addresses are taken as
// a TCP host.
bool isSerial(const QString& address) {
    return address.startsWith(u'/') || address.startsWith(QLatin1String("COM"), Qt::CaseInsensitive);
}

// Qt's own error texts are English; the operator reads one of these.
QString reasonText(QModbusDevice::Error e) {
    // A protocol error means the module did answer, but with a refusal, hence the hint at a wrong
    // unit or output number.
    switch (e) {
    case QModbusDevice::TimeoutError: return QStringLiteral("لا تجيب الوحدة");
    case QModbusDevice::ProtocolError: return QStringLiteral("ردت الوحدة بخطأ (رقم وحدة أو مخرج غير موجود)");
    case QModbusDevice::ReplyAbortedError:
    case QModbusDevice::ConnectionError: return QStringLiteral("تعذر الاتصال بالوحدة أو انقطع");
    default: return QStringLiteral("خطأ في الاتصال بالوحدة");
    }
}

QString onOffText(DeckController::Output o, bool on) {
    if (isLight(o)) return on ? QStringLiteral("مضاء") : QStringLiteral("مطفأ");
    return on ? QStringLiteral("مفتوح") : QStringLiteral("مغلق");
}

}  // namespace

// Reads the options and builds the client without connecting. A bad option does not stop
// construction: it is noted in configProblem_, where a later problem replaces an earlier one, and
// start() then refuses to connect. client_ is set on both paths, so the other methods can use it
// unchecked.
DeckController::DeckController(const Device& device, QObject* parent) : QObject(parent), device_(device) {
    bool ok = true;
    unit_ = device.option(QStringLiteral("unit"), QStringLiteral("1")).toInt(&ok);
    if (!ok || unit_ < 0 || unit_ > 247) configProblem_ = QStringLiteral("رقم الوحدة غير صحيح");
    threshold_ = device.option(QStringLiteral("threshold"), QStringLiteral("200")).toDouble(&ok);
    if (!ok) configProblem_ = QStringLiteral("حد الوزن غير صحيح");
    // Only "open", in any case, opens the barriers on a free deck; any other text keeps them
    // closed.
    barriersOpenWhenFree_ =
        device.option(QStringLiteral("barriers_free"), QStringLiteral("closed")).trimmed().compare(u"open", Qt::CaseInsensitive) == 0;
    brokenValue_ = device.option(QStringLiteral("beam_broken"), QStringLiteral("1")).trimmed() != u"0";
    for (const OutputKey& k : kOutputKeys) {
        const QString v = device.option(QString::fromLatin1(k.key)).trimmed();
        // An output with no number gets no entry in coils_, and that is how apply() and override()
        // know it is not connected.
        if (v.isEmpty()) continue;
        const int coil = v.toInt(&ok);
        if (ok && coil >= 0) coils_.insert(k.output, coil);
        else configProblem_ = QStringLiteral("رقم مخرج غير صحيح: %1").arg(QString::fromLatin1(k.key));
    }
    for (const QString& b : device.option(QStringLiteral("beams")).split(u',', Qt::SkipEmptyParts)) {
        const int input = b.trimmed().toInt(&ok);
        if (ok && input >= 0) beams_ << input;
        else configProblem_ = QStringLiteral("رقم مدخل حساس غير صحيح: %1").arg(b.trimmed());
    }

    if (isSerial(device.address)) {
        auto* rtu = new QModbusRtuSerialClient(this);
        // Unreadable settings fall back to a default LineSettings so that the client can still be
        // completed; the noted problem keeps the port from being opened.
        const auto line = scale::parseLineSettings(device.option(QStringLiteral("settings"), scale::SerialLine::kDefaultSettings));
        if (!line) configProblem_ = QStringLiteral("إعدادات الخط غير صحيحة");
        const scale::LineSettings ls = line.value_or(scale::LineSettings{});
        rtu->setConnectionParameter(QModbusDevice::SerialPortNameParameter, device.address);
        rtu->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, ls.baud);
        rtu->setConnectionParameter(QModbusDevice::SerialParityParameter, ls.parity);
        rtu->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, ls.dataBits);
        rtu->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, ls.stopBits);
        client_ = rtu;
    } else {
        auto* tcp = new QModbusTcpClient(this);
        // host:port, the port 502 when left out ("[::1]:502" for an IPv6 address).
        QString host = device.address.trimmed();
        int port = 502;
        // The last colon separates a port only when it follows any closing bracket. In "[::1]" it
        // is at index 2, before the bracket at 4, so the port stays 502; in "[::1]:1502" it is at
        // 5 and the port becomes 1502.
        const int colon = host.lastIndexOf(u':');
        if (colon > 0 && colon > host.lastIndexOf(u']')) {
            port = host.mid(colon + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535) configProblem_ = QStringLiteral("رقم المنفذ غير صحيح");
            host.truncate(colon);
        }
        // The brackets only mark off the port, so they are removed after it has been cut away.
        if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
        if (host.isEmpty()) configProblem_ = QStringLiteral("عنوان الوحدة غير صحيح");
        tcp->setConnectionParameter(QModbusDevice::NetworkAddressParameter, host);
        tcp->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        client_ = tcp;
    }
    client_->setTimeout(kAnswerMs);
    client_->setNumberOfRetries(1);
    // The state travels as an int because the header only forward-declares the Modbus client.
    connect(client_, &QModbusDevice::stateChanged, this, [this](QModbusDevice::State s) { onLinkState(int(s)); });
    connect(client_, &QModbusDevice::errorOccurred, this, [this](QModbusDevice::Error e) {
        // Other errors are left to the reply that failed, whose handler calls lose() itself.
        if (e == QModbusDevice::ConnectionError || e == QModbusDevice::TimeoutError ||
            e == QModbusDevice::ReplyAbortedError)
            lose(reasonText(e));
    });

    // Text that is not a number reads as 0, so it ends at the 50 ms floor, as poll_ms=10 does.
    pollTimer_.setInterval(qMax(50, device.option(QStringLiteral("poll_ms"), QStringLiteral("200")).toInt()));
    connect(&pollTimer_, &QTimer::timeout, this, &DeckController::poll);
    reconnectTimer_.setInterval(kReconnectMs);
    connect(&reconnectTimer_, &QTimer::timeout, this, &DeckController::connectLink);
}

DeckController::~DeckController() {
    // Signals are cut before the device is closed, so its state change cannot call back into an
    // object being destroyed.
    running_ = false;
    if (client_) {
        client_->disconnect(this);
        client_->disconnectDevice();
    }
}

// With a faulty configuration this reports the problem once and starts no timer, since retrying
// could not help.
void DeckController::start() {
    running_ = true;
    if (!configProblem_.isEmpty()) {
        announce();
        emit linkLost(QStringLiteral("إعدادات وحدة الإشارات «%1» غير صحيحة: %2. لن يتصل البرنامج بها حتى تصحح في الأجهزة.")
                          .arg(device_.name, configProblem_));
        return;
    }
    // The first attempt is made at once and the timer repeats it. A tick during connecting does no
    // harm, because connectLink() acts only on an unconnected client.
    connectLink();
    reconnectTimer_.start();
}

void DeckController::stop() {
    // Cleared first: closing the device may lead to lose(), which would otherwise report a loss
    // and restart the reconnect timer.
    running_ = false;
    pollTimer_.stop();
    reconnectTimer_.stop();
    client_->disconnectDevice();
}

void DeckController::connectLink() {
    if (!running_ || !configProblem_.isEmpty()) return;
    if (client_->state() == QModbusDevice::UnconnectedState) client_->connectDevice();
}

void DeckController::onLinkState(int s) {
    if (s == QModbusDevice::ConnectedState) {
        // An open port or socket is not yet a module that answers: the first answer links.
        open_ = true;
        polling_ = false;
        pollTimer_.start();
        // With no beam and no coil there is nothing to ask the module, so the open connection
        // itself has to count as the link.
        if (beams_.isEmpty() && coils_.isEmpty()) becomeLinked();
        else poll();
    } else if (s == QModbusDevice::UnconnectedState) {
        open_ = false;
        // Only the first failed attempt gets through; later retries find lostReported_ set and
        // stay silent until a link succeeds.
        if (linked_ || !lostReported_) lose(reasonText(QModbusDevice::ConnectionError));
    }
}

void DeckController::becomeLinked() {
    linked_ = true;
    lostReported_ = false;
    // Forgetting what was sent makes the apply() below write every connected output that wanted()
    // names, since the module may have been restarted or switched meanwhile.
    written_.clear();
    // After a loss nobody knows what the deck did meanwhile: all red until it changes.
    if (wasLinked_) holdRed_ = true;
    // Set after the test above, so the very first link starts from the deck's state and only later
    // ones hold red.
    wasLinked_ = true;
    reconnectTimer_.stop();
    apply();
    announce();
    emit linkRestored();
}

void DeckController::lose(const QString& reason) {
    // Flags first: dropping the link below reports its state change back here.
    const bool report = running_ && (linked_ || !lostReported_);
    if (report) lostReported_ = true;
    // Replies already under way carry the old number and are ignored when they arrive, so a late
    // error cannot break the next link.
    ++link_;
    linked_ = false;
    open_ = false;
    // The old readings stay in beamRead_, but beamsClear() refuses until a fresh answer sets this
    // again.
    beamsKnown_ = false;
    polling_ = false;
    written_.clear();
    pollTimer_.stop();
    if (running_ && configProblem_.isEmpty() && !reconnectTimer_.isActive()) reconnectTimer_.start();
    // While running, the state change this causes finds linked_ false and lostReported_ true, so
    // it does not enter here a second time.
    if (client_->state() != QModbusDevice::UnconnectedState) client_->disconnectDevice();
    if (report) {
        QString message = QStringLiteral("انقطع الاتصال بوحدة الإشارات «%1» (%2)؛ تعود كل الإشارات حمراء حين يعود الاتصال، "
                                         "ويحاول البرنامج الاتصال من جديد.")
                              .arg(device_.name, device_.address);
        if (!reason.isEmpty()) message += QStringLiteral(" السبب: %1.").arg(reason);
        emit linkLost(message);
    }
    if (running_) announce();
}

void DeckController::poll() {
    // One read at a time: with a module slower than the poll interval, requests would otherwise
    // pile up.
    if (!open_ || polling_) return;
    QModbusDataUnit unit;
    if (!beams_.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(beams_.cbegin(), beams_.cend());
        // One request spans the lowest to the highest beam. Beams 2 and 5 give start 2 and count
        // 4, so inputs 3 and 4 are read too but never consulted.
        unit = QModbusDataUnit(QModbusDataUnit::DiscreteInputs, *lo, quint16(*hi - *lo + 1));
    } else if (!coils_.isEmpty()) {
        // Nothing to read but the link itself: one coil keeps an RTU link honest.
        unit = QModbusDataUnit(QModbusDataUnit::Coils, coils_.first(), 1);
    } else {
        return;
    }
    QModbusReply* reply = client_->sendReadRequest(unit, unit_);
    // No reply object means the request was not even sent, which is treated as a lost link.
    if (!reply) {
        lose(reasonText(client_->error()));
        return;
    }
    polling_ = true;
    // link_ is captured by value at sending time, to be compared with the current count when the
    // answer comes.
    auto done = [this, reply, link = link_] {
        reply->deleteLater();
        if (link != link_) return;  // an answer from before the link was lost
        polling_ = false;
        if (reply->error() != QModbusDevice::NoError) {
            lose(reasonText(reply->error()));
            return;
        }
        const QModbusDataUnit r = reply->result();
        // The first good answer makes the link. That writes the outputs, and a failed write may
        // drop the link again, hence the check of open_ that follows.
        if (!linked_) becomeLinked();
        if (!open_) return;
        if (r.registerType() != QModbusDataUnit::DiscreteInputs) return;
        // The index is relative to the start address: with start 2, index 3 is input 5.
        for (qsizetype i = 0; i < r.valueCount(); ++i) beamRead_.insert(r.startAddress() + int(i), r.value(i) != 0);
        beamsKnown_ = true;
    };
    // A reply that is already finished will not emit its signal again, so it is handled directly.
    if (reply->isFinished()) done();
    else connect(reply, &QModbusReply::finished, this, done);
}

QMap<DeckController::Output, bool> DeckController::wanted() const {
    using O = Output;
    // Built up in layers: the hold replaces the deck's own values, and overrides are laid over
    // either. An output missing from the map is left as it is.
    QMap<Output, bool> w;
    if (holdRed_) {
        // The barriers are left out on purpose of the map, so after a lost link they do not move
        // until the hold ends or someone overrides them.
        w = {{O::EntryGreen, false}, {O::EntryRed, true}, {O::ExitGreen, false}, {O::ExitRed, true}};
    } else {
        switch (deck_) {
        case Deck::Free:
            w = {{O::EntryGreen, true}, {O::EntryRed, false}, {O::ExitGreen, false}, {O::ExitRed, true},
                 {O::EntryBarrier, barriersOpenWhenFree_}, {O::ExitBarrier, barriersOpenWhenFree_}};
            break;
        case Deck::Occupied:
            w = {{O::EntryGreen, false}, {O::EntryRed, true}, {O::ExitGreen, false}, {O::ExitRed, true},
                 {O::EntryBarrier, false}, {O::ExitBarrier, false}};
            break;
        case Deck::Released:
            w = {{O::EntryGreen, false}, {O::EntryRed, true}, {O::ExitGreen, true}, {O::ExitRed, false},
                 {O::EntryBarrier, false}, {O::ExitBarrier, true}};
            break;
        }
    }
    // Last, so that an operator's choice wins even during the all-red hold.
    for (auto it = overrides_.cbegin(); it != overrides_.cend(); ++it) w.insert(it.key(), it.value());
    return w;
}

void DeckController::apply() {
    if (!linked_) return;
    const QMap<Output, bool> w = wanted();
    for (auto it = w.cbegin(); it != w.cend(); ++it) {
        if (!coils_.contains(it.key())) continue;
        const int coil = coils_.value(it.key());
        const auto known = written_.constFind(coil);
        // Only changes are sent. Going from Occupied to Released, with all outputs connected and
        // no override, writes three coils: exit green on, exit red off, exit barrier on.
        if (known != written_.cend() && known.value() == it.value()) continue;
        write(coil, it.value());
        // A failed write has already called lose() and emptied written_; going on would send to a
        // closed link.
        if (!linked_) return;
    }
}

void DeckController::write(int coil, bool on) {
    QModbusDataUnit unit(QModbusDataUnit::Coils, coil, 1);
    unit.setValue(0, on ? 1 : 0);
    QModbusReply* reply = client_->sendWriteRequest(unit, unit_);
    if (!reply) {
        lose(reasonText(client_->error()));
        return;
    }
    // Noted on sending, not on the answer, so that a second apply() does not repeat the write. It
    // must come before done(), because a failure there clears written_ and this value must not
    // survive it.
    written_.insert(coil, on);
    auto done = [this, reply, link = link_] {
        reply->deleteLater();
        if (link != link_) return;
        if (reply->error() != QModbusDevice::NoError) lose(reasonText(reply->error()));
    };
    if (reply->isFinished()) done();
    else connect(reply, &QModbusReply::finished, this, done);
}

// The order is the priority: a missing link hides the hold, and the hold hides the deck's own
// state.
DeckController::State DeckController::state() const {
    if (!linked_) return State::NoLink;
    if (holdRed_) return State::AllRed;
    switch (deck_) {
    case Deck::Free: return State::Free;
    case Deck::Occupied: return State::Occupied;
    case Deck::Released: return State::Released;
    }
    return State::Free;
}

void DeckController::announce() {
    const State s = state();
    // shown_ is empty at first, so the first state is announced whatever it is; afterwards only
    // changes are.
    if (shown_ && *shown_ == s) return;
    shown_ = s;
    emit stateChanged(s);
}

QString DeckController::stateText(State s) {
    switch (s) {
    case State::NoLink: return QStringLiteral("لا اتصال بوحدة الإشارات");
    case State::AllRed: return QStringLiteral("كل الإشارات حمراء بعد انقطاع الاتصال");
    case State::Free: return QStringLiteral("الميزان فارغ");
    case State::Occupied: return QStringLiteral("سيارة على الميزان");
    case State::Released: return QStringLiteral("حفظت التذكرة: المخرج مفتوح");
    }
    return QString();
}

QString DeckController::outputText(Output o) {
    switch (o) {
    case Output::EntryGreen: return QStringLiteral("ضوء المدخل الأخضر");
    case Output::EntryRed: return QStringLiteral("ضوء المدخل الأحمر");
    case Output::ExitGreen: return QStringLiteral("ضوء المخرج الأخضر");
    case Output::ExitRed: return QStringLiteral("ضوء المخرج الأحمر");
    case Output::EntryBarrier: return QStringLiteral("حاجز المدخل");
    case Output::ExitBarrier: return QStringLiteral("حاجز المخرج");
    }
    return QString();
}

// The state is kept even while the link is down; apply() then does nothing and becomeLinked()
// catches up.
void DeckController::setDeck(Deck d) {
    if (d == deck_) return;
    deck_ = d;
    // A change of the deck ends the hold after a lost link; a free deck ends every override.
    holdRed_ = false;
    // Overrides last through Occupied and Released and end when the vehicle has left.
    if (d == Deck::Free) overrides_.clear();
    apply();
    announce();
}

void DeckController::weight(double w) {
    // A weight exactly at the threshold changes nothing. With 200, a reading of 201 occupies a
    // free deck, 200 keeps the current state and 199 frees it. A Released deck stays released
    // while the weight remains above.
    if (w > threshold_ && deck_ == Deck::Free) setDeck(Deck::Occupied);
    else if (w < threshold_ && deck_ != Deck::Free) setDeck(Deck::Free);
}

void DeckController::ticketSaved() {
    // Ignored on a free deck, so a ticket saved without a vehicle does not open the exit.
    if (deck_ == Deck::Occupied) setDeck(Deck::Released);
}

bool DeckController::beamsClear(QString* why) const {
    // A deck without beams passes even without a link; with beams, an unknown reading counts as a
    // refusal.
    if (beams_.isEmpty()) return true;
    if (!linked_ || !beamsKnown_) {
        if (why) *why = QStringLiteral("تعذرت قراءة حساسات الميزان: لا اتصال بوحدة الإشارات «%1»").arg(device_.name);
        return false;
    }
    // The comparison covers both kinds of wiring: with beam_broken=0, an input reading 0 is an
    // interrupted beam. One such beam is enough to refuse.
    for (int b : beams_)
        if (beamRead_.value(b) == brokenValue_) {
            if (why) *why = QStringLiteral("السيارة ليست بالكامل على الميزان");
            return false;
        }
    return true;
}

bool DeckController::override(Database& db, const AppSession& session, Output o, bool on, const QString& reason,
                              QString* why) {
    if (session.permLevel() < 2) {
        if (why) *why = QStringLiteral("تشغيل الإشارات والحواجز يدويا يحتاج صلاحية المستوى الثاني أو أعلى");
        return false;
    }
    // Reduces a reason made only of spaces to nothing, so it is refused like an empty one.
    const QString because = reason.simplified();
    if (because.isEmpty()) {
        if (why) *why = QStringLiteral("اكتب سبب تشغيل الإشارة أو الحاجز يدويا");
        return false;
    }
    if (!coils_.contains(o)) {
        if (why) *why = QStringLiteral("%1 غير موصول بوحدة الإشارات «%2»").arg(outputText(o), device_.name);
        return false;
    }
    // Taken before the new override is entered, or the audit entry would show the same value
    // twice.
    const bool before = wanted().value(o);
    // The audit entry comes before the switch: if writing it throws, overrides_ is untouched and
    // no coil is written.
    db.transaction([&] {
        AuditEntry e;
        e.action = audit::DeckOverride;
        e.before = QStringLiteral("الميزان %1، %2: %3").arg(device_.scale).arg(outputText(o), onOffText(o, before));
        e.after = QStringLiteral("الميزان %1، %2: %3، السبب: %4").arg(device_.scale).arg(outputText(o), onOffText(o, on), because);
        writeAudit(db, session, e);
    });
    overrides_.insert(o, on);
    apply();
    return true;
}

void DeckController::clearOverrides() {
    // Overrides do not enter into state(), so only the end of a hold can change what is announced.
    const bool was = holdRed_;
    overrides_.clear();
    holdRed_ = false;
    apply();
    if (was) announce();
}

}  // namespace wb::devices
