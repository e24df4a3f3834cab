#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "devices/devicehub.h"
#include "devices/photostore.h"
#include "supervision/deckwatch.h"
#include "shell/screencontext.h"

class QLabel;
class QRadioButton;

namespace wb {

class StableCapture;
namespace scale {
class MyComm;
}

// A weighing screen's side of the scale's devices: the live weight goes to the
// deck's lights and the remote displays, a broken beam refuses the capture,
// every capture asks the cameras for pictures, a plate reading is offered, and
// the save takes the pictures that came. With no device stored for the scale
// it does nothing.
class DeckLink : public QObject {
    Q_OBJECT
public:
    // trailerOption: the screen's "وزن المقطورة" destination (which part a capture is for).
    // deckLabel shows the deck's lights when the scale has a signal module.
    DeckLink(const ScreenContext& ctx, scale::MyComm& comm, StableCapture& gate, const QRadioButton* trailerOption,
             QLabel* deckLabel, QObject* parent = nullptr);

    bool active() const { return hub_ != nullptr; }
    // The pictures of the captures since the last save or clear.
    QList<devices::Photo> photos() const { return photos_; }
    // What a plate camera last read since the last save ("" for nothing).
    QString plate() const { return plate_; }
    // The suspect step the deck showed before the last capture, for the review rules.
    std::optional<supervision::DeckStep> deckStep() const { return step_; }
    // The step was saved (its pictures taken with it); cameras whose picture
    // could not be written are said in the status line.
    void saved(const QStringList& photoFailures);
    // The screen cleared or loaded another vehicle: its pictures are dropped.
    void cleared();

signals:
    void status(const QString& text);
    void plateRead(const QString& plate);

private:
    QPointer<devices::DeviceHub> hub_;
    QPointer<supervision::DeckWatch> watch_;
    std::optional<supervision::DeckStep> step_;
    QList<devices::Photo> photos_;
    QString plate_;
    QSet<int> batches_;  // the camera requests of this screen's captures
};

}  // namespace wb
