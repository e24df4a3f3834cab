#pragma once
#include <QSqlTableModel>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace wb {

class Database;

// One master list: what its dialog shows and where the rows come from.
struct MasterList {
    const char* menuEntry;  // main window entry that opens it
    const char* dialog;     // the dialog's objectName
    QString caption;
    int commandType;        // 1: a statement, 2: a table name
    QString recordSource;
    // Columns shown, each with its heading; empty: every column, headed by its name.
    QVector<std::pair<QString, QString>> columns;
    double firstColumnTwips;

    // The customers, drivers, cities, cargo kinds and container kinds.
    static const QVector<MasterList>& all();
    static const MasterList* byMenuEntry(const QString& entry);

    // The table the record source reads and the columns it selects ("*": all).
    struct Source {
        QString table;
        QStringList selected;
    };
    static std::optional<Source> parseSource(int commandType, const QString& recordSource);
};

// The rows of one master list, editable in a grid. Database keys (ID) are
// given by the database and cannot be typed. A change is written when the
// operator leaves its row (or the dialog); a refused change stays in the
// model for the operator to correct, and commit() says why in Arabic.
class MasterListModel : public QSqlTableModel {
    Q_OBJECT
public:
    MasterListModel(Database& db, const MasterList& list, QObject* parent = nullptr);

    // Reads the rows; throws DbError when the source cannot be read.
    void open();
    const MasterList& list() const { return list_; }
    // Model columns the grid shows, in order.
    const QVector<int>& visibleColumns() const { return visible_; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Writes the pending change, if any. False with *why when the database refused it.
    bool commit(QString* why);
    bool hasPendingChange() const { return isDirty(); }
    // Drops the pending change and shows the stored row again.
    void abandon();
    // A new empty row at the end; its row number.
    int addRow();
    // Deletes a stored row (or drops an unsaved new one). False with *why when refused.
    bool deleteRow(int row, QString* why);

    // The Arabic sentence for a refusal.
    static QString refusalText(const QSqlError& e);

private:
    const MasterList list_;
    QVector<int> visible_;
    int keyColumn_ = -1;
};

}  // namespace wb
