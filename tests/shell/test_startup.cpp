/*
 * Checks the program from its settings file to the splash and the identity report, against small
 * temporary folders built for each case. The configuration tests write a settings.ini and, where
 * needed, a password file, run the start-up code on that folder, and then look at the session, the
 * returned connection and the messages shown. The fixture's own connection is closed before
 * start-up opens the same database. The splash tests drive the form with simulated clicks and keys
 * and count its signals. The identity tests run a copy of the built program as a separate process
 * and compare its printed lines with figures worked out here.
 */
#include "common/bidi.h"
#include "common/inimodule.h"
#include "common/twips.h"
#include "data/connectionstring.h"
#include "data/database.h"
#include "record/counters.h"
#include "record/stationkey.h"
#include "shell/frmsplash.h"
#include "shell/identity.h"
#include "shell/startup.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {
// Replaces whatever the file held. The text reaches the disk when f goes out of scope at the
// return, so a caller may have the file read at once. A QVERIFY failing in here marks the test as
// failed but leaves only this helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& body) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
}
// A folder holding a copy of the real program, its libraries beside it
// (lib/, as installed), and its settings.ini.
struct ProgramFolder {
    // Owns the folder: it is deleted with this object, so paths taken from it must not be used
    // afterwards.
    QTemporaryDir dir;
    QString program;
    // The program is copied, not linked, so its real path lies in this folder, next to the
    // settings.ini a test puts there. QFile::copy takes the permissions along, which keeps the
    // copy executable.
    ProgramFolder() {
        const QString built = QStringLiteral(WB_PROGRAM);
        program = QDir(dir.path()).filePath(QFileInfo(built).fileName());
        QFile::copy(built, program);
        // The libraries are reached through a link to the build's lib folder. Their real paths
        // therefore lie outside this folder, and a test has to compare canonical paths.
        QFile::link(QFileInfo(built).dir().filePath(QStringLiteral("lib")), QDir(dir.path()).filePath(QStringLiteral("lib")));
    }
    // Runs it with --identify, without a display: its exit code and its lines
    // (the direction marks left out).
    std::pair<int, QStringList> identify() const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Taken out of the inherited environment so that a desktop, or a platform plugin chosen
        // for the tests themselves, cannot hide that --identify needs a display.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(v));
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--identify")});
        // A program that cannot start or runs longer than 60 seconds gives -1, which matches
        // neither expected exit code, with its error output as the single line to show.
        if (!p.waitForFinished(60000)) return {-1, {QString::fromUtf8(p.readAllStandardError())}};
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Without this the numbers and paths in the lines could carry invisible marks, and
        // comparing them with plain text would fail.
        out.removeIf([](QChar c) { return isDirectionMark(c); });
        return {p.exitCode(), out.split(u'\n', Qt::SkipEmptyParts)};
    }
};

// The reference the program's own hashes are held against, worked out by the system tool. Its
// output is the hash, blanks and the file name, so the part before the first blank is the hash. If
// the tool fails the result is empty and matches no real hash.
QString sha256sum(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    p.waitForFinished(60000);
    return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0);
}

}  // namespace

// Qt Test runs the private slots in this order; a slot with a _data partner runs once for each row
// the partner adds. The class has no fields, so nothing passes from one test to the next.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void readIniString_data();
    void readIniString();
    void readIniStringMissingFile();
    void passwordToken_data();
    void passwordToken();
    void quotedValues_data();
    void quotedValues();
    void passwordOfAnyCharacters_data();
    void passwordOfAnyCharacters();
    void failuresGiveMessageAndNoConnection_data();
    void failuresGiveMessageAndNoConnection();
    void startupFillsSession();
    void numbersStayLeftToRight_data();
    void numbersStayLeftToRight();
    void splashSizeAndVersion();
    void splashHandsOverOnClickOrKey();
    void splashCloseLabelEndsRun();
    void identifyPrintsEveryFigure_data();
    void identifyPrintsEveryFigure();
    void identityOfAServerShowsNoPassword();
};

// One ini text serves most rows. Its section [other] comes first and holds the same key with
// another value, so a reader that ignores sections would return "wrong".
void TestStartup::readIniString_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString ini = QStringLiteral("[other]\nconstring=wrong\n[Provider]\n; a comment\nConString = Driver=QSQLITE;Database=w.db \n"
                                       "DBName=\"C:\\data\\w.db\"\nempty=\n");
    // Only the first equals sign parts key from value: "ConString = Driver=QSQLITE;Database=w.db "
    // gives "Driver=QSQLITE;Database=w.db", with the later signs kept and the outer blanks gone.
    QTest::newRow("key found, trimmed, case-insensitive") << ini << "provider" << "constring" << "Driver=QSQLITE;Database=w.db";
    // The file holds single backslashes, doubled here only for C++. They come back as they are,
    // not read as escapes.
    QTest::newRow("quotes removed") << ini << "PROVIDER" << "dbname" << "C:\\data\\w.db";
    QTest::newRow("missing key") << ini << "provider" << "nothing" << "";
    QTest::newRow("missing section") << ini << "absent" << "constring" << "";
    // An empty value reads the same as a missing key or section, so a caller cannot tell these
    // cases apart by the result.
    QTest::newRow("empty value") << ini << "provider" << "empty" << "";
    QTest::newRow("other section not read") << QStringLiteral("[other]\nkey=x\n") << "provider" << "key" << "";
    // Of 300 characters the first 254 come back. The next row sits exactly on the limit and must
    // lose nothing.
    QTest::newRow("254 cap") << QStringLiteral("[p]\nk=%1\n").arg(QString(300, u'a')) << "p" << "k" << QString(254, u'a');
    QTest::newRow("exactly 254") << QStringLiteral("[p]\nk=%1\n").arg(QString(254, u'b')) << "p" << "k" << QString(254, u'b');
    // The carriage return belongs to the line end, not to the value, and the bytes are read as
    // UTF-8.
    QTest::newRow("arabic, CRLF") << QStringLiteral("[credit]\r\nfirm=شركة الموازين\r\n") << "credit" << "firm" << "شركة الموازين";
}

void TestStartup::readIniString() {
    QFETCH(QString, body);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    writeFile(path, body.toUtf8());
    QCOMPARE(ReadIniString(section, key, path), expected);
}

// A file that does not exist gives an empty string, just as a missing key does.
void TestStartup::readIniStringMissingFile() {
    QTemporaryDir dir;
    QCOMPARE(ReadIniString(QStringLiteral("provider"), QStringLiteral("constring"), dir.filePath(QStringLiteral("no.ini"))),
             QString());
}

// The word DBPassword in the connection string stands for the password kept in its own file. The
// rows fix where it is replaced: as the value of Password, in exactly this spelling.
void TestStartup::passwordToken_data() {
    QTest::addColumn<QString>("constring");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no token") << "Driver=QSQLITE;Database=weighbridge.db" << "Driver=QSQLITE;Database=weighbridge.db";
    QTest::newRow("once") << "Driver=QSQLITE;Database=weighbridge.db;Password=DBPassword"
                          << "Driver=QSQLITE;Database=weighbridge.db;Password=s3cr'et";
    // User holds the same word and must keep it; a plain search and replace over the whole string
    // would put the password there as well.
    QTest::newRow("only in the password") << "Driver=QSQLITE;Database=weighbridge.db;User=DBPassword;Password=DBPassword"
                                          << "Driver=QSQLITE;Database=weighbridge.db;User=DBPassword;Password=s3cr'et";
    QTest::newRow("lower case kept") << "Driver=QSQLITE;Database=weighbridge.db;Password=dbpassword"
                                     << "Driver=QSQLITE;Database=weighbridge.db;Password=dbpassword";
}

// Writes the settings and the password file, opens the database through openFromSettings and looks
// at what the session then holds.
void TestStartup::passwordToken() {
    QFETCH(QString, constring);
    QFETCH(QString, expected);
    TestDb t;
    t.closeConnection();
    t.writeSettingsIni(QStringLiteral("[provider]\nconstring=%1\nDBName=weighbridge.db\n").arg(constring));
    // The line end closing the file is not part of the password: the session must hold s3cr'et
    // without it.
    writeFile(QDir(t.dir()).filePath(QString::fromLatin1(kDbPasswordFile)), "s3cr'et\n");
    AppSession s;
    // The SQLite driver ignores User/Password, so every variant opens.
    auto db = openFromSettings(s, t.dir());
    QVERIFY(db);
    QCOMPARE(s.ConStr, expected);
    // The password is read from its file even when the connection string has no token, as in the
    // first row.
    QCOMPARE(s.DbPassword, QStringLiteral("s3cr'et"));
    // The password file ends up readable by its owner only.
    const auto perms = QFile::permissions(QDir(t.dir()).filePath(QString::fromLatin1(kDbPasswordFile)));
    // writeFile sets no permissions of its own. Under a common umask of 022 the file starts out
    // readable by everyone, so passing here means that opening the settings narrowed it.
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
}

// The passwords are built from Zq7 and Wx9 on either side of the character under test, so the
// check of the error text can look for each half.
void TestStartup::quotedValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");  // "-": refused
    // Ends with a semicolon, so a Password piece can follow it or stand before it.
    const QString head = QStringLiteral("Driver=QSQLITE;Database=w.db;");
    QTest::newRow("separator inside quotes") << head + "Password=\"Zq7;Wx9\"" << "Zq7;Wx9";
    // Inside quotes a doubled quote stands for one: "Zq7""Wx9" is read as Zq7"Wx9.
    QTest::newRow("doubled quote") << head + "Password=\"Zq7\"\"Wx9\"" << "Zq7\"Wx9";
    // Blanks around the key, the equals sign and the quoted text are dropped, those inside the
    // quotes are kept, and the equals sign inside does not start a new value.
    QTest::newRow("blanks kept inside quotes, not around") << head + "Password = \" Zq7=Wx9 \" ;" << " Zq7=Wx9 ";
    QTest::newRow("quoted value first") << "Password=\"Zq7;Wx9\";" + head << "Zq7;Wx9";
    // A quote opens a quoted value only at its start; further in it is an ordinary character.
    QTest::newRow("quote inside a plain value") << head + "Password=Zq7\"Wx9" << "Zq7\"Wx9";
    QTest::newRow("quote not closed") << head + "Password=\"Zq7;Wx9" << "-";
    QTest::newRow("text after the closing quote") << head + "Password=\"Zq7\"Wx9;" << "-";
    // Unquoted, the semicolon ends the password at Zq7 and leaves Wx9 as a piece with no equals
    // sign. The string is refused, not opened with half a password.
    QTest::newRow("piece without a key") << head + "Password=Zq7;Wx9" << "-";
}

void TestStartup::quotedValues() {
    QFETCH(QString, text);
    QFETCH(QString, password);
    QString err;
    const ConnectionString cs = ConnectionString::parse(text, &err);
    if (password == u"-") {
        QVERIFY(err.contains(QStringLiteral("غير سليم")));
        // The message never repeats a value: it may be a password.
        QVERIFY2(!err.contains(QStringLiteral("Zq7")) && !err.contains(QStringLiteral("Wx9")), qPrintable(err));
        // A refused string ends the row here, since the fields of its result are not defined by
        // this test.
        return;
    }
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(cs.password, password);
    QCOMPARE(cs.database, QStringLiteral("w.db"));
}

// Each row runs the whole start-up with one awkward password. Rows without a fragment must open
// and give the expected ConStr; the others must fail with a message that leaves the password out.
void TestStartup::passwordOfAnyCharacters_data() {
    QTest::addColumn<QString>("constring");
    QTest::addColumn<QString>("fragment");  // of the start-up error; empty: opens
    QTest::addColumn<QString>("conStr");    // empty: not compared
    // The value put in for the token has to be quoted, because it holds a semicolon and a leading
    // blank, and its own quote is doubled: Kp3"Vb5 becomes Kp3""Vb5.
    QTest::newRow("plain token") << "Driver=QSQLITE;Database=weighbridge.db;Password=DBPassword" << ""
                                 << "Driver=QSQLITE;Database=weighbridge.db;Password=\" Zq7;Wx9=Kp3\"\"Vb5\"";
    // The token's own quotes must not be added to: the result has one pair around the value, and
    // Database still follows it.
    QTest::newRow("token already quoted") << "Driver=QSQLITE;Password=\"DBPassword\";Database=weighbridge.db" << ""
                                          << "Driver=QSQLITE;Password=\" Zq7;Wx9=Kp3\"\"Vb5\";Database=weighbridge.db";
    QTest::newRow("start-up error") << "Driver=QSQLITE;Database=absent.db;User=DBPassword;Password=DBPassword"
                                    << "غير موجود" << "";
    // The database name appears in the error message, so a token standing there has to stay as it
    // is; replaced, it would print the password on the screen.
    QTest::newRow("token where a shown value stands") << "Driver=QSQLITE;Database=DBPassword.db" << "غير موجود" << "";
}

void TestStartup::passwordOfAnyCharacters() {
    QFETCH(QString, constring);
    QFETCH(QString, fragment);
    QFETCH(QString, conStr);
    // Has a leading blank, a semicolon, an equals sign and a quote, the characters that mean
    // something in a connection string.
    const QString password = QStringLiteral(" Zq7;Wx9=Kp3\"Vb5");
    TestDb t;
    t.closeConnection();
    t.writeSettingsIni(QStringLiteral("[provider]\nconstring=%1\nDBName=weighbridge.db\n").arg(constring));
    writeFile(QDir(t.dir()).filePath(QString::fromLatin1(kDbPasswordFile)), password.toUtf8() + "\n");
    ScriptedPrompter p;
    if (!fragment.isEmpty()) p.expectContaining(fragment);
    AppSession s;
    auto db = startUp(s, t.dir(), p);
    WB_VERIFY_PROMPTS(p);
    // Checked before the two outcomes part, so it holds for failed starts too. The leading blank
    // must survive; just the line end is removed.
    QCOMPARE(s.DbPassword, password);
    if (fragment.isEmpty()) {
        QVERIFY(db);
        QCOMPARE(s.ConStr, conStr);
        QString err;
        // The round trip: parsing the finished ConStr gives back the very password read from the
        // file.
        QCOMPARE(ConnectionString::parse(s.ConStr, &err).password, password);
        return;
    }
    QVERIFY(!db);
    // No piece of the password in what the operator sees.
    const QString shown = p.shown().first().text;
    // The pieces between the special characters are looked for one by one, so a password that was
    // cut or quoted differently on its way into the message is found too.
    for (const char* piece : {"Zq7", "Wx9", "Kp3", "Vb5"}) QVERIFY2(!shown.contains(QLatin1String(piece)), qPrintable(shown));
}

// Each row breaks one thing in the settings or the database and names a piece of text the message
// must contain, so the operator learns which part to look at.
void TestStartup::failuresGiveMessageAndNoConnection_data() {
    QTest::addColumn<QString>("ini");  // "-" = no settings.ini at all
    QTest::addColumn<QByteArray>("dbFileContent");  // empty = keep the real database
    QTest::addColumn<QString>("fragment");
    QTest::newRow("missing settings.ini") << "-" << QByteArray() << "settings.ini";
    QTest::newRow("missing section") << "[other]\nconstring=x\n" << QByteArray() << "constring";
    QTest::newRow("missing constring") << "[provider]\nDBName=weighbridge.db\n" << QByteArray() << "constring";
    QTest::newRow("missing DBName") << "[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\n" << QByteArray()
                                    << "DBName";
    QTest::newRow("unknown driver") << "[provider]\nconstring=Driver=QMYSQL;Database=weighbridge.db\nDBName=x\n"
                                    << QByteArray() << "QMYSQL";
    QTest::newRow("malformed") << "[provider]\nconstring=just some text\nDBName=x\n" << QByteArray() << "غير سليم";
    QTest::newRow("missing database file") << "[provider]\nconstring=Driver=QSQLITE;Database=absent.db\nDBName=x\n"
                                           << QByteArray() << "غير موجود";
    // 4096 bytes of x stand where SQLite expects its file header, so the file exists but cannot be
    // read as a database.
    QTest::newRow("not a database") << "[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\nDBName=x\n"
                                    << QByteArray(4096, 'x') << "تعذر فتح قاعدة البيانات";
    // The word "empty" is a marker for the test body, not the content. SQLite takes a file of zero
    // bytes for a valid database without tables, so opening succeeds and the check for the tables
    // has to catch it.
    QTest::newRow("database without our tables") << "[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\nDBName=x\n"
                                                 << QByteArray("empty") << "الجداول";
}

void TestStartup::failuresGiveMessageAndNoConnection() {
    QFETCH(QString, ini);
    QFETCH(QByteArray, dbFileContent);
    QFETCH(QString, fragment);
    TestDb t;
    t.closeConnection();
    if (ini != u"-") t.writeSettingsIni(ini);
    // Comes before the general case, which would otherwise write the marker word itself into the
    // file.
    if (dbFileContent == "empty") {
        QFile::remove(t.file());
        // SQLite keeps recent changes in these side files. Left over from the fixture, they could
        // be taken together with the new main file and blur the case under test.
        QFile::remove(t.file() + QStringLiteral("-wal"));
        QFile::remove(t.file() + QStringLiteral("-shm"));
        writeFile(t.file(), QByteArray());
    } else if (!dbFileContent.isEmpty()) {
        QFile::remove(t.file() + QStringLiteral("-wal"));
        QFile::remove(t.file() + QStringLiteral("-shm"));
        writeFile(t.file(), dbFileContent);
    }
    ScriptedPrompter p;
    p.expectContaining(fragment);
    AppSession s;
    auto db = startUp(s, t.dir(), p);
    QVERIFY(!db);
    WB_VERIFY_PROMPTS(p);
    // One failure gives one message, not one for each step it passes through. The count also has
    // to come before first(), which needs a list that is not empty.
    QCOMPARE(p.shown().size(), 1);
    QCOMPARE(p.shown().first().icon, Prompter::Icon::Critical);
    // A missing database file must not have been created as an empty one.
    if (fragment == u"غير موجود") QVERIFY(!QFile::exists(QDir(t.dir()).filePath(QStringLiteral("absent.db"))));
}

void TestStartup::startupFillsSession() {
    TestDb t;
    t.closeConnection();
    t.writeSettingsIni(QStringLiteral("[provider]\nconstring=Driver=QSQLITE;Database=weighbridge.db\nDBName=weighbridge.db\n"
                                      "[credit]\nfirm=دار البرمجيات\nphones=0100 200 300\nauthor=م. سالم\n"));
    ScriptedPrompter p;
    AppSession s;
    auto db = startUp(s, t.dir(), p);
    QVERIFY(db);
    WB_VERIFY_PROMPTS(p);
    QCOMPARE(s.DbFile, QStringLiteral("weighbridge.db"));
    // Firm and phones joined by a blank. The author is in the settings too but does not belong in
    // this line.
    QCOMPARE(s.CreditLine, QStringLiteral("دار البرمجيات 0100 200 300"));
    // This test writes no password file, and start-up goes on with an empty password.
    QCOMPARE(s.DbPassword, QString());
    // A query through the returned connection shows that it can be used, beyond being non-null.
    // The fixture's database holds one user.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from users")).toInt(), 1);
}

// In a right-to-left line, groups of digits parted by blanks or dashes can be shown in the wrong
// order. Each number is therefore put between two invisible marks.
void TestStartup::numbersStayLeftToRight_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // U+2066 opens a left-to-right isolate and U+2069 closes it.
    const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
    // The three groups share one pair of marks, blanks included. Marked one by one, they would be
    // laid out from right to left and the phone number would read backwards.
    QTest::newRow("phones") << "دار البرمجيات 0100 000 0000" << "دار البرمجيات " + lri + "0100 000 0000" + pdi;
    QTest::newRow("ticket number") << "تذكرة رقم 126 للسيارة" << "تذكرة رقم " + lri + "126" + pdi + " للسيارة";
    QTest::newRow("date and time") << "التاريخ 2024-05-01 10:30" << "التاريخ " + lri + "2024-05-01 10:30" + pdi;
    // The minus sign goes inside the marks, or it could end up on the other side of the number.
    QTest::newRow("negative weight") << "الصافى -40 كجم" << "الصافى " + lri + "-40" + pdi + " كجم";
    QTest::newRow("no digits") << "بدون أرقام" << "بدون أرقام";
}

void TestStartup::numbersStayLeftToRight() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(isolateNumbers(text), expected);
}

void TestStartup::splashSizeAndVersion() {
    AppSession s;
    s.CreditFirm = QStringLiteral("دار البرمجيات");
    s.CreditPhones = QStringLiteral("0100");
    frmSplash w(s);
    // A twip is 1/1440 inch, so at 96 dpi 7470 by 5145 twips come to 498 by 343 pixels. Going
    // through twipsToPixels keeps the test from depending on one resolution.
    QCOMPARE(w.width(), twipsToPixels(7470, &w));
    QCOMPARE(w.height(), twipsToPixels(5145, &w));
    auto* v = w.findChild<QLabel*>(QStringLiteral("lblVersion"));
    QVERIFY(v);
    QVERIFY(v->text().startsWith(QStringLiteral("Version 2013 ")));
    QCOMPARE(v->text(), QStringLiteral("Version 2013 %1.%2.%3").arg(WB_VERSION_MAJOR).arg(WB_VERSION_MINOR).arg(WB_VERSION_PATCH));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblCompany"))->text(), s.CreditFirm);
    // The phone label shows the number with its direction marks, so the plain text from the
    // session would not match.
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblPhone"))->text(), isolateNumbers(s.CreditPhones));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblProductName"))->text(), QStringLiteral("Weighbridge"));
}

void TestStartup::splashHandsOverOnClickOrKey() {
    AppSession s;
    // A click, an ordinary key and a function key each get a splash of their own, because one
    // splash hands over a single time.
    for (int way = 0; way < 3; ++way) {
        frmSplash w(s);
        w.show();
        QSignalSpy proceed(&w, &frmSplash::proceed);
        if (way == 0) QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(20, 200));
        else if (way == 1) QTest::keyClick(&w, Qt::Key_Space);
        else QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(proceed.count(), 1);
        // A second press does not hand over twice.
        QTest::keyClick(&w, Qt::Key_A);
        QCOMPARE(proceed.count(), 1);
    }
}

// The close label sits on a form that hands over when clicked. A click on the label must give
// closeRequested alone; if it counted for the form as well, the program would go on while being
// closed.
void TestStartup::splashCloseLabelEndsRun() {
    AppSession s;
    frmSplash w(s);
    w.show();
    QSignalSpy closeSpy(&w, &frmSplash::closeRequested);
    QSignalSpy proceed(&w, &frmSplash::proceed);
    auto* x = w.findChild<QLabel*>(QStringLiteral("lblClose"));
    QVERIFY(x);
    QTest::mouseClick(x, Qt::LeftButton);
    QCOMPARE(closeSpy.count(), 1);
    QCOMPARE(proceed.count(), 0);
}

void TestStartup::identifyPrintsEveryFigure_data() {
    QTest::addColumn<bool>("databaseThere");
    QTest::newRow("the database opens") << true;
    QTest::newRow("the database file is gone") << false;
}

// Fills a database, points a copy of the program at it and reads what --identify prints. With the
// database gone, the version, the key, the database path and the file hashes must still appear.
void TestStartup::identifyPrintsEveryFigure() {
    QFETCH(bool, databaseThere);
    TestDb t;
    {
        // Two changes of configuration, one of calibration.
        AppSession s;
        s.AppDir = t.dir();
        s.CurUserName = QStringLiteral("admin");
        record::recordSettingChanges(t.db(), s, {{QStringLiteral("Cominfo"), QStringLiteral("a"), QStringLiteral("b")}});
        // The last value, true, marks the change to DigiLen as one of calibration. Cominfo and
        // Com_Name make the settings counter 2, and DigiLen makes the calibration counter 1.
        record::recordSettingChanges(t.db(), s, {{QStringLiteral("Com_Name"), QStringLiteral("a"), QStringLiteral("b")},
                                                 {QStringLiteral("DigiLen"), QStringLiteral("7"), QStringLiteral("8"), true}});
    }
    // No file named gone.db is created, which makes the second row the failing one. The path is
    // absolute because the program runs from another folder than the one holding the database.
    const QString file = QDir(t.dir()).filePath(databaseThere ? QStringLiteral("weighbridge.db") : QStringLiteral("gone.db"));
    t.closeConnection();
    ProgramFolder folder;
    writeFile(QDir(folder.dir.path()).filePath(QStringLiteral("settings.ini")),
              QStringLiteral("[provider]\nconstring=Driver=QSQLITE;Database=%1\nDBName=%1\n").arg(file).toUtf8());
    const auto [code, lines] = folder.identify();
    // Exit code 1 tells a calling script that a figure is missing, though the other lines are
    // printed.
    QCOMPARE(code, databaseThere ? 0 : 1);
    const QString all = lines.join(u'\n');
    QVERIFY2(lines.contains(QStringLiteral("الإصدار: %1.%2.%3").arg(WB_VERSION_MAJOR).arg(WB_VERSION_MINOR).arg(WB_VERSION_PATCH)),
             qPrintable(all));
    // The key is that of the program's own folder, not of the folder with the database.
    QVERIFY2(lines.contains(QStringLiteral("بصمة مفتاح المحطة: ") + record::StationKey::of(folder.dir.path()).fingerprint()),
             qPrintable(all));
    QVERIFY2(lines.contains(QStringLiteral("قاعدة البيانات: ملف SQLite ") + file), qPrintable(all));
    if (databaseThere) {
        QVERIFY2(lines.contains(QStringLiteral("عداد الإعدادات: 2")), qPrintable(all));
        QVERIFY2(lines.contains(QStringLiteral("عداد المعايرة: 1")), qPrintable(all));
    } else {
        QVERIFY2(all.contains(QStringLiteral("تعذر فتح قاعدة البيانات: ")), qPrintable(all));
        // A counter that could not be read is left out, so no stale or zero figure can be mistaken
        // for a real one.
        QVERIFY(!all.contains(QStringLiteral("عداد المعايرة")));
    }
    // The program and its three libraries, each with the SHA-256 sha256sum gives.
    const QRegularExpression fileLine(QStringLiteral("^[^:]+: (/.+)$")), sumLine(QStringLiteral("^بصمة SHA-256: ([0-9a-f]{64})$"));
    QStringList paths;
    // Looks at neighbouring lines: a file's path and, right below it, its hash. Stopping one line
    // early keeps lines[i + 1] within the list, also when the list is empty.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch path = fileLine.match(lines[i]), sum = sumLine.match(lines[i + 1]);
        // Passes over the other lines. The SQLite line ends in a path too, but has words between
        // the colon and the slash, so it does not match.
        if (!path.hasMatch() || !sum.hasMatch()) continue;
        paths << path.captured(1);
        QCOMPARE(sum.captured(1), sha256sum(path.captured(1)));
    }
    const QDir lib(QDir(folder.dir.path()).filePath(QStringLiteral("lib")));
    // Canonical paths, since lib is a link here and the program reports where the files really
    // are.
    QStringList expected{QFileInfo(folder.program).canonicalFilePath()};
    for (const char* name : {"libweighbridge-scale.so", "libweighbridge-data.so", "libweighbridge-common.so"})
        expected << QFileInfo(lib.filePath(QString::fromLatin1(name))).canonicalFilePath();
    // Compares number, order and paths at once, so a file left out, listed twice or printed
    // without a hash fails here.
    QCOMPARE(paths, expected);
}

// Builds the identity in this process for a PostgreSQL connection string, with a null database and
// a ready error text, so no server is needed.
void TestStartup::identityOfAServerShowsNoPassword() {
    QTemporaryDir dir;
    const ProgramIdentity id = ProgramIdentity::collect(
        dir.path(), QStringLiteral("Driver=QPSQL;Host=db.site;Port=5433;Database=weighing;User=clerk;Password=S3cret-pw"),
        nullptr, QStringLiteral("الخادم لا يجيب"));
    QVERIFY(!id.complete());
    const QString all = id.lines().join(u'\n');
    // The marks are still in the text here, unlike in the output read by identify(), so the
    // expected address is wrapped in the same way.
    QVERIFY2(all.contains(QStringLiteral("قاعدة البيانات: خادم PostgreSQL ") + ltrIsolate(QStringLiteral("db.site:5433/weighing"))),
             qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("تعذر فتح قاعدة البيانات: الخادم لا يجيب")));
    // The connection string handed in contains the password, so it must be dropped while the line
    // about the server is put together.
    QVERIFY(!all.contains(QStringLiteral("S3cret-pw")));
    for (const IdentifiedFile& f : id.files) QCOMPARE(f.sha256, sha256sum(f.path));
}

// Creates a QApplication, which the splash tests need for their widgets. The moc file is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
