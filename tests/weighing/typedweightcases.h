#pragma once
// The weights an operator may type into a weighing screen's weight box and
// what becomes of each: refused with the box's message, or read as a number
// (a zero truck weight then meets the screen's own zero rule).
#include "common/typedweight.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

namespace wb::test {

inline void typedWeightRows() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("fault");     // TypedWeightFault
    QTest::addColumn<double>("value");  // the number when accepted
    const int ok = int(TypedWeightFault::None), bad = int(TypedWeightFault::NotANumber),
              big = int(TypedWeightFault::TooLarge);
    auto row = [](const char* name, const QString& t, int f, double v = 0) { QTest::newRow(name) << t << f << v; };
    row("grouped 12,500", QStringLiteral("12,500"), bad);
    row("grouped 30,000", QStringLiteral("30,000"), bad);
    row("arabic thousands separator", QStringLiteral("12\u066C500"), bad);
    row("minus", QStringLiteral("-5000"), bad);
    row("plus", QStringLiteral("+5000"), bad);
    row("exponent", QStringLiteral("1e308"), bad);
    row("hex prefix", QStringLiteral("&H7FFFFFFF"), bad);
    row("blank inside", QStringLiteral("1 2"), bad);
    row("two points", QStringLiteral("12.5.1"), bad);
    row("four decimals", QStringLiteral("12.5001"), bad);
    row("unit", QStringLiteral("12500kg"), bad);
    row("minus zero", QStringLiteral("-0"), bad);
    row("twenty nines", QStringLiteral("99999999999999999999"), big);
    row("one above the scale's 7 digits", QStringLiteral("10000000"), big);
    row("the scale's largest", QStringLiteral("9999999"), ok, 9999999);
    row("blank before", QStringLiteral(" 12"), ok, 12);
    row("one arabic-indic digit among ascii", QStringLiteral("12\u066500"), ok, 12500);
    row("arabic-indic digits", QStringLiteral("\u0661\u0662\u0665\u0660\u0660"), ok, 12500);
    row("extended arabic-indic digits", QStringLiteral("\u06F1\u06F2\u06F5\u06F0\u06F0"), ok, 12500);
    row("decimal", QStringLiteral("12.5"), ok, 12.5);
    row("arabic decimal separator", QStringLiteral("12\u066B5"), ok, 12.5);
    row("half", QStringLiteral("0.5"), ok, 0.5);
    row("zero", QStringLiteral("0"), ok, 0);
    row("zero point zero", QStringLiteral("0.0"), ok, 0);
    row("arabic-indic zero", QStringLiteral("\u0660"), ok, 0);
    row("empty", QString(), ok, 0);
}

// Types text key by key as a keyboard would, Arabic letters and digits too
// (QTest::keyClicks takes Latin-1 only).
inline void typeInto(QLineEdit* box, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
        QCoreApplication::sendEvent(box, &release);
    }
}

}  // namespace wb::test
