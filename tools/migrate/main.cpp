// weighbridge-migrate: moves a site from its SQLite file to a PostgreSQL server.
#include "data/connectionstring.h"
#include "data/serverdb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// The program settles the server's connection string, hands it with the SQLite path to
// migrateToServer, and prints the report that comes back. Everything that can be wrong with the
// command line or the password file is reported before the copy starts, with code 2; a failed
// migration ends with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("weighbridge-migrate"));
    QTextStream out(stdout), err(stderr);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Copies every table of the SQLite database into the PostgreSQL database that CONNSTRING names\n"
        "(e.g. \"Driver=QPSQL;Host=127.0.0.1;Port=5432;Database=weighbridge;User=weighbridge;Password=DBPassword\"\n"
        "with --db-password-file, or without Password to use ~/.pgpass or PGPASSWORD), which must be empty or\n"
        "hold the delivered tables without any ticket, then verifies the row counts and the highest ticket numbers."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("sqlitefile"), QStringLiteral("the site's database file"));
    p.addPositionalArgument(QStringLiteral("connstring"), QStringLiteral("the server database"));
    p.addOption({QStringLiteral("db-password-file"),
                 QStringLiteral("the server password, first line of this file, in place of DBPassword"),
                 QStringLiteral("path")});
    p.process(app);
    if (p.positionalArguments().size() != 2) {
        err << "usage: weighbridge-migrate [--db-password-file FILE] SQLITEFILE CONNSTRING\n";
        return 2;
    }
    QString error;
    QString warning;
    // Error and warning come back separately: an error stops here, while a warning is shown and
    // the copy still runs.
    const QString conStr = wb::ConnectionString::withPasswordFile(
        p.positionalArguments().at(1), p.value(QStringLiteral("db-password-file")), &error, &warning);
    if (!error.isEmpty()) {
        err << "weighbridge-migrate: " << error << "\n";
        return 2;
    }
    if (!warning.isEmpty()) err << "weighbridge-migrate: warning: " << warning << "\n";
    // The stream is buffered, so without this flush a warning would appear only after the whole
    // copy.
    err.flush();
    const wb::MigrationResult r = wb::migrateToServer(p.positionalArguments().at(0), conStr);
    // The report is printed before the error is tested, so a failed run also shows the lines
    // gathered so far. Flushing it keeps those lines ahead of the error message.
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
