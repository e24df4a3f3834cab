#pragma once
#include <QDialog>

class QLabel;

namespace wb {

struct AppSession;

// The first window of a run. A click or any key hands over (proceed());
// the close label ends the run (closeRequested()).
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(const AppSession& session, QWidget* parent = nullptr);

    static QString versionText();

signals:
    void proceed();
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool handedOver_ = false;
    void handOver();
};

}  // namespace wb
