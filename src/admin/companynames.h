#pragma once
#include <QString>

namespace wb {

class Database;
struct AppSession;

// The two company lines of the first row of table setting.
class CompanyNames {
public:
    CompanyNames(Database& db, const AppSession& session) : db_(db), session_(session) {}
    struct Names {
        QString name;   // Com_Name
        QString name2;  // Com_Name2
    };
    // The first row; empty names when the table has none.
    Names load();
    // Stores into the first row, adding it when the table is empty; a change
    // is audited, raises the configuration counter and is an entry of the
    // weighing record per name.
    void store(const Names& names);

private:
    Database& db_;
    const AppSession& session_;
};

}  // namespace wb
