#pragma once
#include <QString>

namespace wb {

// Passwords are stored as salted Argon2id hashes (libsodium's "$argon2id$..."
// strings), never in the clear.
QString hashPassword(const QString& password);
bool isPasswordHash(const QString& stored);
// True when password matches the stored hash. A stored value that is not a
// hash is compared as clear text (an account delivered from elsewhere).
bool verifyPassword(const QString& stored, const QString& password);

}  // namespace wb
