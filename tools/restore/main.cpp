// weighbridge-restore BACKUP TARGET [--force]: puts a backup copy in place of
// the SQLite database file, only while no program has it open. The counters
// an inspector reads never go down: an older copy continues from the
// replaced file's figures, signed with this station's key.
#include "common/appsession.h"
#include "record/counters.h"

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
    wb::AppSession session;
    session.AppDir = QCoreApplication::applicationDirPath();
    session.CurUserName = qEnvironmentVariable("USER");
    QString note;
    const QString error = wb::record::restoreKeepingCounters(args.at(0), args.at(1), force, session, &note);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "weighbridge-restore: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("restored %s from %s\n", args.at(1).toUtf8().constData(), args.at(0).toUtf8().constData());
    if (!note.isEmpty()) std::printf("%s\n", note.toUtf8().constData());
    return 0;
}
