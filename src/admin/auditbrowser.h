#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

namespace wb {

class Database;

// What the audit window asks for; empty parts do not filter.
struct AuditFilter {
    QDateTime from, to;  // inclusive; invalid = open
    QString action;
    QString carNo;
};

struct AuditRow {
    qint64 id = 0;
    QString time;  // yyyy-MM-dd HH:mm:ss
    QString userId, userName, action, ticketNo, carNo, before, after;
};

// Reading the audit trail: newest first, one page at a time along the ID
// index (the table grows for years: never counted, never read whole).
class AuditBrowser {
public:
    explicit AuditBrowser(Database& db) : db_(db) {}
    static constexpr int kPageSize = 50;
    // The rows matching f with an ID below `below` (none: from the newest),
    // at most `size` of them, newest first.
    QVector<AuditRow> page(const AuditFilter& f, std::optional<qint64> below = std::nullopt, int size = kPageSize);
    // Every matching row to a CSV file (UTF-8 with byte-order mark, CRLF),
    // read page by page; written whole or not at all. Returns an empty text
    // on success, else an Arabic description.
    QString exportCsv(const AuditFilter& f, const QString& path, int* rows = nullptr);
    static QStringList csvHeader();

private:
    Database& db_;
};

}  // namespace wb
