#include "data/numbering.h"

#include "common/numeric.h"
#include "data/database.h"

#include <QSqlQuery>
#include <cmath>
#include <limits>

namespace wb {

namespace {
// The highest ID of one table, read the way every other number is: as text,
// then its leading number (empty gives 0), rounded half to even. A value that
// is not a whole number (text, a fraction, something huge) is refused: read
// as 0 it would restart numbering at 1 and hand out numbers already in use.
long long highest(const QVariant& v, const char* table) {
    const QString text = v.isNull() ? QString() : v.toString().trimmed();
    if (text.isEmpty()) return 0;
    bool whole = false;
    const double exact = text.toDouble(&whole);
    const double n = numericValue(text);
    if (!whole || !std::isfinite(exact) || exact != std::floor(exact) || n < 0 ||
        n > double(std::numeric_limits<int>::max()))
        throw DbError(QStringLiteral("أعلى رقم تذكرة فى جدول %1 غير صالح (%2)، لا يمكن إعطاء رقم جديد")
                          .arg(QString::fromLatin1(table), text.left(40)));
    return std::llrint(n);
}
}  // namespace

int GetId(Database& db) {
    // Inside a save the number is taken under the numbering lock, held until
    // the row carrying it is committed: no other station takes the same one.
    if (db.inTransaction()) db.lock(Database::Lock::Numbering);
    // Both maxima in one statement, so both come from one moment: a ticket
    // completed in between cannot be missed in both tables.
    QSqlQuery q = db.query(QStringLiteral("select (select max(id) from weight), (select max(id) from tempweight)"));
    QVariant maxWeight, maxTemp;
    if (q.next()) {
        maxWeight = q.value(0);
        maxTemp = q.value(1);
    }
    q.finish();
    const long long a = highest(maxWeight, "weight");
    const long long b = highest(maxTemp, "tempweight");
    const long long next = (b >= a ? b : a) + 1;
    if (next > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("تم الوصول إلى أكبر رقم تذكرة ممكن (%1)، لا يمكن إعطاء رقم جديد")
                          .arg(std::numeric_limits<int>::max()));
    return int(next);
}

}  // namespace wb
