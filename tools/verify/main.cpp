// weighbridge-verify: checks a database's weighing record, or a paper ticket's code.
#include "ticketcheck.h"

#include "common/failure.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "record/verify.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sodium.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: weighbridge-verify [--db-password-file FILE] DB|CONNSTRING\n"
    "       weighbridge-verify --ticket CODE|- [--public-key HEX] [--db-password-file FILE] [DB|CONNSTRING]\n";

// The database a file path or a connection string names; nothing, after a message, when it cannot be opened.
std::unique_ptr<wb::Database> openTarget(const QString& target, const QString& passwordFile, QTextStream& err) {
    QString conStr;
    // The prefix alone decides, in any letter case: driver=QPSQL;... is a connection string, while
    // plain site.db is taken as a SQLite file, for which passwordFile is not used.
    if (target.startsWith(QStringLiteral("Driver="), Qt::CaseInsensitive)) {
        QString why, warning;
        conStr = wb::ConnectionString::withPasswordFile(target, passwordFile, &why, &warning);
        if (!why.isEmpty()) {
            err << "weighbridge-verify: " << why << "\n";
            return nullptr;
        }
        if (!warning.isEmpty()) err << "weighbridge-verify: warning: " << warning << "\n";
    } else {
        conStr = QStringLiteral("Driver=QSQLITE;Database=%1").arg(wb::ConnectionString::quoteValue(target));
    }
    try {
        return wb::Database::open(conStr, QString());
    } catch (const wb::Failure& e) {
        // The connection string may hold a password: it is not repeated.
        err << "weighbridge-verify: cannot open the database: " << e.message() << "\n";
        return nullptr;
    }
}

// A percentage rewritten in place, only for a person watching a terminal.
class Progress {
public:
    // shown_ starts at -2 when stderr is redirected, which keeps the percentages out of logs and
    // pipes.
    Progress() : shown_(isatty(STDERR_FILENO) ? -1 : -2) {}
    // Overwrites the text, at most 34 characters long, with spaces and returns to the line's
    // start, so the next message begins on a blank line. When the check throws, unwinding runs
    // this before the catch block prints.
    ~Progress() {
        if (shown_ >= 0) std::fputs("\r                                        \r", stderr);
    }
    bool operator()(qint64 done, qint64 total) {
        // A total of 0 would otherwise divide by zero below. Each path returns true.
        if (shown_ == -2 || total <= 0) return true;
        // Multiplying first keeps the integer division useful: 1999 of 3000 gives 199900 / 3000 =
        // 66, where 1999 / 3000 would give 0. The cap holds 100 even if done runs past total.
        const int percent = int(std::min<qint64>(100, done * 100 / total));
        // Redraws only when the whole number changes; with a total of 3000 that is once in 30
        // steps.
        if (percent != shown_) {
            std::fprintf(stderr, "\rchecking the weighing record: %3d%%", percent);
            std::fflush(stderr);
            shown_ = percent;
        }
        return true;
    }

private:
    int shown_;  // -2: not a terminal; -1: nothing shown yet
};

}  // namespace

// Status 2 covers what fails before a check begins: arguments, libsodium, the key, standard input
// or opening the database. Once a check has begun, a Failure gives 1, the same as a bad result.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("weighbridge-verify"));
    QTextStream out(stdout), err(stderr);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Checks the weighing record of a weighbridge database: the chain of entries, their signatures, and every\n"
        "row of weight, Tempweight and Fixedweight against its newest entry. Prints one line per finding and a\n"
        "last line with counts. DB is the SQLite file; a connection string such as\n"
        "\"Driver=QPSQL;Host=127.0.0.1;Port=5432;Database=weighbridge;User=weighbridge;Password=DBPassword\"\n"
        "names a server, with --db-password-file, or without Password to use ~/.pgpass or PGPASSWORD.\n"
        "With --ticket it checks the code of a printed ticket instead (CODE is the QR code's text, - reads it\n"
        "from standard input), e.g.  zbarimg --raw -q scan.png | weighbridge-verify --ticket - DB\n"
        "Exit status: 0 intact (all checks passed), 1 not intact, 2 wrong usage or the database cannot be opened."));
    const QCommandLineOption help = p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("database"), QStringLiteral("the database file, or a connection string"),
                            QStringLiteral("DB|CONNSTRING"));
    const QCommandLineOption ticket(QStringLiteral("ticket"),
                                    QStringLiteral("check this ticket code (- reads it from standard input)"),
                                    QStringLiteral("code"));
    const QCommandLineOption publicKey(QStringLiteral("public-key"),
                                       QStringLiteral("the station's public key (64 hex digits) for --ticket; without "
                                                      "it the one the database registers"),
                                       QStringLiteral("hex"));
    const QCommandLineOption passwordFile(QStringLiteral("db-password-file"),
                                          QStringLiteral("the server password, first line of this file, in place of "
                                                         "DBPassword"),
                                          QStringLiteral("path"));
    p.addOption(ticket);
    p.addOption(publicKey);
    p.addOption(passwordFile);
    // parse() hands errors back, where process() would itself exit with status 1, which here means
    // not intact.
    if (!p.parse(app.arguments())) {
        err << "weighbridge-verify: " << p.errorText() << "\n" << kUsage;
        return 2;
    }
    // showHelp ends the process, so help wins over the argument checks below.
    if (p.isSet(help) || p.isSet(QStringLiteral("help-all"))) p.showHelp(0);
    const QStringList args = p.positionalArguments();
    const bool ticketMode = p.isSet(ticket);
    // A ticket check takes no database or one; a record check needs exactly one and refuses
    // --public-key, since only checkTicket is given that key.
    if (ticketMode ? args.size() > 1 : (args.size() != 1 || p.isSet(publicKey))) {
        err << kUsage;
        return 2;
    }
    if (sodium_init() < 0) {
        err << "weighbridge-verify: libsodium could not be initialised\n";
        return 2;
    }

    if (!ticketMode) {
        const std::unique_ptr<wb::Database> db = openTarget(args.first(), p.value(passwordFile), err);
        if (!db) return 2;
        // err has its own buffer, while Progress writes to stderr through stdio; a warning from
        // openTarget could otherwise appear after the percentages.
        err.flush();
        wb::record::VerifyResult r;
        try {
            Progress progress;
            // std::ref passes this very object: a copy would keep its own shown_, and the
            // destructor here would still see -1 and leave the text standing.
            r = wb::record::verifyRecord(*db, std::ref(progress));
        } catch (const wb::Failure& e) {
            // Opened, but the record cannot be read through: it is not shown intact.
            err << "weighbridge-verify: the check could not finish: " << e.message() << "\n";
            return 1;
        }
        for (const wb::record::Finding& f : r.findings) out << f.line() << "\n";
        if (r.moreFindings > 0) out << "and " << r.moreFindings << " more finding(s) not listed\n";
        out << r.summary() << "\n";
        return r.intact() ? 0 : 1;
    }

    QByteArray code = p.value(ticket).toUtf8();
    if (code == "-") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            err << "weighbridge-verify: cannot read standard input\n";
            return 2;
        }
        code = in.readAll();
    }
    // As a scanner prints it: a line, perhaps with the symbol's kind before it.
    code = code.trimmed();
    // The prefix is 8 characters long: "QR-Code:ABC" becomes "ABC". The trimming above has to come
    // first, as a leading blank would hide it.
    if (code.startsWith("QR-Code:")) code = code.mid(8);
    QByteArray key;
    if (p.isSet(publicKey)) {
        const QString hex = p.value(publicKey).trimmed();
        key = QByteArray::fromHex(hex.toLatin1());
        // fromHex skips characters that are not hex digits, so the length of key proves little: 63
        // digits and one z still yield 32 bytes. Turning the bytes back into text and comparing
        // exposes this; capital letters are accepted through toLower.
        if (hex.size() != 64 || key.size() != 32 || QString::fromLatin1(key.toHex()) != hex.toLower()) {
            err << "weighbridge-verify: --public-key must be 64 hexadecimal digits\n";
            return 2;
        }
    }
    std::unique_ptr<wb::Database> db;
    if (!args.isEmpty()) {
        db = openTarget(args.first(), p.value(passwordFile), err);
        if (!db) return 2;
    }
    try {
        const wb::verify::TicketCheck r = wb::verify::checkTicket(code, key, db.get());
        for (const QString& line : r.lines) out << line << "\n";
        out << (r.passed ? "ticket: all checks passed" : "ticket: NOT all checks passed") << "\n";
        return r.passed ? 0 : 1;
    } catch (const wb::Failure& e) {
        out.flush();
        // checkTicket returns its lines only at the end, so after a Failure none of them is
        // printed, just this message.
        err << "weighbridge-verify: the check could not finish: " << e.message() << "\n";
        return 1;
    }
}
