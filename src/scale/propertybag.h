#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

namespace wb::scale {

// The host's property store of a control: writes in a fixed order, skipping a
// value equal to its written default; reads fall back to a default.
class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    virtual QVariant read(const QString& key, const QVariant& defaultValue) const = 0;
    // An invalid defaultValue means "no default": the value is always stored.
    void write(const QString& key, const QVariant& value, const QVariant& defaultValue = QVariant()) {
        if (defaultValue.isValid() && value == defaultValue) return;
        store(key, value);
    }

protected:
    virtual void store(const QString& key, const QVariant& value) = 0;
};

// In memory, keeping the order of the writes.
class MemoryPropertyBag : public PropertyBag {
public:
    QVariant read(const QString& key, const QVariant& defaultValue) const override;
    QStringList keys() const;
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const { return read(key, QVariant()); }
    void set(const QString& key, const QVariant& value) { store(key, value); }
    void clear() { entries_.clear(); }

protected:
    void store(const QString& key, const QVariant& value) override;

private:
    QList<QPair<QString, QVariant>> entries_;
};

// Backed by a QSettings group (a form's stored properties on disk).
class SettingsPropertyBag : public PropertyBag {
public:
    SettingsPropertyBag(QSettings& settings, const QString& group) : settings_(settings), group_(group) {}
    QVariant read(const QString& key, const QVariant& defaultValue) const override;

protected:
    void store(const QString& key, const QVariant& value) override;

private:
    QSettings& settings_;
    QString group_;
};

}  // namespace wb::scale
