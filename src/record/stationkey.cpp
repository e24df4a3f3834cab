/*
 * Makes, stores and uses the Ed25519 key pair a station signs with, by way of libsodium. of()
 * hands out one key per application directory and process: from memory, else from the key file,
 * else newly made and written. Only the seed is stored, as hex after a header line, and the
 * constructor derives both halves of the pair from it. sign() needs the secret half, while
 * verify() and fingerprintOf() work from a public key alone.
 */
#include "record/stationkey.h"

#include "common/failure.h"
#include "common/sharedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sodium.h>
#include <stdexcept>
#include <unistd.h>

namespace wb::record {

namespace {
// readSeed() refuses a file that does not begin with exactly this text, so changing it would make
// existing keys count as damaged.
const QByteArray kHeader("weighbridge station key 1\n");

// sodium_init() may be called repeatedly and returns 1 when the library is already set up; only a
// negative result is a failure.
void startSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

QByteArray newSeed() {
    startSodium();
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), size_t(seed.size()));
    return seed;
}

// Writes the seed beside its final name, then links it in: a key another
// program of the station made meanwhile is never replaced.
bool writeKey(const QString& path, const QByteArray& seed) {
    // mkstemp() fills in the X's, so two programs get different files. The file lies in the key's
    // own directory because a hard link cannot cross file systems.
    QByteArray tmp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    const QByteArray body = kHeader + seed.toHex() + '\n';
    // Access is set before the seed is written, and fsync() comes before the link, so the final
    // name does not appear ahead of the content. A short write counts as a failure.
    bool ok = applyAccess(fd, QFileInfo(path).absolutePath(), FileUse::Secret) &&
              ::write(fd, body.constData(), size_t(body.size())) == body.size() && ::fsync(fd) == 0;
    // close() stands first so that it runs even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    // link() fails if the name exists, where rename() would overwrite it. The temporary name is
    // removed in either case.
    ok = ok && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(tmp.constData());
    return ok;
}

std::optional<QByteArray> readSeed(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray all = f.read(4096);
    if (!all.startsWith(kHeader)) return std::nullopt;
    // fromHex() skips characters that are not hex digits, so the length is what shows damage: 64
    // digits give the 32 bytes needed, 60 give 30 and are refused.
    const QByteArray seed = QByteArray::fromHex(all.mid(kHeader.size()).trimmed());
    if (seed.size() != crypto_sign_SEEDBYTES) return std::nullopt;
    return seed;
}
}  // namespace

// The seed must be crypto_sign_SEEDBYTES long, which is not checked here; newSeed() and readSeed()
// both deliver that length.
StationKey::StationKey(const QByteArray& seed) : secret_(crypto_sign_SECRETKEYBYTES, '\0'), public_(crypto_sign_PUBLICKEYBYTES, '\0') {
    startSodium();
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(public_.data()), reinterpret_cast<unsigned char*>(secret_.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
}

StationKey StationKey::generate() { return StationKey(newSeed()); }

// The reference stays valid until the process ends, since entries are not removed from the map.
// The lock is held through the file work too, so two threads cannot each make a key for one
// directory.
const StationKey& StationKey::of(const QString& appDir) {
    static std::mutex m;
    static std::map<QString, std::unique_ptr<StationKey>> keys;
    const std::lock_guard<std::mutex> hold(m);
    // Cleaning the absolute path gives "data" and "data/" the same key.
    auto& slot = keys[appDir.isEmpty() ? QString() : QDir::cleanPath(QDir(appDir).absolutePath())];
    if (slot) return *slot;
    // With no directory there is nowhere to store a key, so this one lasts as long as the process.
    if (appDir.isEmpty()) {
        slot.reset(new StationKey(newSeed()));
        return *slot;
    }
    const QString path = QDir(appDir).filePath(QString::fromLatin1(kFile));
    // A key that exists but may not be read must not pass for a missing one, or a new key would
    // take its place. The slot stays empty, so a later call tries again.
    if (reach(path, false) == FileReach::Denied)
        throw Failure(deniedMessage(path, QStringLiteral("مفتاح المحطة stationkey")));
    if (auto seed = readSeed(path)) {
        slot.reset(new StationKey(*seed));
        return *slot;
    }
    // None, or one that cannot be used: a new key. A damaged file is kept aside for whoever looks into it.
    if (QFileInfo::exists(path)) QFile::rename(path, path + QStringLiteral(".damaged"));
    const QByteArray seed = newSeed();
    if (!writeKey(path, seed)) {
        // Made by another program of this station a moment ago: that one is the station's.
        if (auto other = readSeed(path)) {
            slot.reset(new StationKey(*other));
            return *slot;
        }
        qWarning("the station key cannot be kept in %s; this run signs with a key of its own", qPrintable(path));
    }
    // Cached even if it could not be stored, so that all signatures of this run come from one key.
    slot.reset(new StationKey(seed));
    return *slot;
}

QString StationKey::fingerprintOf(const QByteArray& publicKey) {
    QByteArray h(crypto_hash_sha256_BYTES, '\0');
    startSodium();
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(h.data()), reinterpret_cast<const unsigned char*>(publicKey.constData()),
                       quint64(publicKey.size()));
    // Ten bytes of the hash give 20 hex digits, shown as five groups of four joined by hyphens.
    const QString hex = QString::fromLatin1(h.left(10).toHex()).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4) groups << hex.mid(i, 4);
    return groups.join(u'-');
}

// The constructor has already started libsodium, so it is not started again here.
QByteArray StationKey::sign(const QByteArray& message) const {
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secret_.constData()));
    return sig;
}

bool StationKey::verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    // libsodium takes the key and signature as bare pointers and reads fixed lengths, so a wrong
    // size has to be turned away before the call.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
    startSodium();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}  // namespace wb::record
