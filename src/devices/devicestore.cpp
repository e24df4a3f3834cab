/*
 * Checks, loads and saves the devices of one scale, with the settings as database rows and the
 * passwords in a separate file in the program folder. DeviceStore::save first refuses bad input
 * with a message, then works in one transaction: it takes the lock, reads the secrets and the
 * stored rows, applies the differences, and records them for audit. The secrets file is written as
 * the last step, and put back if the commit then fails. Password entries are matched to devices by
 * list position on the way in and by device id in the file.
 */
#include "devices/devicestore.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "common/sharedfiles.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "devices/platepoller.h"
#include "record/counters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>

#include <cstdlib>
#include <unistd.h>

namespace wb::devices {

namespace {

bool hasSpaceOrControl(const QString& s) {
    for (const QChar c : s)
        if (c.isSpace() || c.category() == QChar::Other_Control) return true;
    return false;
}

bool isHttpUrl(const QString& text) {
    const QUrl u(text, QUrl::StrictMode);
    return u.isValid() && (u.scheme() == u"http" || u.scheme() == u"https") && !u.host().isEmpty() &&
           !hasSpaceOrControl(text);
}

// host:port, the host a name or an address ([...] around an IPv6 one).
bool isHostPort(const QString& text) {
    if (hasSpaceOrControl(text) || text.contains(u'/')) return false;
    // The last colon parts host from port, so "[::1]:502" gives "[::1]" and 502. Without brackets
    // "::1:502" leaves "::1", which is refused below for its colon.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    QString host = text.left(colon);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535) return false;
    if (host.startsWith(u'[') && host.endsWith(u']')) return QHostAddress(host.mid(1, host.size() - 2)).protocol() == QHostAddress::IPv6Protocol;
    return !host.contains(u':') && !host.contains(u'@');
}

bool isDevicePath(const QString& text) {
    // "/dev/" alone is five characters long, so something must follow it.
    return text.startsWith(QStringLiteral("/dev/")) && text.size() > 5 && !hasSpaceOrControl(text);
}

// A device as its audit and record text: never its password.
QString describe(const Device& d) {
    return QStringLiteral("%1 \"%2\" address=%3; user=%4; options=%5; enabled=%6")
        .arg(kindName(d.kind), d.name, d.address, d.user, encodeOptions(d.options), d.enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

// Decides whether a row needs an UPDATE and an audit entry. The id and the scale are left out
// because they say which device it is, not how it is set.
bool sameSettings(const Device& a, const Device& b) {
    return a.kind == b.kind && a.name == b.name && a.address == b.address && a.user == b.user &&
           a.options == b.options && a.enabled == b.enabled;
}

// Stored options come back trimmed from decodeOptions, so untrimmed input would look like a change
// to sameSettings. The map is rebuilt because its keys cannot be edited in place; if " unit" and
// "unit" are both present, the latter sorts later and its value stays.
Device trimmed(Device d) {
    d.name = d.name.trimmed();
    d.address = d.address.trimmed();
    d.user = d.user.trimmed();
    QMap<QString, QString> opts;
    for (auto it = d.options.begin(); it != d.options.end(); ++it) opts.insert(it.key().trimmed(), it.value().trimmed());
    d.options = opts;
    return d;
}

}  // namespace

// Returns the first problem as a message for the operator, or an empty string. It trims what it
// checks, so it can be given a device as typed.
QString DeviceStore::problem(const Device& d) {
    if (d.name.trimmed().isEmpty()) return QStringLiteral("اكتب اسما لكل جهاز");
    const QString name = d.name.trimmed();
    const QString a = d.address.trimmed();
    if (a.isEmpty()) return QStringLiteral("اكتب عنوان الجهاز \"%1\"").arg(name);
    switch (d.kind) {
    case Kind::Camera:
        if (!isHttpUrl(a))
            return QStringLiteral("عنوان الكاميرا \"%1\" يجب ان يكون عنوان صورة يبدأ بـ http:// او https://").arg(name);
        break;
    case Kind::Plate:
        if (!isHttpUrl(a) && !isHostPort(a))
            return QStringLiteral("عنوان كاميرا اللوحات \"%1\" يجب ان يكون عنوانا يبدأ بـ http:// او https:// "
                                  "او عنوان استماع مثل 0.0.0.0:8080")
                .arg(name);
        // The interval is optional and is checked just for a URL address, the polled form; text
        // such as "2.5" or an empty value fails toInt and is refused.
        if (isHttpUrl(a) && d.options.contains(QStringLiteral("poll_ms"))) {
            bool ok = false;
            const int ms = d.options.value(QStringLiteral("poll_ms")).trimmed().toInt(&ok);
            if (!ok || ms < PlatePoller::kMinPollMs)
                return QStringLiteral("poll_ms لكاميرا اللوحات \"%1\" عدد صحيح بالملي ثانية، %2 او اكثر").arg(name).arg(PlatePoller::kMinPollMs);
        }
        break;
    case Kind::Modbus:
        if (!isHostPort(a) && !isDevicePath(a))
            return QStringLiteral("عنوان وحدة التحكم \"%1\" يجب ان يكون مثل 192.168.1.50:502 او منفذا مثل /dev/ttyUSB1")
                .arg(name);
        break;
    case Kind::Display:
        if (!isHostPort(a) && !isDevicePath(a))
            return QStringLiteral("عنوان الشاشة \"%1\" يجب ان يكون منفذا مثل /dev/ttyUSB2 او مثل 192.168.1.60:4001")
                .arg(name);
        break;
    }
    // A password belongs in its own box, never in an address the database keeps.
    if (isHttpUrl(a) && !QUrl(a).userInfo().isEmpty())
        return QStringLiteral("لا تكتب اسم المستخدم او كلمة السر داخل عنوان الجهاز \"%1\"، اكتبهما فى خانتيهما").arg(name);
    // encodeOptions joins the pairs without escaping: a value "1;x=2" under key "a" would be
    // stored as "a=1;x=2" and read back as two options.
    for (auto it = d.options.begin(); it != d.options.end(); ++it) {
        const QString k = it.key().trimmed(), v = it.value().trimmed();
        if (k.isEmpty() || k.contains(u';') || k.contains(u'=') || v.contains(u';') || v.contains(u'='))
            return QStringLiteral("خيارات الجهاز \"%1\" تكتب مثل unit=1;beams=0,1 بدون ; او = داخل القيمة").arg(name);
    }
    return {};
}

// Checks the text as typed, before decodeOptions, which would drop a part without '=' in silence.
// Blank parts pass, so "unit=1; ;beams=0,1" is accepted, while "unit=1=2" is refused.
QString DeviceStore::optionsProblem(const QString& deviceName, const QString& text) {
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (part.trimmed().isEmpty()) continue;
        if (eq <= 0 || part.left(eq).trimmed().isEmpty() || part.indexOf(u'=', eq + 1) >= 0)
            return QStringLiteral("خيارات الجهاز \"%1\" تكتب مثل unit=1;beams=0,1 بدون ; او = داخل القيمة").arg(deviceName.trimmed());
    }
    return {};
}

QList<Device> DeviceStore::forScale(int scale) {
    QList<Device> out;
    QSqlQuery q = db_.query(QStringLiteral("SELECT id, kind, name, address, user_name, options, enabled FROM devices "
                                           "WHERE scale = ? ORDER BY id"),
                            {scale});
    while (q.next()) {
        Device d;
        d.id = q.value(0).toLongLong();
        d.scale = scale;
        // A skipped row is also absent from the stored list that save builds from this method, so
        // save does not delete it.
        if (!kindFromName(q.value(1).toString(), &d.kind)) continue;  // a kind this version does not know
        d.name = q.value(2).toString();
        d.address = q.value(3).toString();
        d.user = q.value(4).toString();
        d.options = decodeOptions(q.value(5).toString());
        d.enabled = q.value(6).toInt() != 0;
        out << d;
    }
    return out;
}

// The list is the complete set for the scale: a stored device missing from it is deleted. A key in
// passwords is an index into devices; an empty value clears the password and an absent key leaves
// it as it was. Refused input gives a message and false, while database and file failures are
// thrown. New ids are set on the local copy, so the caller has to load again to see them.
bool DeviceStore::save(int scale, QList<Device> devices, const Passwords& passwords) {
    if (session_.permLevel() < 3) {
        prompter_.critical(QStringLiteral("اعدادات الأجهزة لمستخدم الصلاحية الثالثة فقط"));
        return false;
    }
    QSet<QString> names;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        // Trimmed before the duplicate test, so "A" and "A " clash; the comparison is
        // case-sensitive.
        devices[i] = trimmed(devices[i]);
        devices[i].scale = scale;
        if (const QString why = problem(devices[i]); !why.isEmpty()) {
            prompter_.critical(why);
            return false;
        }
        if (names.contains(devices[i].name)) {
            prompter_.critical(QStringLiteral("اسم الجهاز \"%1\" مكرر، اختر لكل جهاز اسما").arg(devices[i].name));
            return false;
        }
        names.insert(devices[i].name);
    }
    for (auto it = passwords.begin(); it != passwords.end(); ++it)
        if (it.value().contains(u'\n') || it.value().contains(u'\r') || it.value().contains(QChar(0))) {
            prompter_.critical(QStringLiteral("كلمة سر الجهاز لا يجوز ان تحتوى على سطر جديد"));
            return false;
        }

    // Declared outside the transaction because the catch block needs the old passwords and must
    // know whether the file was replaced.
    QMap<qint64, QString> oldSecrets, secrets;
    bool secretsWritten = false;
    try {
        db_.transaction([&] {
            // The counters' lock, taken first: two saves of one station never
            // interleave their read and rewrite of the secrets file.
            db_.lock(Database::Lock::Numbering);
            // The file is read whole, whatever scale an id belongs to, and rewritten from this
            // copy, so entries of other scales survive.
            oldSecrets = readSecrets();
            secrets = oldSecrets;
            QMap<qint64, Device> stored;
            // Read again inside the transaction, so the differences are taken against the rows as
            // they are now and not as the screen loaded them.
            for (const Device& d : forScale(scale)) stored.insert(d.id, d);
            QList<record::SettingChange> changes;
            QStringList before, after;
            const bool server = db_.engine() == Database::Engine::Postgres;
            QSet<qint64> kept;
            for (qsizetype i = 0; i < devices.size(); ++i) {
                Device& d = devices[i];
                // The order has to match the columns of both statements below: INSERT puts the
                // scale in front, UPDATE adds the id at the end. An empty user is stored as NULL.
                const QVariantList values{kindName(d.kind), d.name, d.address, d.user.isEmpty() ? QVariant() : QVariant(d.user),
                                          encodeOptions(d.options), d.enabled ? 1 : 0};
                // Typing the stored password again is not a change and leaves no audit entry.
                const bool passwordChanged = passwords.contains(int(i)) && passwords.value(int(i)) != secrets.value(d.id);
                if (d.id == 0) {
                    const QString insert = QStringLiteral("INSERT INTO devices (scale, kind, name, address, user_name, options, "
                                                          "enabled) VALUES (?, ?, ?, ?, ?, ?, ?)");
                    // SQLite's rowid is the id.
                    d.id = (server ? db_.scalar(insert + QStringLiteral(" RETURNING id"), QVariantList{scale} + values)
                                   : db_.insertRow(insert, QVariantList{scale} + values))
                               .toLongLong();
                    const QString text = describe(d) + (passwords.value(int(i)).isEmpty() ? QString() : QStringLiteral("; password set"));
                    after << QStringLiteral("#%1 %2").arg(d.id).arg(text);
                    changes.append({QStringLiteral("device %1").arg(d.id), QString(), text, false});
                } else {
                    // The row may have been deleted since the screen loaded it, or belong to
                    // another scale. Throwing undoes the changes already made in this transaction.
                    if (!stored.contains(d.id))
                        throw Failure(QStringLiteral("الجهاز \"%1\" لم يعد موجودا لهذا الميزان، اغلق النافذة وافتحها من جديد").arg(d.name));
                    const Device& old = stored.value(d.id);
                    if (!sameSettings(old, d))
                        db_.execute(QStringLiteral("UPDATE devices SET kind = ?, name = ?, address = ?, user_name = ?, options = ?, "
                                                   "enabled = ? WHERE id = ?"),
                                    values + QVariantList{d.id});
                    // A new password alone needs no UPDATE, since it is not in the row, but it is
                    // still audited, as a note without its value.
                    if (!sameSettings(old, d) || passwordChanged) {
                        const QString was = describe(old);
                        const QString now = describe(d) + (passwordChanged ? QStringLiteral("; password changed") : QString());
                        before << QStringLiteral("#%1 %2").arg(d.id).arg(was);
                        after << QStringLiteral("#%1 %2").arg(d.id).arg(now);
                        changes.append({QStringLiteral("device %1").arg(d.id), was, now, false});
                    }
                }
                kept.insert(d.id);
                // Done after the insert because the secrets are keyed by id, and a new device has
                // none before that.
                if (passwords.contains(int(i))) {
                    if (passwords.value(int(i)).isEmpty()) secrets.remove(d.id);
                    else secrets.insert(d.id, passwords.value(int(i)));
                }
            }
            for (const Device& old : stored) {
                if (kept.contains(old.id)) continue;
                db_.execute(QStringLiteral("DELETE FROM devices WHERE id = ?"), {old.id});
                secrets.remove(old.id);
                before << QStringLiteral("#%1 %2").arg(old.id).arg(describe(old));
                changes.append({QStringLiteral("device %1").arg(old.id), describe(old), QString(), false});
            }
            // This leaves the lambda, not save, which still returns true. The secrets file is not
            // skipped wrongly, since a changed password has added an entry to changes.
            if (changes.isEmpty()) return;
            writeAudit(db_, session_,
                       {audit::DevicesChanged, QVariant(), QString(), before.join(QStringLiteral(" | ")),
                        after.join(QStringLiteral(" | "))});
            record::recordSettingChanges(db_, session_, changes);
            // Last, so that a refused file undoes the rows too.
            if (secrets != oldSecrets) {
                writeSecrets(secrets);
                // Set after the write returns: a failed write leaves the former file in place, so
                // there is nothing to put back.
                secretsWritten = true;
            }
        });
    } catch (...) {
        // The commit failed after the file was written: the old passwords go back.
        if (secretsWritten) {
            // A Failure while restoring is swallowed so that the caller gets the error that made
            // the save fail.
            try {
                writeSecrets(oldSecrets);
            } catch (const Failure&) {
            }
        }
        throw;
    }
    return true;
}

QString DeviceStore::secretsPath() const {
    if (session_.AppDir.isEmpty()) throw Failure(QStringLiteral("مجلد البرنامج غير معروف، لا يمكن حفظ كلمات سر الأجهزة"));
    return QDir(session_.AppDir).filePath(QString::fromLatin1(kSecretsFile));
}

// Reads the file on each call; an id with no entry gives an empty string.
QString DeviceStore::password(qint64 id) const { return readSecrets().value(id); }

// One line per device: its id, a space, the password in base64 (any
// character but a line break survives).
QMap<qint64, QString> DeviceStore::readSecrets() const {
    QMap<qint64, QString> out;
    // Without a program folder, reading finds no passwords, whereas writing throws through
    // secretsPath.
    if (session_.AppDir.isEmpty()) return out;
    const QString path = secretsPath();
    const FileReach r = reach(path, false);
    if (r == FileReach::Missing) return out;
    // A missing file means no passwords, but an unreadable one must throw: taken as empty, it
    // would let the next save rewrite it without the other devices' passwords.
    if (r == FileReach::Denied) throw Failure(deniedMessage(path, QStringLiteral("ملف كلمات سر الأجهزة devicesecrets")));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("تعذرت قراءة ملف كلمات سر الأجهزة:\n%1").arg(QDir::toNativeSeparators(path)));
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const qsizetype sp = line.indexOf(' ');
        // An empty password is written as "7 " and trimmed to "7", so its line is skipped here and
        // reads as no password.
        if (sp <= 0) continue;
        bool ok = false;
        const qint64 id = line.left(sp).toLongLong(&ok);
        if (ok) out.insert(id, QString::fromUtf8(QByteArray::fromBase64(line.mid(sp + 1))));
    }
    return out;
}

// Written beside its final name with a secret's access, then renamed over it.
void DeviceStore::writeSecrets(const QMap<qint64, QString>& secrets) const {
    const QString path = secretsPath();
    QByteArray body;
    for (auto it = secrets.begin(); it != secrets.end(); ++it)
        body += QByteArray::number(it.key()) + ' ' + it.value().toUtf8().toBase64() + '\n';
    // mkstemp replaces the X's in this buffer, so tmp then holds the real name. The file lies in
    // the same folder because rename cannot cross file systems.
    QByteArray tmp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmp.data());
    bool ok = fd >= 0;
    if (ok) {
        // Access is set while the file is still empty, before a password is in it.
        ok = applyAccess(fd, session_.AppDir, FileUse::Secret);
        qsizetype done = 0;
        // write may take part of the data: if 60 of 100 bytes go out, the next round sends the
        // remaining 40. Zero or an error ends the loop as a failure.
        while (ok && done < body.size()) {
            const ssize_t k = ::write(fd, body.constData() + done, size_t(body.size() - done));
            ok = k > 0;
            if (ok) done += k;
        }
        // fsync and close stand before "ok" so that they run even after a failed write and the
        // descriptor is released. Syncing before the rename keeps a crash from leaving the final
        // name on incomplete data.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        // rename replaces the old file in one step, so a reader finds either the old contents or
        // the new.
        ok = ok && ::rename(tmp.constData(), QFile::encodeName(path).constData()) == 0;
        if (!ok) ::unlink(tmp.constData());
    }
    if (!ok)
        throw Failure(QStringLiteral("تعذرت كتابة ملف كلمات سر الأجهزة فى مجلد البرنامج:\n%1")
                          .arg(QDir::toNativeSeparators(session_.AppDir)));
}

}  // namespace wb::devices
