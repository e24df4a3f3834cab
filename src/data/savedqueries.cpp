#include "data/savedqueries.h"

#include "data/database.h"

#include <QRegularExpression>

namespace wb {

void dropSavedQuery(Database& db, const QString& dropStatement) {
    try {
        // Inside a transaction the drop is its own savepoint: a server aborts
        // the whole transaction on a failed statement otherwise.
        if (db.inTransaction()) {
            db.transaction([&] { db.execute(dropStatement); });
        } else {
            db.execute(dropStatement);
        }
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError&) {
        // Only a missing view is expected here; anything else must surface.
        static const QRegularExpression nameRe(QStringLiteral("^\\s*drop\\s+view\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const auto m = nameRe.match(dropStatement);
        if (m.hasMatch() && !db.hasTable(m.captured(1))) return;  // no table or view of that name
        throw;
    }
}

void createSavedQuery(Database& db, const QString& createStatement) { db.execute(createStatement); }

void redefineSavedQuery(Database& db, const QString& dropStatement, const QString& createStatement) {
    db.transaction([&] {
        // One station at a time redefines the saved queries they share.
        db.lock(Database::Lock::SavedQueries);
        dropSavedQuery(db, dropStatement);
        createSavedQuery(db, createStatement);
    });
}

}  // namespace wb
