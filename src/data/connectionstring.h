#pragma once
#include <QMap>
#include <QString>
#include <optional>

namespace wb {

// Our connection string: "key=value;" pairs, keys without regard to case:
// Driver (QSQLITE or QPSQL), Database, and for a server Host, Port (1 to
// 65535 when given), User, Password.
// A value may stand between double quotes, a doubled quote inside standing for
// one: Password="a;b" is a;b, Password="a""b" is a"b.
struct ConnectionString {
    QString driver;
    QString database;
    QString host;
    int port = 0;
    QString user;
    QString password;

    // Empty error means parsed; otherwise an Arabic description of the fault,
    // which never repeats a value (it may hold a password).
    static ConnectionString parse(const QString& text, QString* error);
    // A server port as written: a whole number from 1 to 65535, else none.
    static std::optional<int> portNumber(const QString& text);

    // The value as it must be written: unchanged when it reads back as it is,
    // else between double quotes with its quotes doubled.
    static QString quoteValue(const QString& value);

    // Every occurrence of token (exact case) inside the Password value of text
    // replaced by value, quoted as needed whatever characters it holds; every
    // other key and value is kept as written.
    static QString replaceToken(const QString& text, const QString& token, const QString& value);

    // For the command-line tools: a password typed into a connection string
    // shows in the process list. The string may carry the token DBPassword
    // instead, replaced here by the first line of passwordFile (the site's
    // dbpassword file will do). Returns the string to connect with; an
    // English sentence in *error when the token has no file or the file
    // cannot be read, and in *warning when the text holds a password of its own.
    static QString withPasswordFile(const QString& text, const QString& passwordFile, QString* error,
                                    QString* warning = nullptr);
};

// The first line of a secret file without its line end; nothing when it
// cannot be read.
std::optional<QString> readSecretLine(const QString& path);

}  // namespace wb
