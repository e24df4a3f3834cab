#pragma once

namespace wb {

class Database;
class Prompter;
struct AppSession;

// What every screen and its service is built on: the run's one connection,
// its run-wide values and the way messages reach the operator. Handed to the
// screen registry once; screens never ask the main window for them.
struct ScreenContext {
    Database& db;
    AppSession& session;
    Prompter& prompter;
};

}  // namespace wb
