#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

namespace wb {

// The small navigation bar of a data control: first, previous, next, last,
// and the position as "n / N"; optionally add and delete buttons.
class NavBar : public QWidget {
    Q_OBJECT
public:
    explicit NavBar(bool withEditing = false, QWidget* parent = nullptr);

    // Enables the buttons for the position (0-based) among count rows.
    void setPosition(int row, int count);

    QPushButton* First;
    QPushButton* Previous;
    QPushButton* Next;
    QPushButton* Last;
    QPushButton* Add = nullptr;
    QPushButton* Remove = nullptr;
    QLabel* Caption;

signals:
    void firstClicked();
    void previousClicked();
    void nextClicked();
    void lastClicked();
    void addClicked();
    void removeClicked();
};

}  // namespace wb
