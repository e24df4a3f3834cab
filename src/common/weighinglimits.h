#pragma once
#include <QString>

namespace wb {

// The limits of a scale used for trade, in its weight unit: the scale
// interval d, the capacity Max and the minimum Min. Switched off (the
// default) they judge nothing and every weight is Ok.
struct WeighingLimits {
    bool on = false;
    double interval = 0;  // d
    double max = 0;       // Max
    double min = 0;       // Min; 20 d unless set

    enum class Verdict { Ok, NotMultiple, OverCapacity, BelowMin };
    // A weight the scale may not show is NotMultiple or OverCapacity (above
    // Max + 9 d); BelowMin may be taken but is marked.
    Verdict judge(double weight) const;

    // Decimal places of the interval: what a weight is printed to.
    int places() const;
    // The weight to the interval's places ("12.30" under d = 0.02); off: as the
    // display shows numbers.
    QString format(double weight) const;

    // Texts from the settings: d, Max and Min (empty Min is 20 d). Nothing
    // judged unless d and Max are positive; *why says what is wrong.
    static bool fromTexts(bool on, const QString& interval, const QString& max, const QString& min, WeighingLimits* out,
                          QString* why);

    // The operator's sentence for a refused weight.
    QString refusal(double weight, Verdict v) const;
};

// What a ticket prints beside a weight under the minimum.
inline const QString kBelowMinimumText = QStringLiteral("أقل من الحد الأدنى");
inline const QString kOverCapacityText = QStringLiteral("الحمولة تتجاوز سعة الميزان");
inline const QString kNoFreshReadingText = QStringLiteral("لا توجد قراءة حديثة من الميزان");

}  // namespace wb
