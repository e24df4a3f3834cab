// weighbridge-migrate: moves a site from its SQLite file to a PostgreSQL server.
#include "data/serverdb.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3 || args.at(1).startsWith(QStringLiteral("-"))) {
        err << "usage: weighbridge-migrate SQLITEFILE CONNSTRING\n"
               "Copies every table of the SQLite database into the PostgreSQL database that CONNSTRING names\n"
               "(e.g. \"Driver=QPSQL;Host=127.0.0.1;Port=5432;Database=weighbridge;User=weighbridge;Password=...\"),\n"
               "which must be empty or hold the delivered tables without any ticket, then verifies the row counts\n"
               "and the highest ticket numbers.\n";
        return 2;
    }
    const wb::MigrationResult r = wb::migrateToServer(args.at(1), args.at(2));
    for (const QString& line : r.report) out << line << "\n";
    out.flush();
    if (!r.error.isEmpty()) {
        // The connection string may hold a password: it is never repeated.
        err << "weighbridge-migrate: " << r.error << "\n";
        return 1;
    }
    out << "verified: every table copied\n";
    return 0;
}
