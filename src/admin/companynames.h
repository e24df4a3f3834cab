#pragma once
#include <QString>

namespace wb {

class Database;

// The two company lines of the first row of table setting.
class CompanyNames {
public:
    explicit CompanyNames(Database& db) : db_(db) {}
    struct Names {
        QString name;   // Com_Name
        QString name2;  // Com_Name2
    };
    // The first row; empty names when the table has none.
    Names load();
    // Stores into the first row, adding it when the table is empty.
    void store(const Names& names);

private:
    Database& db_;
};

}  // namespace wb
