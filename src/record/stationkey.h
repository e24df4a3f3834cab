#pragma once
#include <QByteArray>
#include <QString>

namespace wb::record {

// The key pair a station signs its entries of the weighing record with
// (Ed25519). The secret half is kept in the file "stationkey" beside
// dbpassword, with the same access (common/sharedfiles.h); the public half is
// registered in the database. A station without a usable file makes a new
// key: losing it stops nothing, and the change of key is itself an entry.
class StationKey {
public:
    static constexpr const char* kFile = "stationkey";

    // The key of the program folder appDir, read once per process, made and
    // written when there is none. An empty appDir gives a key of this
    // process alone. Throws Failure when the file is there but this account
    // may not read it.
    static const StationKey& of(const QString& appDir);
    // A new key, kept nowhere (tests, a second station in one process).
    static StationKey generate();

    const QByteArray& publicKey() const { return public_; }  // 32 bytes
    QString publicHex() const { return QString::fromLatin1(public_.toHex()); }
    // A short, readable form of the public key for people to compare.
    QString fingerprint() const { return fingerprintOf(public_); }
    static QString fingerprintOf(const QByteArray& publicKey);

    QByteArray sign(const QByteArray& message) const;  // 64 bytes
    static bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

private:
    explicit StationKey(const QByteArray& seed);
    QByteArray secret_;  // 64 bytes: seed and public key
    QByteArray public_;
};

}  // namespace wb::record
