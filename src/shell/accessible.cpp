/*
 * Supplies accessibility interfaces for picture buttons and combo boxes in place of the toolkit's
 * own. Once installAccessibleControls has registered controlInterface, Qt calls it with a class
 * name and an object and gets a wrapper for the two kinds it knows. A combo box wrapper creates
 * the interface of a list row when it is first asked for, keeps its id by row number and deletes
 * it in its destructor. Row interfaces work on the live combo box, so choosing one changes the
 * selection and sends the signals of an operator's choice.
 */
#include "shell/accessible.h"

#include "shell/picturebutton.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPointer>

namespace wb {

namespace {

class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureButton* b) : QAccessibleWidget(b, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        // The caption; a caption drawn as the button's own text; its hint.
        const auto* b = static_cast<const PictureButton*>(widget());
        if (!b->accessibleName().isEmpty()) return b->accessibleName();
        if (!b->text().isEmpty()) return b->text();
        return b->toolTip();
    }
    // The press action goes first in the list, and doAction routes it to click(), so a press runs
    // the button's ordinary clicked handlers.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            static_cast<PictureButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// One entry of a combo box's list: pressing it chooses it, as a click in the
// open list does.
class ComboItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ComboItemAccessible(QComboBox* box, int row) : box_(box), row_(row) {}

    // box_ turns null when the combo box is destroyed, and row_ can pass the end when the list
    // shrinks, so validity is worked out at each use.
    bool isValid() const override { return box_ && row_ < box_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return box_ ? box_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(box_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? box_->itemText(row_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // A row reports the rectangle of the whole combo box, not its place in the open list.
    QRect rect() const override {
        return box_ ? QRect(box_->mapToGlobal(QPoint(0, 0)), box_->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = box_->currentIndex() == row_;
        s.disabled = !box_->isEnabled();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The action base sits at another address than the interface base, so the cast must happen
        // before the pointer turns into void*.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !isValid() || !box_->isEnabled()) return;
        // The index changes before the signals go out, so handlers that read the combo box already
        // see the new row.
        box_->setCurrentIndex(row_);
        // What a choice in the open list reports; screens may act on it.
        emit box_->activated(row_);
        emit box_->textActivated(box_->itemText(row_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QComboBox* box() const { return box_; }
    int row() const { return row_; }

private:
    QPointer<QComboBox> box_;
    int row_;
};

class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    ~ComboBoxAccessible() override {
        for (QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
    }

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    // Number of children ahead of the rows: an editable box has its line edit as child 0. With
    // three rows it then has four children, and child 3 is row 2.
    int offset() const { return box()->isEditable() && box()->lineEdit() ? 1 : 0; }

    // The text typed or shown is the value; the name stays the label's.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return offset() + box()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0) return nullptr;
        if (index < offset()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        const int row = index - offset();
        if (row >= box()->count()) return nullptr;
        // The cache is keyed by row, not by text: after the list changes, an existing interface
        // describes whatever entry now has that row.
        if (QAccessible::Id id = items_.value(row)) return QAccessible::accessibleInterface(id);
        auto* item = new ComboItemAccessible(box(), row);
        items_.insert(row, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (!c) return -1;
        // Row interfaces have a null object(), and a missing line edit is null too; testing
        // offset() first keeps the two from matching as child 0.
        if (offset() && c->object() == box()->lineEdit()) return 0;
        if (const auto* item = dynamic_cast<const ComboItemAccessible*>(c); item && item->box() == box())
            return offset() + item->row();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (offset() && box()->lineEdit()->rect().contains(box()->lineEdit()->mapFromGlobal(QPoint(x, y))))
            return child(0);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override { return offset() ? child(0) : nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        // Either action toggles the list, closing it when it is already open.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    mutable QHash<int, QAccessible::Id> items_;
};

// Qt tries an object's own class name first and then those of its base classes, so subclasses of
// these controls get the same wrappers unless something else answers for their own name. A null
// result passes the request on.
QAccessibleInterface* controlInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("wb::PictureButton")) {
        if (auto* b = qobject_cast<PictureButton*>(object)) return new PictureButtonAccessible(b);
    } else if (className == QLatin1String("QComboBox")) {
        if (auto* c = qobject_cast<QComboBox*>(object)) return new ComboBoxAccessible(c);
    }
    return nullptr;
}

}  // namespace

void installAccessibleControls() { QAccessible::installFactory(controlInterface); }

}  // namespace wb
