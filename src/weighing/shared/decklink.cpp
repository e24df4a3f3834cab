#include "weighing/shared/decklink.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "devices/devicehub.h"
#include "scale/mycomm.h"
#include "weighing/shared/stablecapture.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "devices/deck.h"
#include "devices/deckoverride.h"

namespace wb {

DeckLink::DeckLink(const ScreenContext& ctx, scale::MyComm& comm, StableCapture& gate, const QRadioButton* trailerOption,
                   QLabel* deckLabel, QObject* parent)
    : QObject(parent) {
    // The review rules watch the deck with or without devices around it.
    guarded(ctx.prompter, [&] { watch_ = &supervision::DeckWatch::of(ctx.db, ctx.session, ctx.prompter); });
    if (watch_ && watch_->watching()) {
        connect(&comm, &scale::MyComm::GetWeight, watch_, &supervision::DeckWatch::weight);
        connect(watch_, &supervision::DeckWatch::status, this, &DeckLink::status);
        connect(&gate, &StableCapture::taken, this, [this] {
            if (watch_) step_ = watch_->captured();
        });
    }
    devices::DeviceHub* hub = nullptr;
    guarded(ctx.prompter, [&] { hub = &devices::DeviceHub::of(ctx.db, ctx.session, ctx.prompter); });
    if (!hub || !hub->hasDevices()) return;
    hub_ = hub;
    // The weight with its stable/moving judgement: a remote display repeats
    // the mark even where the screen shows none. Judged weights come after the
    // judgement (Judged); without judging each weight goes as it is read.
    if (hub->hasDisplays()) comm.setJudgeForDevices(true);
    connect(&comm, &scale::MyComm::GetWeight, hub, [hub, c = &comm](double w) {
        if (!c->judging()) hub->weight(w, scale::Stability::Unknown);
    });
    // Each weight with its own judgement: two frames of one tick may differ.
    connect(&comm, &scale::MyComm::Judged, hub, [hub, c = &comm](double w, bool stable) {
        if (c->judging()) hub->weight(w, stable ? scale::Stability::Stable : scale::Stability::Motion);
    });
    connect(hub, &devices::DeviceHub::status, this, &DeckLink::status);
    connect(hub, &devices::DeviceHub::plateRead, this, [this](const QString& plate) {
        plate_ = plate;
        emit plateRead(plate);
    });
    if (devices::DeckController* deck = hub->deck(); deck && deckLabel) {
        // The lights as the driver sees them, red or green, with the module's state.
        auto show = [deck, label = QPointer<QLabel>(deckLabel)] {
            if (!label) return;
            using S = devices::DeckController::State;
            const S s = deck->state();
            const bool green = s == S::Free || s == S::Released;
            label->setText(devices::DeckController::stateText(s));
            label->setAccessibleName(label->text());
            label->setStyleSheet(green ? QStringLiteral("color: white; background: #2e7d32; padding: 3px; font-weight: bold;")
                                       : QStringLiteral("color: white; background: #c62828; padding: 3px; font-weight: bold;"));
        };
        deckLabel->show();
        show();
        connect(hub, &devices::DeviceHub::deckChanged, deckLabel, show);
        // The hand override beside the lights: shown with them, for level 2 and up.
        if (auto* button = deckLabel->window()->findChild<QPushButton*>(QStringLiteral("BtnDeckOverride"))) {
            button->show();
            button->setEnabled(ctx.session.permLevel() >= 2);
            connect(button, &QPushButton::clicked, this, [this, ctx, button] {
                if (!hub_ || !hub_->deck()) return;  // the devices were changed meanwhile
                auto* dialog = new devices::DlgDeckOverride(*hub_->deck(), ctx.db, ctx.session, ctx.prompter, button->window());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                connect(dialog, &devices::DlgDeckOverride::applied, this, &DeckLink::status);
                dialog->open();
            });
        }
    }
    gate.setRefusal([this] { return hub_ ? hub_->captureRefusal() : QString(); });
    // The part being captured is the screen's destination choice at that moment.
    connect(&gate, &StableCapture::taken, this, [this, trailerOption] {
        if (!hub_) return;
        if (const int batch = hub_->capture(trailerOption && trailerOption->isChecked())) batches_.insert(batch);
    });
    connect(hub, &devices::DeviceHub::photoTaken, this, [this](int batch, const devices::Photo& p) {
        if (!batches_.contains(batch)) return;  // another screen's capture
        // A new capture of a part replaces that part's pictures.
        photos_.erase(std::remove_if(photos_.begin(), photos_.end(),
                                     [&p](const devices::Photo& q) { return q.trailer == p.trailer && q.camera == p.camera; }),
                      photos_.end());
        photos_ << p;
    });
}

void DeckLink::saved(const QStringList& photoFailures) {
    step_.reset();
    photos_.clear();
    plate_.clear();
    batches_.clear();
    if (!hub_) return;
    hub_->ticketSaved();
    if (!photoFailures.isEmpty())
        emit status(QStringLiteral("لم تحفظ صورة الكاميرا: %1").arg(photoFailures.join(QStringLiteral("، "))));
}

void DeckLink::cleared() {
    // The plate stays: it was read as the vehicle drove on, before the
    // operator loaded or cleared anything.
    step_.reset();
    photos_.clear();
    batches_.clear();
}

}  // namespace wb
