#pragma once
#include <QMap>
#include <QString>

namespace wb {

// Our connection string: "key=value;" pairs, keys without regard to case:
// Driver (QSQLITE or QPSQL), Database, and for a server Host, Port, User, Password.
struct ConnectionString {
    QString driver;
    QString database;
    QString host;
    int port = 0;
    QString user;
    QString password;

    // Empty error means parsed; otherwise an Arabic description of the fault.
    static ConnectionString parse(const QString& text, QString* error);
};

}  // namespace wb
