#pragma once
#include "admin/scalesettings.h"
#include "scale/readingcycle.h"
#include "scale/serialline.h"

#include <QObject>
#include <QTimer>

namespace wb {

// The scale settings' live test: the typed settings on the typed port, read
// by the weighing screens' own reading cycle. A weighing screen that holds
// the port already shares its open line.
class ScaleTest : public QObject, private scale::CycleHost {
    Q_OBJECT
public:
    struct Reading {
        QString received;    // the text of the tick, control characters made visible
        bool extracted = false;
        QString weightText;  // as cut out of the text
        double value = 0;
        bool silent = false;  // the silence limit was reached ("Dc")
    };

    explicit ScaleTest(QObject* parent = nullptr);
    ~ScaleTest() override;

    // Settings file with the [ports] map (default: settings.ini beside the executable).
    void setPortMapFile(const QString& path) { line_.setPortMapFile(path); }
    // Opens the port and starts ticking; false with an Arabic sentence in *why.
    bool start(const ScaleSettingsText& typed, QString* why);
    void stop();
    bool running() const { return line_.isOpen(); }
    scale::SerialLine& line() { return line_; }
    const scale::CycleSettings& cycleSettings() const { return cycle_.settings; }

    // One tick now; what it received and extracted.
    Reading tick();

signals:
    void reading(const wb::ScaleTest::Reading& r);

private:
    void showNumber(double) override {}
    void showSuffix(const QString&) override {}

    scale::SerialLine line_;
    scale::ReadingCycle cycle_;
    QTimer timer_;
};

}  // namespace wb
