#pragma once
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

namespace wb {

class Database;

// A snapshot of rows from a table or a SELECT, with the navigation and
// editing the screens use. Column names match regardless of case; a null
// reads as empty text through text().
class RecordSet {
public:
    RecordSet(Database& db, const QString& tableOrSelect, const QVariantList& params = {});

    bool isOpen() const { return open_; }
    void close();

    bool eof() const { return !open_ || pos_ >= rows_.size(); }
    bool bof() const { return !open_ || pos_ < 0 || rows_.isEmpty(); }
    int recordCount() const { return int(rows_.size()); }
    int position() const { return int(pos_); }

    void moveFirst() { pos_ = 0; }
    void moveLast() { pos_ = rows_.isEmpty() ? 0 : rows_.size() - 1; }
    void moveNext() { if (pos_ < rows_.size()) ++pos_; }
    void movePrevious() { if (pos_ >= 0) --pos_; }

    QStringList columns() const;
    bool hasColumn(const QString& name) const { return indexOf(name) >= 0; }
    // Throws DbError when the column does not exist or there is no current row.
    QVariant value(const QString& column) const;
    QVariant value(int index) const;
    QString text(const QString& column) const;

    // Editing: only on a record set opened from a table name.
    void addNew();
    void setValue(const QString& column, const QVariant& v);
    void update();
    void deleteCurrent();

    // Moves to the first row matching "column=value" (e.g. "id=42"); at the end when none.
    bool find(const QString& criteria);

private:
    int indexOf(const QString& name) const;
    void requireRow() const;

    Database* db_;
    QString table_;  // empty for a SELECT
    QSqlRecord header_;
    QVector<QSqlRecord> rows_;
    QVector<QVariant> keys_;  // rowid (SQLite) or ctid (server) of each row
    qsizetype pos_ = 0;
    bool open_ = false;
    bool adding_ = false;
    QSqlRecord pending_;
    QVector<bool> dirty_;
};

}  // namespace wb
