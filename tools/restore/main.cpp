// weighbridge-restore BACKUP TARGET [--force]: puts a backup copy in place of
// the SQLite database file, only while no program has it open.
#include "data/backup.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: weighbridge-restore BACKUP TARGET [--force]\n"
                             "  --force  replace TARGET even when it was changed after BACKUP was taken\n");
        return 2;
    }
    const QString error = wb::restoreBackup(args.at(0), args.at(1), force);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "weighbridge-restore: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("restored %s from %s\n", args.at(1).toUtf8().constData(), args.at(0).toUtf8().constData());
    return 0;
}
