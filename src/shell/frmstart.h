#pragma once
#include <QWidget>

class QFrame;
class QLabel;

namespace wb {

struct AppSession;
class PictureButton;

// The start screen: two large tiles (first and second weighing) and three
// small ones (review, reports, exit) on one frame kept centred.
class FrmStart : public QWidget {
    Q_OBJECT
public:
    explicit FrmStart(const AppSession& session, QWidget* parent = nullptr);
    QFrame* tileFrame() const { return Frame1; }

signals:
    // Name of the tile: "Image1", "Image2", "Image4", "Image6" or "Image7".
    void tileClicked(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void placeFrame();
    PictureButton* addTile(const char* name, const QString& icon, const QString& caption, int size, bool pressedBorder,
                           QWidget* parentBox);

    QLabel* lblcom;
    QFrame* Frame1;
    PictureButton* Image7 = nullptr;
};

}  // namespace wb
