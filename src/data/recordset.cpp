/*
 * Reads a whole table or SELECT into memory and writes edits back one row at a time through a
 * hidden row key. The constructor judges by the shape of the statement whether its rows can be
 * traced to one table; if so it sets table_, selects the key as column 0 and splits it off, so
 * rows_ and keys_ share their indexes and header_ holds just the visible columns. addNew() and
 * setValue() collect changes in pending_, with dirty_ marking the columns touched. These reach the
 * database in update(), which then reads the row back.
 */
#include "data/recordset.h"

#include "data/database.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>

namespace wb {

namespace {
// Unusual on purpose, so that the added key column does not share a name with a column of the
// table.
const QString kKeyAlias = QStringLiteral("wb_rowkey__");

struct SingleTable {
    QString table, alias, list, tail;
};

// "select <*|plain columns> from <table> [[as] alias] [where ...] [order by ...]"
// with nothing that makes a row stand for more than one table row.
bool parseSingleTable(const QString& sql, SingleTable* out) {
    // The lookahead keeps "where" and "order" from being taken as an alias. "select a, b from
    // weight w where id=?" gives list "a, b", table "weight", alias "w" and the rest as tail. A
    // second table, after a comma or a join, does not fit the pattern, and the statement stays
    // read-only.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*select\\s+(?<list>.+?)\\s+from\\s+(?<table>[A-Za-z_]\\w*)"
                       "(?:\\s+(?:as\\s+)?(?<alias>(?!where\\b|order\\b)[A-Za-z_]\\w*))?"
                       "\\s*(?<tail>(?:where|order)\\b.*?)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Accepts "*", "w.*" or names such as "a, w.b". Function calls, literals and renamed columns
    // fail, because update() uses the field names as column names of the table.
    static const QRegularExpression plainList(
        QStringLiteral("^\\s*(?:(?:[A-Za-z_]\\w*\\.)?\\*|(?:[A-Za-z_]\\w*\\.)?[A-Za-z_]\\w*(?:\\s*,\\s*(?:[A-Za-z_]\\w*\\.)?[A-Za-z_]\\w*)*)\\s*$"));
    // Searched as whole words anywhere in the tail, even inside a subquery or a quoted text. Such
    // a match merely makes the set read-only.
    static const QRegularExpression manyRows(QStringLiteral("\\b(?:join|union|intersect|except|group\\s+by|having)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = shape.match(sql);
    if (!m.hasMatch()) return false;
    const QString list = m.captured(u"list");
    if (!plainList.match(list).hasMatch()) return false;
    if (list.trimmed().compare(u"distinct", Qt::CaseInsensitive) == 0) return false;
    const QString tail = m.captured(u"tail");
    if (manyRows.match(tail).hasMatch()) return false;
    *out = {m.captured(u"table"), m.captured(u"alias"), list.trimmed(), tail};
    return true;
}
// Dates and times read as the canonical texts on every engine.
QSqlRecord readableRecord(const Database& db, QSqlRecord r) {
    if (db.engine() != Database::Engine::Postgres) return r;
    for (int i = 0; i < r.count(); ++i) {
        const QVariant v = r.value(i);
        const QVariant t = db.readable(v);
        // The field's type is changed along with its value, so the record does not describe a text
        // as a date. Values whose type stays the same are left alone.
        if (t.typeId() != v.typeId()) {
            QSqlField f = r.field(i);
            f.setMetaType(t.metaType());
            f.setValue(t);
            r.replace(i, f);
        }
    }
    return r;
}
}  // namespace

RecordSet::RecordSet(Database& db, const QString& tableOrSelect, const QVariantList& params) : db_(&db) {
    const QString src = tableOrSelect.trimmed();
    QString sql;
    SingleTable one;
    // From most to least editable: a table with a row key, a SELECT over one such table, a plain
    // name without a key, then any other SQL as given. The first two set table_, which later marks
    // the set as editable.
    if (Database::isPlainName(src) && db.hasRowKey(src)) {
        table_ = src;
        selectList_ = QStringLiteral("*");
        sql = QStringLiteral("SELECT %1 AS %2, * FROM %3").arg(db.rowKey(), kKeyAlias, src);
    } else if (parseSingleTable(src, &one) && db.hasRowKey(one.table)) {
        table_ = one.table;
        alias_ = one.alias;
        selectList_ = one.list;
        const QString owner = one.alias.isEmpty() ? one.table : one.alias;
        // Once a table has an alias, SQL accepts only the alias as qualifier, hence owner rather
        // than the table name.
        sql = QStringLiteral("SELECT %1.%2 AS %3, %4 FROM %5 %6 %7")
                  .arg(owner, db.rowKey(), kKeyAlias, one.list, one.table, one.alias, one.tail);
    } else if (Database::isPlainName(src)) {
        sql = QStringLiteral("SELECT * FROM ") + src;  // a server view: read-only
    } else {
        sql = src;
    }
    QSqlQuery q = db.query(sql, params);
    QSqlRecord rec = q.record();
    // Done on the header as well as on each row, so columns() is right even when no row came back.
    if (!table_.isEmpty()) rec.remove(0);
    header_ = rec;
    while (q.next()) {
        QSqlRecord r = readableRecord(db, q.record());
        if (!table_.isEmpty()) {
            keys_.push_back(r.value(0));
            r.remove(0);
        }
        rows_.push_back(r);
    }
    open_ = true;
    // With no rows, position 0 already equals the row count, so eof() is true at once.
    pos_ = 0;
}

// table_ and header_ stay, so the column names can still be listed; reading or editing a row
// throws because open_ is false.
void RecordSet::close() {
    rows_.clear();
    keys_.clear();
    open_ = false;
    adding_ = false;
}

QStringList RecordSet::columns() const {
    QStringList out;
    for (int i = 0; i < header_.count(); ++i) out << header_.fieldName(i);
    return out;
}

int RecordSet::indexOf(const QString& name) const {
    for (int i = 0; i < header_.count(); ++i)
        if (header_.fieldName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void RecordSet::requireRow() const {
    if (!open_) throw DbError(QStringLiteral("مجموعة السجلات مغلقة"));
    // Both ends are possible positions: movePrevious() can reach -1, and moveNext() or a failed
    // find() the row count.
    if (pos_ < 0 || pos_ >= rows_.size()) throw DbError(QStringLiteral("لا يوجد سجل حالى"));
}

void RecordSet::requireEditable() const {
    if (!open_) throw DbError(QStringLiteral("مجموعة السجلات مغلقة"));
    if (table_.isEmpty())
        throw DbError(QStringLiteral("لا يمكن التعديل: البيانات مقروءة من أكثر من جدول أو من أعمدة محسوبة"));
}

QVariant RecordSet::value(const QString& column) const {
    const int i = indexOf(column);
    if (i < 0) throw DbError(QStringLiteral("لا يوجد عمود باسم %1").arg(column));
    // A new row is read from pending_. Changes to an existing row show here only after update()
    // has read it back.
    if (adding_) return pending_.value(i);
    requireRow();
    return rows_.at(pos_).value(i);
}

QVariant RecordSet::value(int index) const {
    if (index < 0 || index >= header_.count()) throw DbError(QStringLiteral("لا يوجد عمود رقم %1").arg(index));
    if (adding_) return pending_.value(index);
    requireRow();
    return rows_.at(pos_).value(index);
}

QString RecordSet::text(const QString& column) const {
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

void RecordSet::addNew() {
    requireEditable();
    adding_ = true;
    pending_ = header_;
    // The fields keep their names and types but become null. Columns never set stay unmarked and
    // are left out of the INSERT, so the database fills in their defaults.
    pending_.clearValues();
    dirty_.fill(false, header_.count());
}

void RecordSet::setValue(const QString& column, const QVariant& v) {
    requireEditable();
    const int i = indexOf(column);
    if (i < 0) throw DbError(QStringLiteral("لا يوجد عمود باسم %1").arg(column));
    if (!adding_) {
        requireRow();
        // Edits left on another row are dropped, not written to this one.
        if (pending_.isEmpty() || pendingPos_ != pos_) {
            // Starts from a copy of the stored row; further calls on the same row add to that
            // copy.
            pending_ = rows_.at(pos_);
            pendingPos_ = pos_;
            dirty_.fill(false, header_.count());
        }
    }
    pending_.setValue(i, v);
    dirty_[i] = true;
}

// Repeats the original column list and alias, so the result lines up with header_, but not the
// original condition: a saved row stays in the set even if it no longer matches. Without an alias
// the table name serves as its own, as in "FROM weight weight WHERE weight.rowid=?".
QSqlRecord RecordSet::readBack(const QVariant& key, QVariant* newKey) {
    const QString owner = alias_.isEmpty() ? table_ : alias_;
    QSqlQuery q = db_->query(QStringLiteral("SELECT %1.%2 AS %3, %4 FROM %5 %1 WHERE %1.%2=?")
                                 .arg(owner, db_->rowKey(), kKeyAlias, selectList_, table_),
                             {key});
    if (!q.next()) throw DbError(QStringLiteral("تعذر قراءة السجل بعد حفظه من جدول %1").arg(table_));
    QSqlRecord r = readableRecord(*db_, q.record());
    *newKey = r.value(0);
    r.remove(0);
    return r;
}

void RecordSet::update() {
    requireEditable();
    QStringList cols;
    QVariantList vals;
    for (int i = 0; i < header_.count(); ++i) {
        // dirty_ is empty when nothing was edited since the last save, hence the size test.
        if (i < dirty_.size() && dirty_[i]) {
            cols << header_.fieldName(i);
            vals << pending_.value(i);
        }
    }
    if (adding_) {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        // A row with no column set still needs valid SQL, and an empty column list is not.
        const QString sql = cols.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table_, cols.join(u','), marks.join(u','));
        const QVariant inserted = db_->insertRow(sql, vals);
        QVariant key;
        const QSqlRecord row = readBack(inserted, &key);
        // Added only after the read-back succeeded, so a throw leaves rows_ and keys_ in step. The
        // new row goes last, whatever order the statement asked for.
        rows_.push_back(row);
        keys_.push_back(key);
        pos_ = rows_.size() - 1;
    } else if (!cols.isEmpty()) {
        requireRow();
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral("=?");
        // The key goes last to match the final placeholder: two changed columns bind three values.
        vals << keys_.at(pos_);
        // On a PostgreSQL server an update gives the row a new ctid, so the old key would no
        // longer find it. An invalid result means the old key still holds.
        const QVariant moved = db_->updateRow(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(table_, sets.join(u','), db_->rowKey()), vals);
        QVariant key;
        rows_[pos_] = readBack(moved.isValid() ? moved : keys_.at(pos_), &key);
        keys_[pos_] = key;
    }
    adding_ = false;
    // An empty pending_ makes the next setValue() take a fresh copy of its row.
    pending_ = QSqlRecord();
    dirty_.clear();
}

void RecordSet::deleteCurrent() {
    requireEditable();
    requireRow();
    db_->execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(table_, db_->rowKey()), {keys_.at(pos_)});
    // The position stays, so the following row becomes current, or eof() turns true after deleting
    // the last one.
    rows_.removeAt(pos_);
    keys_.removeAt(pos_);
}

bool RecordSet::find(const QString& criteria) {
    // Splits at the first "=", so the value may contain more of them; a missing "=" or an empty
    // column name is refused.
    const qsizetype eq = criteria.indexOf(u'=');
    if (eq <= 0) throw DbError(QStringLiteral("bad find criteria: %1").arg(criteria));
    const QString col = criteria.left(eq).trimmed();
    const QString want = criteria.mid(eq + 1).trimmed();
    const int i = indexOf(col);
    if (i < 0) throw DbError(QStringLiteral("no column named %1").arg(col));
    // Numbers compare as numbers ("id=7" finds 7.0), anything else as text.
    bool wantIsNumber = false;
    const double wantNumber = want.toDouble(&wantIsNumber);
    // Starts at the first row, not the current one, so repeating a search finds the same row
    // again. An empty value matches null as well as empty text.
    for (qsizetype r = 0; r < rows_.size(); ++r) {
        const QVariant v = rows_.at(r).value(i);
        bool isNumber = false;
        const double number = v.toString().toDouble(&isNumber);
        if (wantIsNumber ? (isNumber && number == wantNumber) : v.toString() == want) {
            pos_ = r;
            return true;
        }
    }
    pos_ = rows_.size();
    return false;
}

}  // namespace wb
