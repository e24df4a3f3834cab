/*
 * Describes the master lists that can be opened from menu entries and provides the editable table
 * model behind them. byMenuEntry() finds a description, and MasterListModel::open() turns its
 * record source into a table and a set of visible columns through parseSource(). Later edits are
 * held by the model until commit() writes them or abandon() drops them; deleteRow() writes at
 * once. open() reports trouble by throwing DbError, whereas commit() and deleteRow() return false
 * and put a message in *why, which must not be null.
 */
#include "admin/masterlist.h"

#include "data/database.h"
#include "data/initdb.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace wb {

// Built once on first use and constant afterwards, so pointers into it stay valid. A command type
// of 2 marks the record source as a bare table name; 1 marks a select statement. An empty column
// list, as for the drivers, leaves the choice of columns to open().
const QVector<MasterList>& MasterList::all() {
    static const QVector<MasterList> lists{
        {"Mcustomers", "FrmCustomers", QStringLiteral("اسماء العملاء"), 1, QStringLiteral("Select * from Custmers"),
         {{QStringLiteral("Name"), QStringLiteral("Name")}}, 2505.26},
        {"MDrivers", "FrmDrivers", QStringLiteral("اسماء السائقين"), 2, QStringLiteral("Drivers"), {}, 2505.26},
        {"MCity", "FrmCities", QStringLiteral("اسماء المدن"), 2, QStringLiteral("ComboTbl"),
         {{QStringLiteral("ID"), QStringLiteral("ID")}, {QStringLiteral("City"), QStringLiteral("المحافظة")}}, 2505.26},
        {"Mcargo", "FrmCargo", QStringLiteral("الشحنات"), 2, QStringLiteral("cargo"),
         {{QStringLiteral("ID"), QStringLiteral("ID")}, {QStringLiteral("Cargo"), QStringLiteral("الشحنة")}}, 2505.26},
        {"MContainer", "FrmContainer", QStringLiteral("الحاويات"), 1,
         QStringLiteral("select [FContainer] from [TblContainer]"),
         {{QStringLiteral("FContainer"), QStringLiteral("الحاوية")}}, 2725},
    };
    return lists;
}

// The match is exact and case-sensitive; an unknown entry gives nullptr, which the caller must
// check.
const MasterList* MasterList::byMenuEntry(const QString& entry) {
    for (const MasterList& l : all())
        if (entry == QLatin1String(l.menuEntry)) return &l;
    return nullptr;
}

// Splits a record source into its table and selected columns, giving nullopt as soon as one name
// is not plain. "select [FContainer] from [TblContainer]" gives table TblContainer and column
// FContainer; a type 2 source gives its table and "*".
std::optional<MasterList::Source> MasterList::parseSource(int commandType, const QString& recordSource) {
    auto plain = [](QString n) {
        n = n.trimmed();
        // Brackets are removed before the check, since the model needs the bare name.
        if (n.startsWith(u'[') && n.endsWith(u']')) n = n.mid(1, n.size() - 2);
        return Database::isPlainName(n) ? std::optional<QString>(n) : std::nullopt;
    };
    if (commandType == 2) {
        const auto t = plain(recordSource);
        if (!t) return std::nullopt;
        return Source{*t, {QStringLiteral("*")}};
    }
    // Only one unbroken word may follow "from", so a statement with a where clause, a join or an
    // ordering does not match and is refused.
    static const QRegularExpression re(QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+(\\S+)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(recordSource);
    if (!m.hasMatch()) return std::nullopt;
    const auto t = plain(m.captured(2));
    if (!t) return std::nullopt;
    Source s{*t, {}};
    for (const QString& c : m.captured(1).split(u',')) {
        // The star is no column name; it is kept as the mark by which open() shows the whole
        // table.
        if (c.trimmed() == u"*") {
            s.selected << QStringLiteral("*");
            continue;
        }
        const auto n = plain(c);
        if (!n) return std::nullopt;
        s.selected << *n;
    }
    return s;
}

namespace {
// A column headed as the delivered schema spells it: the server reports
// every name in lower case.
QString spelled(const QString& table, const QString& column) {
    static const QString schema = QString::fromUtf8(deliveredSchema());
    // Captures the text between the brackets of the table's CREATE TABLE statement, up to the
    // closing ");". The table name is escaped so that it matches literally.
    const QRegularExpression block(
        QStringLiteral("CREATE TABLE %1 \\(([^;]*)\\);").arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = block.match(schema);
    for (const QString& line : m.captured(1).split(u'\n')) {
        // The first word of each line is taken as the column name. If the table or column is not
        // found, the name comes back as it was given.
        const QString name = line.trimmed().section(u' ', 0, 0);
        if (name.compare(column, Qt::CaseInsensitive) == 0) return name;
    }
    return column;
}
}  // namespace

MasterListModel::MasterListModel(Database& db, const MasterList& list, QObject* parent)
    : QSqlTableModel(parent, db.handle()), list_(list) {
    // Edits collect in one row and are submitted when the user moves to another; commit() covers
    // the row edited last.
    setEditStrategy(OnRowChange);
}

void MasterListModel::open() {
    const auto source = MasterList::parseSource(list_.commandType, list_.recordSource);
    if (!source) throw DbError(QStringLiteral("مصدر البيانات \"%1\" غير صالح").arg(list_.recordSource));
    // The server keeps unquoted names in lower case, and the model quotes the name it is given.
    setTable(database().driverName() == u"QPSQL" ? source->table.toLower() : source->table);
    // A table that yields no columns is treated as unreadable too.
    if (!select() || record().isEmpty())
        throw DbError(QStringLiteral("تعذر قراءة الجدول %1:\n%2").arg(source->table, refusalText(lastError())));
    const QSqlRecord rec = record();
    // Field lookup ignores case, so "id" is found as well. Without such a column the result is -1
    // and flags() locks no column.
    keyColumn_ = rec.indexOf(QStringLiteral("ID"));
    visible_.clear();
    // Columns are added in display order. The model itself still holds every field of the table;
    // visible_ only names those to show.
    auto add = [&](const QString& field, const QString& heading) {
        const int c = rec.indexOf(field);
        if (c < 0) throw DbError(QStringLiteral("العمود %1 غير موجود فى الجدول %2").arg(field, source->table));
        setHeaderData(c, Qt::Horizontal, heading);
        visible_ << c;
    };
    // Configured columns win over the record source; failing those, a star shows every field and a
    // select list shows just its names.
    if (!list_.columns.isEmpty()) {
        for (const auto& [field, heading] : list_.columns) add(field, heading);
    } else if (source->selected.contains(QStringLiteral("*"))) {
        for (int c = 0; c < rec.count(); ++c) add(rec.fieldName(c), spelled(source->table, rec.fieldName(c)));
    } else {
        for (const QString& f : source->selected) add(f, f);
    }
    // Every row is read now, so the grid scrolls through them all.
    while (canFetchMore()) fetchMore();
}

Qt::ItemFlags MasterListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QSqlTableModel::flags(index);
    if (index.column() == keyColumn_) f &= ~Qt::ItemIsEditable;  // the database numbers the rows
    return f;
}

// Turns a driver error into text for the operator. In SQLite the low byte of an extended result
// code is the primary code, where 5 is busy and 6 is locked: 261 & 255 gives 5. The check on
// numeric keeps a code that is not a number out of this test.
QString MasterListModel::refusalText(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    bool numeric = false;
    const int primary = code.toInt(&numeric) & 0xFF;
    if (numeric && (primary == 5 || primary == 6))
        return QStringLiteral("قاعدة البيانات مشغولة بعملية من برنامج آخر، لم يتم الحفظ. حاول مرة أخرى بعد لحظات");
    QString t = e.databaseText().trimmed();
    // Falls back to the full error text when the database itself gave none.
    if (t.isEmpty()) t = e.text().trimmed();
    return t;
}

bool MasterListModel::commit(QString* why) {
    // A new row nothing was typed into is dropped, not written.
    for (int row = rowCount() - 1; row >= 0; --row) {
        // A new row counts as dirty in every column, so testing two cells is enough to find it. A
        // stored row edited in other columns is passed over here and still reaches submitAll().
        if (!isDirty(index(row, 0)) && !isDirty(index(row, visible_.value(0, 0)))) continue;
        const QSqlRecord r = record(row);
        bool typed = false;
        // Typing into a field of a new row marks it as generated; untouched fields are not.
        for (int c = 0; c < r.count() && !typed; ++c) typed = r.isGenerated(c);
        if (!typed) revertRow(row);
    }
    if (!isDirty()) return true;
    if (submitAll()) return true;
    *why = QStringLiteral("رفضت قاعدة البيانات هذا التعديل ولم يتم حفظه، صحح البيانات ثم انتقل الى صف اخر:\n%1")
               .arg(refusalText(lastError()));
    return false;
}

void MasterListModel::abandon() {
    // Row by row from the end: revertAll walks its cache while dropping new rows from it.
    for (int row = rowCount() - 1; row >= 0; --row) revertRow(row);
}

// Appends after the last row, which is the real end because open() fetched them all. Nothing is
// written until commit(), and earlier edits should be committed or abandoned first, as this edit
// strategy holds one changed row at a time.
int MasterListModel::addRow() {
    const int row = rowCount();
    insertRow(row);
    return row;
}

bool MasterListModel::deleteRow(int row, QString* why) {
    // A row outside the table counts as already gone.
    if (row < 0 || row >= rowCount()) return true;
    if (removeRow(row) && !isDirty()) {
        // The model keeps a deleted row as a blank one until it is selected again; that restarts
        // fetching, so the loop reads all rows once more.
        select();
        while (canFetchMore()) fetchMore();
        return true;
    }
    if (lastError().isValid() && lastError().type() != QSqlError::NoError) {
        *why = QStringLiteral("رفضت قاعدة البيانات حذف هذا الصف:\n%1").arg(refusalText(lastError()));
        // Cancels the pending delete, so the row stays in the grid.
        revertRow(row);
        return false;
    }
    return true;
}

}  // namespace wb
