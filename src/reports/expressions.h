#pragma once
#include <QString>
#include <QVariant>
#include <optional>

namespace wb::reports {

// One formula as the callers pass it: Name='value', apostrophes inside doubled.
struct Formula {
    QString name;
    QString value;
};
// Parses "Name='value'"; on failure returns nullopt and sets *error (Arabic).
std::optional<Formula> parseFormula(const QString& text, QString* error);
// The caller's side: Name='value' with every apostrophe of value doubled.
QString formulaText(const QString& name, const QString& value);

// A value as a number: numeric types as they are, texts when they read as a
// whole number; null, empty and other texts are not numbers.
bool toNumber(const QVariant& v, double* out);

// A condition of the form "{Table.Field} op literal" (or "{Field} op literal"),
// op one of = <> < > <= >=, literal a number or a quoted text. Used for the
// record selection and for the layout's "when" attributes.
class Condition {
public:
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

    // Empty or blank text gives an empty condition that matches every row.
    static std::optional<Condition> parse(const QString& text, QString* error);

    bool isEmpty() const { return field_.isEmpty(); }
    const QString& table() const { return table_; }  // may be empty
    const QString& field() const { return field_; }
    Op op() const { return op_; }
    const QVariant& literal() const { return literal_; }

    // A null or missing value matches nothing, as in SQL.
    bool matches(const QVariant& value) const;

private:
    QString table_;
    QString field_;
    Op op_ = Op::Eq;
    QVariant literal_;  // double or QString
};

// Orders two cell values: numerically when both are numbers, else as text.
int compareValues(const QVariant& a, const QVariant& b);

}  // namespace wb::reports
