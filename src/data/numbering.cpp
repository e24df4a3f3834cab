#include "data/numbering.h"

#include "common/numeric.h"
#include "data/database.h"

#include <cmath>

namespace wb {

namespace {
// The highest ID of one table, read the way every other number is: as text,
// then its leading number (empty gives 0), rounded half to even.
long long highest(Database& db, const char* sql) {
    const QVariant v = db.scalar(QString::fromLatin1(sql));
    const QString text = v.isNull() ? QString() : v.toString();
    return std::llrint(numericValue(text));
}
}  // namespace

int GetId(Database& db) {
    const long long a = highest(db, "select max(id) from weight");
    const long long b = highest(db, "select max(id) from tempweight");
    return int((b >= a ? b : a) + 1);
}

}  // namespace wb
