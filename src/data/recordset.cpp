#include "data/recordset.h"

#include "data/database.h"

#include <QSqlField>
#include <QSqlQuery>

namespace wb {

RecordSet::RecordSet(Database& db, const QString& tableOrSelect, const QVariantList& params) : db_(&db) {
    const QString src = tableOrSelect.trimmed();
    QString sql;
    QString keyExpr;
    if (Database::isPlainName(src)) {
        table_ = src;
        keyExpr = db.engine() == Database::Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
        sql = QStringLiteral("SELECT %1 AS wb_rowkey__, * FROM %2").arg(keyExpr, src);
    } else {
        sql = src;
    }
    QSqlQuery q = db.query(sql, params);
    QSqlRecord rec = q.record();
    if (!table_.isEmpty()) rec.remove(0);
    header_ = rec;
    while (q.next()) {
        QSqlRecord r = q.record();
        if (!table_.isEmpty()) {
            keys_.push_back(r.value(0));
            r.remove(0);
        }
        rows_.push_back(r);
    }
    open_ = true;
    pos_ = 0;
}

void RecordSet::close() {
    rows_.clear();
    keys_.clear();
    open_ = false;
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
    if (!open_) throw DbError(QStringLiteral("record set is closed"));
    if (pos_ < 0 || pos_ >= rows_.size()) throw DbError(QStringLiteral("no current record"));
}

QVariant RecordSet::value(const QString& column) const {
    const int i = indexOf(column);
    if (i < 0) throw DbError(QStringLiteral("no column named %1").arg(column));
    if (adding_) return pending_.value(i);
    requireRow();
    return rows_.at(pos_).value(i);
}

QVariant RecordSet::value(int index) const {
    if (index < 0 || index >= header_.count()) throw DbError(QStringLiteral("no column %1").arg(index));
    if (adding_) return pending_.value(index);
    requireRow();
    return rows_.at(pos_).value(index);
}

QString RecordSet::text(const QString& column) const {
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

void RecordSet::addNew() {
    if (table_.isEmpty()) throw DbError(QStringLiteral("record set is read-only"));
    adding_ = true;
    pending_ = header_;
    pending_.clearValues();
    dirty_.fill(false, header_.count());
}

void RecordSet::setValue(const QString& column, const QVariant& v) {
    if (table_.isEmpty()) throw DbError(QStringLiteral("record set is read-only"));
    const int i = indexOf(column);
    if (i < 0) throw DbError(QStringLiteral("no column named %1").arg(column));
    if (!adding_) {
        requireRow();
        if (dirty_.size() != header_.count()) dirty_.fill(false, header_.count());
        if (pending_.isEmpty()) pending_ = rows_.at(pos_);
    }
    pending_.setValue(i, v);
    dirty_[i] = true;
}

void RecordSet::update() {
    if (table_.isEmpty()) throw DbError(QStringLiteral("record set is read-only"));
    QStringList cols;
    QVariantList vals;
    for (int i = 0; i < header_.count(); ++i) {
        if (i < dirty_.size() && dirty_[i]) {
            cols << header_.fieldName(i);
            vals << pending_.value(i);
        }
    }
    if (adding_) {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        const QString sql = cols.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table_, cols.join(u','), marks.join(u','));
        db_->execute(sql, vals);
        rows_.push_back(pending_);
        keys_.push_back(QVariant());
        pos_ = rows_.size() - 1;
    } else if (!cols.isEmpty()) {
        requireRow();
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral("=?");
        const QString key = db_->engine() == Database::Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
        vals << keys_.at(pos_);
        db_->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(table_, sets.join(u','), key), vals);
        rows_[pos_] = pending_;
    }
    adding_ = false;
    pending_ = QSqlRecord();
    dirty_.clear();
}

void RecordSet::deleteCurrent() {
    if (table_.isEmpty()) throw DbError(QStringLiteral("record set is read-only"));
    requireRow();
    const QString key = db_->engine() == Database::Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
    db_->execute(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(table_, key), {keys_.at(pos_)});
    rows_.removeAt(pos_);
    keys_.removeAt(pos_);
}

bool RecordSet::find(const QString& criteria) {
    const qsizetype eq = criteria.indexOf(u'=');
    if (eq <= 0) throw DbError(QStringLiteral("bad find criteria: %1").arg(criteria));
    const QString col = criteria.left(eq).trimmed();
    const QString want = criteria.mid(eq + 1).trimmed();
    const int i = indexOf(col);
    if (i < 0) throw DbError(QStringLiteral("no column named %1").arg(col));
    // Numbers compare as numbers ("id=7" finds 7.0), anything else as text.
    bool wantIsNumber = false;
    const double wantNumber = want.toDouble(&wantIsNumber);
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
