// weighbridge-initdb: creates a new, delivered weighbridge database.
#include "common/accountname.h"
#include "data/connectionstring.h"
#include "data/initdb.h"
#include "data/serverdb.h"
#include "common/appsession.h"
#include "common/failure.h"
#include "data/database.h"
#include "record/stationkey.h"
#include "record/weighlog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sodium.h>

namespace {
// The program checks its options into a NewDatabase, creates either an SQLite file or the tables
// on a server from it, then opens the result again to begin the weighing record, and prints the
// account only after that. Options, password and seed file are all read before anything is
// created, so a mistake there leaves nothing behind. Passwords made here draw from libsodium, so
// main initialises the library first. Wrong usage mostly ends with code 2, and a failure of the
// work itself with 1.
QString generatePassword() {
    // 12 characters from an unambiguous alphabet.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
    QString out;
    // sizeof counts the terminating zero, so the bound is 55 - 1 = 54 and the index runs from 0 to
    // 53. randombytes_uniform picks each index equally often, which a plain remainder would not.
    for (int i = 0; i < 12; ++i) out += QChar::fromLatin1(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("weighbridge-initdb"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Creates a new weighbridge database: an SQLite file (refuses to overwrite one), or the tables in an empty\n"
        "PostgreSQL database named by a connection string such as\n"
        "\"Driver=QPSQL;Host=127.0.0.1;Port=5432;Database=weighbridge;User=weighbridge;Password=DBPassword\"\n"
        "with --db-password-file, or without Password to use ~/.pgpass or PGPASSWORD\n"
        "(refuses a database that already holds them)."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("target"), QStringLiteral("the database file to create, or a connection string"));
    p.addOption({QStringLiteral("admin"), QStringLiteral("name of the level-3 account (default: admin)"), QStringLiteral("name"),
                 QStringLiteral("admin")});
    p.addOption({QStringLiteral("password"),
                 QStringLiteral("its password; generated and printed once when not given"), QStringLiteral("password")});
    p.addOption({QStringLiteral("password-file"),
                 QStringLiteral("read the password from the first line of this file instead"), QStringLiteral("path")});
    p.addOption({QStringLiteral("db-password-file"),
                 QStringLiteral("the server password, first line of this file, in place of DBPassword"),
                 QStringLiteral("path")});
    p.addOption({QStringLiteral("company"), QStringLiteral("company name"), QStringLiteral("text")});
    p.addOption({QStringLiteral("department"), QStringLiteral("department name"), QStringLiteral("text")});
    p.addOption({QStringLiteral("seed"), QStringLiteral("statements of this SQL file, run as part of creating the database"),
                 QStringLiteral("path")});
    p.process(app);

    QTextStream out(stdout), err(stderr);
    if (p.positionalArguments().size() != 1) {
        err << "usage: weighbridge-initdb [options] FILE|CONNSTRING\n";
        return 2;
    }
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
        err << "libsodium could not be initialised\n";
        return 1;
    }
    wb::NewDatabase spec;
    spec.path = p.positionalArguments().first();
    spec.adminName = p.value(QStringLiteral("admin"));
    // The rule every account name follows, as in the users dialog.
    switch (wb::accountNameFault(spec.adminName)) {
    // There is no default label, so a compiler that checks enum switches can point here when a new
    // kind of fault is added.
    case wb::AccountNameFault::None: break;
    case wb::AccountNameFault::Empty: err << "the --admin name must not be empty\n"; return 2;
    case wb::AccountNameFault::Blanks: err << "the --admin name must not begin or end with a blank\n"; return 2;
    case wb::AccountNameFault::Hidden:
        err << "the --admin name must not hold control characters or direction marks\n";
        return 2;
    case wb::AccountNameFault::TooLong: err << "the --admin name must be at most " << wb::kMaxAccountName << " characters\n"; return 2;
    }
    spec.companyName = p.value(QStringLiteral("company"));
    spec.companyName2 = p.value(QStringLiteral("department"));
    bool generated = false;
    // The file wins when both password options are given; a password is generated only when
    // neither is.
    if (p.isSet(QStringLiteral("password-file"))) {
        QFile f(p.value(QStringLiteral("password-file")));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "cannot read " << f.fileName() << "\n";
            return 1;
        }
        // Only the first line counts. trimmed removes its line end, but also blanks at either end
        // of the password, whereas --password is taken exactly as given.
        spec.adminPassword = QString::fromUtf8(f.readLine()).trimmed();
    } else if (p.isSet(QStringLiteral("password"))) {
        spec.adminPassword = p.value(QStringLiteral("password"));
    } else {
        spec.adminPassword = generatePassword();
        generated = true;
    }
    // This catches an empty first line in the password file as well as an empty --password.
    if (spec.adminPassword.isEmpty()) {
        err << "the password must not be empty\n";
        return 2;
    }
    if (p.isSet(QStringLiteral("seed"))) {
        QFile f(p.value(QStringLiteral("seed")));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "cannot read " << f.fileName() << "\n";
            return 1;
        }
        // The script is only read here; it travels in the spec, so that it runs as part of the
        // creation.
        spec.seedScript = QString::fromUtf8(f.readAll());
    }
    // Either the whole database appears, or nothing does.
    const bool server = spec.path.startsWith(QStringLiteral("Driver="), Qt::CaseInsensitive);
    QString conStr;
    if (server) {
        QString why;
        QString warning;
        // --db-password-file is looked at only for a server. A reason in why stops the program
        // before the server is touched, while a warning is printed and the work goes on.
        conStr = wb::ConnectionString::withPasswordFile(spec.path, p.value(QStringLiteral("db-password-file")), &why,
                                                         &warning);
        if (!why.isEmpty()) {
            err << "weighbridge-initdb: " << why << "\n";
            return 2;
        }
        if (!warning.isEmpty()) err << "weighbridge-initdb: warning: " << warning << "\n";
    }
    // Both functions return an empty string for success and otherwise the text to print.
    const QString error = server ? wb::createServerDatabase(spec, conStr) : wb::createDeliveredDatabase(spec);
    if (!error.isEmpty()) {
        err << "weighbridge-initdb: " << error << "\n";
        return 1;
    }
    // The weighing record begins with the database, signed by this station's key (made beside the program if none).
    try {
        // No one is logged in here, so the session is filled by hand: AppDir tells where the
        // station's key is kept, and the new account's name stands as the current user.
        wb::AppSession session;
        session.AppDir = QCoreApplication::applicationDirPath();
        session.CurUserName = spec.adminName;
        // A server is opened with the string already completed from the password file. A file path
        // becomes one value within a connection string, where semicolons separate the fields, so
        // it goes through quoteValue.
        const auto db = wb::Database::open(server ? conStr : QStringLiteral("Driver=QSQLITE;Database=%1")
                                                               .arg(wb::ConnectionString::quoteValue(spec.path)),
                                           QString());
        wb::record::startWeighLog(*db, session);
        out << "station key: " << wb::record::StationKey::of(session.AppDir).fingerprint() << "\n";
    } catch (const wb::Failure& e) {
        err << "weighbridge-initdb: the database was created, but its weighing record could not begin: " << e.message()
            << "\n";
        return 1;
    }
    // The connection string may hold a password: it is not repeated.
    out << "created " << (server ? QStringLiteral("the tables on the server") : spec.path) << "\n";
    out << "level-3 account: " << spec.adminName << "\n";
    // A password the caller supplied is not echoed; only a generated one is shown, since the
    // caller has no other way to learn it.
    if (generated) out << "password (shown once): " << spec.adminPassword << "\n";
    return 0;
}
