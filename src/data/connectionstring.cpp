/*
 * Reads connection strings of the form "key=value;" and puts a password from a file into them.
 * parse and replaceToken walk the text with the same small scanners, which move a shared index
 * forward; parse collects values, while replaceToken copies the text and changes only the
 * password. withPasswordFile joins them: it parses to see whether the password holds the token,
 * reads the secret with readSecretLine and substitutes it in the original text. The quoting rules
 * must stay the same in skipQuoted, quoteValue and replaceToken, or a substituted password would
 * read back differently.
 */
#include "data/connectionstring.h"

#include <QFile>

namespace wb {

namespace {

void skipBlanks(const QString& s, qsizetype& i) {
    while (i < s.size() && s[i].isSpace()) ++i;
}

// From an opening quote at i, past its closing quote; false when it is not closed.
bool skipQuoted(const QString& s, qsizetype& i, QString* content) {
    // The caller has checked that s[i] is a quote. For "a""b" the doubled quote adds one quote and
    // the scan goes on, giving a"b. When no closing quote comes, i ends at the end of the text.
    ++i;
    while (i < s.size()) {
        if (s[i] == u'"') {
            if (i + 1 < s.size() && s[i + 1] == u'"') {
                if (content) *content += u'"';
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        if (content) *content += s[i];
        ++i;
    }
    return false;
}

// Stops in front of the ';' and leaves it for the caller.
QString untilSeparator(const QString& s, qsizetype& i) {
    const qsizetype start = i;
    while (i < s.size() && s[i] != u';') ++i;
    return s.mid(start, i - start);
}

}  // namespace

std::optional<int> ConnectionString::portNumber(const QString& text) {
    bool ok = false;
    // "5432" passes; "0", "65536" and "54x" give nothing.
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return port;
}

// error must not be null, and it alone tells success: after a failure the result still holds the
// keys read so far. When a key is repeated, the last one wins.
ConnectionString ConnectionString::parse(const QString& text, QString* error) {
    ConnectionString cs;
    error->clear();
    if (text.trimmed().isEmpty()) {
        *error = QStringLiteral("نص الاتصال بقاعدة البيانات فارغ");
        return cs;
    }
    // Counts the parts that are not blank, from 1: in "Driver=QSQLITE;;x" the x is part 2. The
    // message for a part without '=' gives only this number, since such a part may be the tail of
    // a password with an unquoted ';'.
    int partNo = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        skipBlanks(text, i);
        if (i < text.size() && text[i] == u';') {
            ++i;
            continue;
        }
        if (i >= text.size()) break;
        ++partNo;
        const qsizetype keyStart = i;
        while (i < text.size() && text[i] != u'=' && text[i] != u';') ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed().toLower();
        const QString keyAsWritten = text.mid(keyStart, i - keyStart).trimmed();
        if (i >= text.size() || text[i] != u'=' || key.isEmpty()) {
            *error = QStringLiteral("نص الاتصال بقاعدة البيانات غير سليم: الجزء رقم %1 ليس على الصورة مفتاح=قيمة")
                         .arg(partNo);
            return cs;
        }
        ++i;
        skipBlanks(text, i);
        QString value;
        // Only a quote at the start of the value opens quoting. Inside quotes blanks and ';'
        // belong to the value; without them the value ends at the first ';' and is trimmed.
        if (i < text.size() && text[i] == u'"') {
            if (!skipQuoted(text, i, &value)) {
                *error = QStringLiteral("نص الاتصال بقاعدة البيانات غير سليم: قيمة المفتاح \"%1\" تبدأ بعلامة \" ولا تغلق")
                             .arg(keyAsWritten);
                return cs;
            }
            skipBlanks(text, i);
            // Only blanks may follow the closing quote, so "a"b is refused rather than cut to a.
            if (i < text.size() && text[i] != u';') {
                *error = QStringLiteral("نص الاتصال بقاعدة البيانات غير سليم: نص زائد بعد علامة \" الختامية في قيمة المفتاح \"%1\"")
                             .arg(keyAsWritten);
                return cs;
            }
        } else {
            value = untilSeparator(text, i).trimmed();
        }
        if (i < text.size()) ++i;  // the ';'
        if (key == u"driver") cs.driver = value.toUpper();
        else if (key == u"database" || key == u"data source") cs.database = value;
        else if (key == u"host") cs.host = value;
        else if (key == u"port") {
            // A port out of range is refused, not quietly taken as the default.
            const std::optional<int> port = portNumber(value);
            if (!port) {
                *error = QStringLiteral("رقم المنفذ (Port) في نص الاتصال بقاعدة البيانات يجب ان يكون رقما من 1 الى 65535");
                return cs;
            }
            cs.port = *port;
        }
        else if (key == u"user" || key == u"user id") cs.user = value;
        else if (key == u"password") cs.password = value;
        else {
            *error = QStringLiteral("مفتاح غير معروف في نص الاتصال بقاعدة البيانات: \"%1\"").arg(keyAsWritten);
            return cs;
        }
    }
    // These checks wait for the end because keys may come in any order; only the first failing one
    // is reported.
    if (cs.driver.isEmpty()) {
        *error = QStringLiteral("نص الاتصال بقاعدة البيانات لا يحدد المشغل (Driver)");
    } else if (cs.driver != u"QSQLITE" && cs.driver != u"QPSQL") {
        *error = QStringLiteral("مشغل قاعدة البيانات غير معروف: \"%1\"").arg(cs.driver);
    } else if (cs.database.isEmpty()) {
        *error = QStringLiteral("نص الاتصال بقاعدة البيانات لا يحدد قاعدة البيانات (Database)");
    }
    return cs;
}

QString ConnectionString::quoteValue(const QString& value) {
    // A ';' would end the value, a leading quote would open quoting and outer blanks would be
    // trimmed, so such values need quotes. For example, a;b"c becomes "a;b""c".
    if (!value.contains(u';') && !value.contains(u'"') && value == value.trimmed()) return value;
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString ConnectionString::replaceToken(const QString& text, const QString& token, const QString& value) {
    // An empty token would match at every position, so the text is returned as it is.
    if (token.isEmpty() || !text.contains(token)) return text;
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype keyStart = i;
        while (i < text.size() && text[i] != u'=' && text[i] != u';') ++i;
        const QStringView key = QStringView(text).mid(keyStart, i - keyStart);
        out += key;
        if (i >= text.size()) break;
        // Besides empty parts, this copies the ';' after each value: untilSeparator stops in front
        // of it, so the next round starts there with an empty key.
        if (text[i] == u';') {
            out += u';';
            ++i;
            continue;
        }
        out += u'=';
        ++i;
        const qsizetype blanks = i;
        skipBlanks(text, i);
        out += QStringView(text).mid(blanks, i - blanks);
        // Only the password: a file path or a name may hold the same letters.
        if (key.trimmed().compare(u"password", Qt::CaseInsensitive) != 0) {
            // A quoted value is copied as one piece, because a ';' inside it does not end the
            // part.
            if (i < text.size() && text[i] == u'"') {
                const qsizetype start = i;
                skipQuoted(text, i, nullptr);
                out += QStringView(text).mid(start, i - start);
            }
            out += untilSeparator(text, i);
            continue;
        }
        if (i < text.size() && text[i] == u'"') {
            // Already quoted: the value goes in with its quotes doubled.
            const qsizetype start = i;
            skipQuoted(text, i, nullptr);
            out += text.mid(start, i - start).replace(token, doubled, Qt::CaseSensitive);
            out += untilSeparator(text, i);
        } else {
            // Trailing blanks are set aside and put back after the value, so they do not end up
            // inside quotes that quoteValue may add.
            const QString raw = untilSeparator(text, i);
            qsizetype end = raw.size();
            while (end > 0 && raw[end - 1].isSpace()) --end;
            QString v = raw.left(end);
            // The whole value is quoted, not just the inserted piece: xDBPassword with the secret
            // a;b becomes "xa;b". The secret goes in with its quotes single here, since quoteValue
            // doubles them.
            if (v.contains(token)) v = quoteValue(v.replace(token, value, Qt::CaseSensitive));
            out += v;
            out += QStringView(raw).mid(end);
        }
    }
    return out;
}

}  // namespace wb

namespace wb {

// Only line ends are stripped, so blanks around the secret count as part of it. An empty file
// gives an empty secret, not "nothing".
std::optional<QString> readSecretLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

QString ConnectionString::withPasswordFile(const QString& text, const QString& passwordFile, QString* error,
                                           QString* warning) {
    static const QString kToken = QStringLiteral("DBPassword");
    QString parseError;
    const ConnectionString c = parse(text, &parseError);
    // Text around the token also draws the warning, as only a password equal to the token is
    // exempt. The warning does not stop the work.
    if (warning && parseError.isEmpty() && !c.password.isEmpty() && c.password != kToken)
        *warning = QStringLiteral("a password in the connection string can be read by every user of this machine "
                                  "while the program runs; write Password=DBPassword and give --db-password-file");
    // The parse error itself is not passed on; the text goes back unchanged, and parsing it again
    // gives the same error. *error is written only on a failure and not cleared on success, so the
    // caller should pass it in empty.
    if (!parseError.isEmpty() || !c.password.contains(kToken)) {
        if (!passwordFile.isEmpty()) *error = QStringLiteral("--db-password-file given, but the connection string has no DBPassword");
        return text;
    }
    if (passwordFile.isEmpty()) {
        *error = QStringLiteral("the connection string says DBPassword: give the file holding it with --db-password-file");
        return text;
    }
    const std::optional<QString> secret = readSecretLine(passwordFile);
    if (!secret) {
        *error = QStringLiteral("cannot read the password file %1").arg(passwordFile);
        return text;
    }
    // Works on the original text instead of rebuilding it from the parsed fields, which keeps the
    // other parts as written.
    return replaceToken(text, kToken, *secret);
}

}  // namespace wb
