// Saves N pending tickets into one database as fast as it can, each in its
// own transaction that reads the next number and then writes: run two at
// once to see that writers wait their turn instead of failing.
#include "data/database.h"
#include "data/numbering.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: wb-savehammer DBFILE|CONNSTRING COUNT TAG\n");
        return 2;
    }
    const QFileInfo file(args.at(1));
    const int count = args.at(2).toInt();
    int failed = 0;
    QString lastError;
    {
        // A server database is named by its whole connection string.
        auto db = args.at(1).startsWith(QStringLiteral("Driver="), Qt::CaseInsensitive)
                      ? wb::Database::open(args.at(1), QString())
                      : wb::Database::open(QStringLiteral("Driver=QSQLITE;Database=") + file.fileName(), file.absolutePath());
        for (int i = 0; i < count; ++i) {
            try {
                db->transaction([&] {
                    const int id = wb::GetId(*db);
                    db->execute(QStringLiteral("insert into Tempweight (ID, Car_No) values (?, ?)"),
                                {id, QStringLiteral("%1-%2").arg(args.at(3)).arg(i)});
                });
            } catch (const wb::DbError& e) {
                ++failed;
                lastError = e.message();
            }
        }
    }
    if (failed) {
        std::fprintf(stderr, "%d of %d saves failed; last: %s\n", failed, count, lastError.toUtf8().constData());
        return 1;
    }
    return 0;
}
