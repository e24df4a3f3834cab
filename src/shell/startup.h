#pragma once
#include "common/appsession.h"

#include <QString>
#include "common/failure.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace wb {

class Database;
class Prompter;

// A start-up failure; message() is the Arabic text shown to the operator.
class StartupError : public Failure {
public:
    using Failure::Failure;
};

// Reads settings.ini (section "provider"), the database password and the
// credit values, fills the start-up fields of the session and opens the one
// connection of the run. Throws StartupError. progress(done, total) follows
// the weighing record's one pass over the rows of a database it begins on.
std::unique_ptr<Database> openFromSettings(AppSession& session, const QString& appDir,
                                           const std::function<void(qint64, qint64)>& progress = {});

// The same, reporting a failure through the prompter: returns the connection,
// or nullptr after the message has been shown (the run must then end with a
// non-zero status).
std::unique_ptr<Database> startUp(AppSession& session, const QString& appDir, Prompter& prompter);

// Name of the file beside settings.ini that holds the database password.
inline constexpr const char* kDbPasswordFile = "dbpassword";

}  // namespace wb
