/*
 * Turns the built-in table text into a list of Qt presets and answers lookups by name from it. The
 * text is parsed once, on the first call of indicatorPresets, and the constant list then lives
 * until the program ends, so pointers into it from findIndicatorPreset can be kept.
 */
#include "scale/indicators.h"

#include "scale/indicators_text.h"
#include "scale/indicatortable.h"

namespace wb::scale {

namespace {
QList<IndicatorPreset> load() {
    QList<IndicatorPreset> out;
    std::string error;
    for (const auto& r : table::parseTable(table::builtinIndicatorTable(), &error)) {
        // Latin-1 maps byte 0x02 or 0xE9 to the character of the same value, so markers and frames
        // keep their exact bytes.
        auto bytes = [](const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); };
        IndicatorPreset p;
        p.name = QString::fromStdString(r.name);
        p.caption = QString::fromUtf8(r.caption.data(), qsizetype(r.caption.size()));
        p.before = bytes(r.before);
        p.after = bytes(r.after);
        // parseTable has already held digits to 0..32767, so the narrowing loses nothing.
        p.digits = qint16(r.digits);
        p.line = bytes(r.line);
        p.unit = QString::fromUtf8(r.unit.data(), qsizetype(r.unit.size()));
        p.decimalDigit = qint16(r.decimalDigit);
        p.checkSum = qint16(r.checkSum);
        p.frameTemplate = bytes(r.frame);
        p.testFrame = bytes(r.testFrame);
        p.testWeight = r.testWeight;
        out << p;
    }
    return out;
}
}  // namespace

const char* indicatorTableText() { return table::builtinIndicatorTable(); }

const QList<IndicatorPreset>& indicatorPresets() {
    static const QList<IndicatorPreset> presets = load();
    return presets;
}

const IndicatorPreset* findIndicatorPreset(const QString& name) {
    for (const IndicatorPreset& p : indicatorPresets())
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace wb::scale
