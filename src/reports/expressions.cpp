/*
 * Parses the small texts a report is set up with, and evaluates them: formulas of the form
 * name='value' and conditions such as {table.field} >= 10. Both parsers walk the text with one
 * index that the helper readers move forward, and accept it only when the index reaches the end.
 * Condition::parse stores the comparison value as a number or as text, and that type later decides
 * how matches compares. toNumber is the shared rule for what counts as a number.
 */
#include "reports/expressions.h"

#include <QRegularExpression>

namespace wb::reports {

namespace {

// Letters outside ASCII are refused, so an Arabic name is no identifier here.
bool isIdentStart(QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetter()); }
bool isIdentChar(QChar c) { return isIdentStart(c) || (c.unicode() < 128 && c.isDigit()); }

void skipBlanks(const QString& s, qsizetype& i) {
    while (i < s.size() && s[i].isSpace()) ++i;
}

QString readIdent(const QString& s, qsizetype& i) {
    const qsizetype start = i;
    if (i < s.size() && isIdentStart(s[i])) {
        ++i;
        while (i < s.size() && isIdentChar(s[i])) ++i;
    }
    // Empty when no identifier starts here, with i left where it was; callers take that as a
    // missing name.
    return s.mid(start, i - start);
}

// Reads a text between `quote` characters, a doubled quote standing for one.
std::optional<QString> readQuoted(const QString& s, qsizetype& i, QChar quote) {
    if (i >= s.size() || s[i] != quote) return std::nullopt;
    ++i;
    QString out;
    while (i < s.size()) {
        // Inside the text, 'it''s' yields it's. On success i stands just past the closing quote,
        // ready for the caller's next check.
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            ++i;
            return out;
        }
        out += s[i++];
    }
    return std::nullopt;  // no closing quote
}


}  // namespace

// Text counts as a number when all of it, apart from outer blanks, parses as one: " 12.5 " gives
// 12.5, "12 kg" fails. On failure *out is left untouched.
bool toNumber(const QVariant& v, double* out) {
    if (!v.isValid() || v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Bool:
        *out = v.toDouble();
        return true;
    default:
        break;
    }
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok) *out = d;
    return ok;
}

std::optional<Formula> parseFormula(const QString& text, QString* error) {
    qsizetype i = 0;
    skipBlanks(text, i);
    Formula f;
    f.name = readIdent(text, i);
    skipBlanks(text, i);
    if (f.name.isEmpty() || i >= text.size() || text[i] != u'=') {
        if (error) *error = QStringLiteral("الصيغة \"%1\" ليست على الشكل: الاسم='القيمة'").arg(text);
        return std::nullopt;
    }
    ++i;
    skipBlanks(text, i);
    auto value = readQuoted(text, i, u'\'');
    skipBlanks(text, i);
    // Text left after the closing quote is an error too, so a lone ' inside the value is caught
    // here instead of cutting the value short.
    if (!value || i != text.size()) {
        if (error)
            *error = QStringLiteral("قيمة الصيغة \"%1\" يجب أن تكون بين علامتي ' مع مضاعفة كل علامة ' بداخلها")
                         .arg(f.name);
        return std::nullopt;
    }
    f.value = *value;
    return f;
}

QString formulaText(const QString& name, const QString& value) {
    // Doubling the quotes lets parseFormula read the value back unchanged: Title and it's become
    // Title='it''s'. The name is written as given, without a check.
    QString v = value;
    v.replace(u'\'', QStringLiteral("''"));
    return name + QStringLiteral("='") + v + u'\'';
}

std::optional<Condition> Condition::parse(const QString& text, QString* error) {
    Condition c;
    qsizetype i = 0;
    skipBlanks(text, i);
    // A blank text is not an error; it gives a condition without a field.
    if (i == text.size()) return c;

    const auto fail = [&](const QString& why) -> std::optional<Condition> {
        if (error) *error = QStringLiteral("الشرط \"%1\" غير صالح: %2").arg(text.trimmed(), why);
        return std::nullopt;
    };

    if (text[i] != u'{') return fail(QStringLiteral("يجب أن يبدأ باسم حقل بين { }"));
    ++i;
    skipBlanks(text, i);
    QString first = readIdent(text, i);
    if (first.isEmpty()) return fail(QStringLiteral("اسم الحقل مفقود"));
    // The table part is optional. Blanks may stand next to the braces but not around the dot,
    // since nothing skips them there.
    if (i < text.size() && text[i] == u'.') {
        ++i;
        c.table_ = first;
        c.field_ = readIdent(text, i);
        if (c.field_.isEmpty()) return fail(QStringLiteral("اسم الحقل مفقود بعد اسم الجدول"));
    } else {
        c.field_ = first;
    }
    skipBlanks(text, i);
    if (i >= text.size() || text[i] != u'}') return fail(QStringLiteral("العلامة } مفقودة"));
    ++i;
    skipBlanks(text, i);

    // The two-character operators must come first. Were "<" tried before "<=", the "=" would be
    // left over and then refused as a value.
    static const struct {
        const char* text;
        Op op;
    } ops[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}};
    bool found = false;
    for (const auto& o : ops) {
        const QString t = QString::fromLatin1(o.text);
        if (text.mid(i, t.size()) == t) {
            c.op_ = o.op;
            i += t.size();
            found = true;
            break;
        }
    }
    if (!found) return fail(QStringLiteral("عامل المقارنة يجب أن يكون = أو <> أو < أو > أو <= أو >="));
    skipBlanks(text, i);
    if (i >= text.size()) return fail(QStringLiteral("القيمة المقارن بها مفقودة"));

    // Either quote character may enclose the text, and only the one used has to be doubled inside
    // it.
    if (text[i] == u'\'' || text[i] == u'"') {
        auto s = readQuoted(text, i, text[i]);
        if (!s) return fail(QStringLiteral("النص المقارن به غير مغلق"));
        c.literal_ = *s;
    } else {
        // Takes the longest number at the front, so for 12abc it reads 12 and the check for
        // leftover text below refuses abc. Forms such as .5 or +5 don't match.
        static const QRegularExpression num(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?"));
        const auto m = num.match(text.mid(i));
        if (!m.hasMatch()) return fail(QStringLiteral("القيمة المقارن بها يجب أن تكون رقمًا أو نصًا بين علامتي '"));
        c.literal_ = m.captured(0).toDouble();
        i += m.capturedLength(0);
    }
    skipBlanks(text, i);
    if (i != text.size()) return fail(QStringLiteral("نص زائد بعد القيمة: \"%1\"").arg(text.mid(i).trimmed()));
    return c;
}

// Numeric only when both sides are numbers: "9" comes before "10", but "9" comes after "10a",
// which is compared as text. Only the sign of the result has meaning.
int compareValues(const QVariant& a, const QVariant& b) {
    double x = 0, y = 0;
    if (toNumber(a, &x) && toNumber(b, &y)) return x < y ? -1 : (x > y ? 1 : 0);
    return QString::compare(a.toString(), b.toString());
}

bool Condition::matches(const QVariant& value) const {
    if (isEmpty()) return true;
    // A null satisfies no comparison, not even <>.
    if (!value.isValid() || value.isNull()) return false;
    int cmp;
    if (literal_.typeId() == QMetaType::Double) {
        double x = 0;
        // A value that is no number differs from any numeric literal, so <> holds and the other
        // operators fail.
        if (!toNumber(value, &x)) return op_ == Op::Ne;
        const double y = literal_.toDouble();
        cmp = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        // A quoted literal makes this a case-sensitive text comparison even when both sides are
        // digits: 9 is greater than '10' here.
        cmp = QString::compare(value.toString(), literal_.toString());
    }
    switch (op_) {
    case Op::Eq: return cmp == 0;
    case Op::Ne: return cmp != 0;
    case Op::Lt: return cmp < 0;
    case Op::Gt: return cmp > 0;
    case Op::Le: return cmp <= 0;
    case Op::Ge: return cmp >= 0;
    }
    return false;
}

}  // namespace wb::reports
