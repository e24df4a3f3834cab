#pragma once
#include <QLabel>
#include <QPixmap>

namespace wb {

// A clickable picture: optional sunken border while pressed, optional
// highlighted picture while the mouse is over it. Assistive technology sees a
// button named by its accessible name (its caption), else its text or tool
// tip, whose press action clicks it.
class PictureButton : public QLabel {
    Q_OBJECT
public:
    explicit PictureButton(const QPixmap& normal, QWidget* parent = nullptr);
    void setPressedBorder(bool on) { pressedBorder_ = on; }
    void setHoverPixmap(const QPixmap& p) { hover_ = p; }
    bool isPressedDown() const { return down_; }
    bool showsHover() const { return showingHover_; }
    // The normal picture again (the owner calls it when the mouse moves
    // over the rest of the screen).
    void showNormal();
    void showHover();
    // A click without the mouse (the press action): nothing while disabled.
    void click();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    QPixmap normal_, hover_;
    bool pressedBorder_ = false;
    bool down_ = false;
    bool showingHover_ = false;
};

}  // namespace wb
