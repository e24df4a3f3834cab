#pragma once
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

namespace wb {

class Database;

// A snapshot of rows from a table or a SELECT, with the navigation and
// editing the screens use. Column names match regardless of case; a null
// reads as empty text through text(). A SELECT of plain columns (or *) from
// one table is editable like the table itself; joins, DISTINCT, grouping and
// computed columns are read-only. Meant for single tickets and short lists:
// every row is read when it opens.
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

    // Editing: on a table name or a SELECT over one table. After update()
    // the row is read back, so values the database gave (ID, defaults) show
    // and the row can be edited or deleted again.
    bool isEditable() const { return !table_.isEmpty(); }
    void addNew();
    void setValue(const QString& column, const QVariant& v);
    void update();
    void deleteCurrent();

    // Moves to the first row matching "column=value" (e.g. "id=42"); at the end when none.
    bool find(const QString& criteria);

private:
    int indexOf(const QString& name) const;
    void requireRow() const;
    void requireEditable() const;
    QSqlRecord readBack(const QVariant& key, QVariant* newKey);

    Database* db_;
    QString table_;      // the one table edits go to; empty when read-only
    QString alias_;      // the table's alias in the statement, if any
    QString selectList_; // "*" or the plain columns selected
    QSqlRecord header_;
    QVector<QSqlRecord> rows_;
    QVector<QVariant> keys_;  // rowid (SQLite) or ctid (server) of each row
    qsizetype pos_ = 0;
    bool open_ = false;
    bool adding_ = false;
    QSqlRecord pending_;
    qsizetype pendingPos_ = -1;
    QVector<bool> dirty_;
};

}  // namespace wb
