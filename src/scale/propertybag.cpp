/*
 * Two stores behind one read/store pair: a list searched from the front, and keys under a
 * QSettings group. A key that was not stored reads back as the default the caller passes.
 */
#include "scale/propertybag.h"

#include <QSettings>

namespace wb::scale {

QVariant MemoryPropertyBag::read(const QString& key, const QVariant& defaultValue) const {
    for (const auto& e : entries_)
        if (e.first == key) return e.second;
    return defaultValue;
}

QStringList MemoryPropertyBag::keys() const {
    QStringList out;
    for (const auto& e : entries_) out << e.first;
    return out;
}

bool MemoryPropertyBag::contains(const QString& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return true;
    return false;
}

// A known key keeps its place and only its value changes, so keys() gives the order of first
// writes without duplicates.
void MemoryPropertyBag::store(const QString& key, const QVariant& value) {
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    entries_.append({key, value});
}

QVariant SettingsPropertyBag::read(const QString& key, const QVariant& defaultValue) const {
    return settings_.value(group_ + u'/' + key, defaultValue);
}

void SettingsPropertyBag::store(const QString& key, const QVariant& value) {
    settings_.setValue(group_ + u'/' + key, value);
}

}  // namespace wb::scale
