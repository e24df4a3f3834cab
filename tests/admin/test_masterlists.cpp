// The five master lists: one editor configured five times, editing in the
// grid, refusals, and what the weighing screens' lists then offer.
#include "admin/frmmasterlist.h"
#include "admin/navbar.h"
#include "admintests.h"
#include "common/appsession.h"
#include "common/twips.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"
#include "weighing/first/frmfristweight.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QSqlError>
#include <QTableView>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// Holds no dialog, unlike a bench for a single screen: the tests differ in the list they open, and
// some prepare the table first.
struct Bench {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    ScreenContext context{t.db(), s, p};
    // Returns the first column of the result. Empty values are left out, so a stored empty name
    // cannot be seen through this helper.
    QStringList column(const QString& sql) {
        QStringList out;
        QSqlQuery q = t->query(sql);
        while (q.next())
            if (!q.value(0).toString().isEmpty()) out << q.value(0).toString();  // as the list filler skips empties
        return out;
    }
};

// Dereferences the lookup directly, so it may be called only with menu entries that exist. Entries
// under test go through byMenuEntry() and a null check instead.
const MasterList& list(const char* entry) { return *MasterList::byMenuEntry(QString::fromLatin1(entry)); }

// Types into a cell through the grid's own editor, as an operator does.
void typeInto(FrmMasterList& f, int row, int column, const QString& text) {
    // Editors that are closed are deleted later, through a posted event. Until that event is
    // delivered findChild() could return a dead editor, so the deletions are flushed before each
    // search.
    const QModelIndex at = f.model()->index(row, column);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // editors already closed
    auto* editor = f.DataGrid1->findChild<QLineEdit*>();
    // An editor already open on this very cell is used as it is. Otherwise the cell is made
    // current and opened, which may itself close an editor elsewhere, hence the second flush.
    if (!editor || f.DataGrid1->currentIndex() != at) {
        f.DataGrid1->setCurrentIndex(at);
        f.DataGrid1->edit(at);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editor = f.DataGrid1->findChild<QLineEdit*>();
    }
    // Fails when the cell cannot be edited. It ends only this helper, and the calling test goes on
    // with the cell unchanged.
    QVERIFY(editor);
    // Replaces the whole cell text. Return then hands it to the model; the row reaches the
    // database only when it is left, or on commit() or closing.
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on the next pass
}

// Model column of a field, hidden columns counted, or -1 if there is none. QSqlRecord ignores case
// in names, so "Cargo" also finds cargo.
int col(FrmMasterList& f, const char* name) { return f.model()->record().indexOf(QString::fromLatin1(name)); }

}  // namespace

class TestMasterLists : public QObject {
    Q_OBJECT
private slots:
    void fiveConfigurations_data();
    void fiveConfigurations();
    void addEditDeleteInTheGrid();
    void refusedChangeShownAndKept();
    void weighingListsOnTheirNextFill();
};

// Type 1 goes with a select statement as source, type 2 with a bare table name. The headings are
// those of the visible columns only. Widths are in twips, 1440 to the inch: 2505.26 is about 167
// pixels at 96 dpi.
void TestMasterLists::fiveConfigurations_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("commandType");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<double>("firstWidth");
    QTest::newRow("customers") << "Mcustomers" << "FrmCustomers" << "اسماء العملاء" << 1 << "Select * from Custmers"
                               << "custmers" << QStringList{"Name"} << 2505.26;
    QTest::newRow("drivers") << "MDrivers" << "FrmDrivers" << "اسماء السائقين" << 2 << "Drivers" << "Drivers"
                             << QStringList{"ID", "Name"} << 2505.26;
    QTest::newRow("cities") << "MCity" << "FrmCities" << "اسماء المدن" << 2 << "ComboTbl" << "ComboTbl"
                            << QStringList{"ID", "المحافظة"} << 2505.26;
    QTest::newRow("cargo") << "Mcargo" << "FrmCargo" << "الشحنات" << 2 << "cargo" << "cargo"
                           << QStringList{"ID", "الشحنة"} << 2505.26;
    QTest::newRow("containers") << "MContainer" << "FrmContainer" << "الحاويات" << 1
                                << "select [FContainer] from [TblContainer]" << "TblContainer"
                                << QStringList{"الحاوية"} << 2725.0;
}

void TestMasterLists::fiveConfigurations() {
    QFETCH(QString, entry);
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QFETCH(int, commandType);
    QFETCH(QString, source);
    QFETCH(QString, table);
    QFETCH(QStringList, headings);
    QFETCH(double, firstWidth);
    Bench b;
    const MasterList* l = MasterList::byMenuEntry(entry);
    // Stops here on an unknown entry, before the pointer is used.
    QVERIFY(l);
    QCOMPARE(l->commandType, commandType);
    QCOMPARE(l->recordSource, source);
    // The table name must come out of either kind of source: "select [FContainer] from
    // [TblContainer]" gives TblContainer. Case is ignored, as the source says Custmers and the row
    // custmers.
    QCOMPARE(MasterList::parseSource(commandType, source)->table.toLower(), table.toLower());
    FrmMasterList f(*l, b.context);
    f.load();
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(f.objectName(), dialog);
    QCOMPARE(f.windowTitle(), caption);
    QVERIFY(!(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(f.model()->tableName().toLower(), table.toLower());
    QStringList shown;
    // Hidden columns are in the model as well, so they are skipped before the headings are
    // compared.
    for (int c = 0; c < f.model()->columnCount(); ++c)
        if (!f.DataGrid1->isColumnHidden(c)) shown << f.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, headings);
    // The width belongs to the first visible column, which need not be column 0 of the model.
    const int first = f.model()->visibleColumns().first();
    QCOMPARE(f.DataGrid1->columnWidth(first), twipsToPixels(firstWidth, &f));
    // An empty table: an empty grid in which the first row can be added.
    QCOMPARE(f.model()->rowCount(), 0);
    f.Adodc1->Add->click();
    // The new row counts in the model before anything is typed or stored.
    QCOMPARE(f.model()->rowCount(), 1);
    if (entry == u"MCity") {
        // Drops the unsaved row, so the first dialog has nothing pending when the cities are
        // inserted by SQL.
        f.abandonChanges();
        QCOMPARE(f.model()->rowCount(), 0);
        b.t->execute(QStringLiteral("insert into ComboTbl (City) values ('القاهرة'), ('الجيزة'), ('أسوان')"));
        // A new dialog, because the first one read the table while it was empty.
        FrmMasterList cities(*l, b.context);
        cities.load();
        cities.show();
        wb::test::saveScreenshot(&cities, "admin-cities.png");
    }
}

void TestMasterLists::addEditDeleteInTheGrid() {
    Bench b;
    FrmMasterList f(list("Mcargo"), b.context);
    f.load();
    const int cargo = col(f, "Cargo"), id = col(f, "ID");
    // The database numbers the rows: ID cannot be typed.
    f.Adodc1->Add->click();
    QVERIFY(!(f.model()->flags(f.model()->index(0, id)) & Qt::ItemIsEditable));
    typeInto(f, 0, cargo, QStringLiteral("رمل"));
    f.Adodc1->Add->click();  // leaving the row writes it
    typeInto(f, 1, cargo, QStringLiteral("زلط"));
    // Row 1 is still current, so it has not been written by leaving it; commit() does that without
    // a move.
    QVERIFY(f.commit());
    QCOMPARE(b.column(QStringLiteral("select cargo from cargo")), (QStringList{"رمل", "زلط"}));
    QVERIFY(f.model()->data(f.model()->index(1, id)).toInt() > 0);  // read back with its ID
    // Edit, written on moving to another row.
    typeInto(f, 0, cargo, QStringLiteral("رمل ناعم"));
    // Moves from row 0 to row 1, and the edit is written on the way.
    f.Adodc1->Next->click();
    QCOMPARE(b.column(QStringLiteral("select cargo from cargo")), (QStringList{"رمل ناعم", "زلط"}));
    // Delete the current row.
    f.Adodc1->First->click();
    // Next had left row 1 current, so First was needed to make Remove take row 0. No question is
    // scripted for the deletion.
    f.Adodc1->Remove->click();
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(b.column(QStringLiteral("select cargo from cargo")), QStringList{"زلط"});
    QCOMPARE(f.model()->rowCount(), 1);
    // Closing writes what is pending.
    typeInto(f, 0, cargo, QStringLiteral("حديد"));
    // Even reject() writes the pending edit; closing this dialog does not mean cancelling.
    f.reject();
    QCOMPARE(b.column(QStringLiteral("select cargo from cargo")), QStringList{"حديد"});
    WB_VERIFY_PROMPTS(b.p);
}

void TestMasterLists::refusedChangeShownAndKept() {
    Bench b;
    // A database that refuses empty customer names.
    b.t->execute(QStringLiteral("create trigger no_empty_name before insert on custmers when trim(coalesce(new.Name, '')) = '' "
                                "begin select raise(abort, 'empty name refused'); end"));
    FrmMasterList f(list("Mcustomers"), b.context);
    // The dialog is never shown, so finished tells whether a reject() really closed it.
    QSignalSpy closed(&f, &QDialog::finished);
    f.load();
    const int name = col(f, "Name");
    f.Adodc1->Add->click();
    // Three blanks are text to the grid, but the trigger trims them to an empty name and refuses
    // the row.
    typeInto(f, 0, name, QStringLiteral("   "));
    // Add first has to write the row it leaves, so the refusal appears during that click and must
    // be scripted before it.
    b.p.expectContaining(QStringLiteral("رفضت قاعدة البيانات هذا التعديل"));
    f.Adodc1->Add->click();
    WB_VERIFY_PROMPTS(b.p);
    // The message must carry the database's own reason along with the general sentence.
    QVERIFY(b.p.shown().last().text.contains(QStringLiteral("empty name refused")));
    // Still one row: the refused write also kept Add from starting a second one.
    QCOMPARE(f.model()->rowCount(), 1);
    QCOMPARE(f.model()->data(f.model()->index(0, name)).toString(), QStringLiteral("   "));  // kept to correct
    // Counted in SQL, since column() would leave out an empty name.
    QCOMPARE(b.t->scalar(QStringLiteral("select count(*) from custmers")).toInt(), 0);
    // Closing: the operator may stay and correct...
    b.p.expectContaining(QStringLiteral("رفضت قاعدة البيانات"));
    // Two prompts in this order: the refusal from the attempted write, then the question whether
    // to leave without saving. No keeps the dialog open.
    b.p.expect(QStringLiteral("هل تريد الخروج بدون حفظ هذا التعديل؟"), Prompter::Answer::No);
    f.reject();
    QCOMPARE(closed.count(), 0);
    // Still row 0: the refused row is corrected in place and not entered anew.
    typeInto(f, 0, name, QStringLiteral("شركة النيل"));
    QVERIFY(f.commit());
    QCOMPARE(b.column(QStringLiteral("select Name from custmers")), QStringList{"شركة النيل"});
    // ...or leave without the refused change.
    f.Adodc1->Add->click();
    // Row 0 is saved by now, so the new row is 1. The trigger's coalesce() treats a null name like
    // an empty one, so the write is refused whichever of the two arrives.
    typeInto(f, 1, name, QString());
    b.p.expectContaining(QStringLiteral("رفضت قاعدة البيانات"));
    b.p.expect(QStringLiteral("هل تريد الخروج بدون حفظ هذا التعديل؟"), Prompter::Answer::Yes);
    f.reject();
    // One in total: the reject() answered with No did not count, the one answered with Yes did.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(b.column(QStringLiteral("select Name from custmers")), QStringList{"شركة النيل"});
    WB_VERIFY_PROMPTS(b.p);
}

void TestMasterLists::weighingListsOnTheirNextFill() {
    Bench b;
    // The first weighing screen, its lists filled before the grids change.
    FrmFristWeight first(b.context);
    first.FillComboBox();
    // The starting point: the name is not offered yet, so finding it later must come from the
    // grid.
    QCOMPARE(first.CmbCust_Name->findText(QStringLiteral("شركة النيل")), -1);
    // Enters the values through the real editor. A new row is the last one, hence rowCount() - 1.
    // Each further Add writes the row before it, and accept() writes the last.
    auto add = [&](const char* entry, const char* column, const QStringList& values) {
        FrmMasterList f(list(entry), b.context);
        f.load();
        for (const QString& v : values) {
            f.Adodc1->Add->click();
            typeInto(f, f.model()->rowCount() - 1, col(f, column), v);
        }
        f.accept();
    };
    // The doubled values and the unsorted cities are deliberate. Customers and drivers are offered
    // once each, cargo and containers as often as stored, and cities in sorted order.
    add("Mcustomers", "Name", {"مصنع الحديد", "شركة النيل", "مصنع الحديد"});
    add("MDrivers", "Name", {"سعيد", "سعيد"});
    add("Mcargo", "Cargo", {"رمل", "رمل"});
    add("MCity", "City", {"قنا", "اسوان", "الجيزة"});
    add("MContainer", "FContainer", {"20 قدم", "20 قدم"});
    WB_VERIFY_PROMPTS(b.p);
    // On its next fill the screen offers what the grids hold.
    first.FillComboBox();
    // Leaves out blank entries, as column() does, so both can be compared with the same plain
    // lists.
    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            if (!c->itemText(i).isEmpty()) l << c->itemText(i);
        return l;
    };
    QVERIFY(items(first.CmbCust_Name).contains(QStringLiteral("شركة النيل")));
    // Entered twice, offered once.
    QCOMPARE(items(first.CmbCust_Name).count(QStringLiteral("مصنع الحديد")), 1);
    QCOMPARE(items(first.CmbDriver_Name), QStringList{"سعيد"});
    QCOMPARE(items(first.Cmbcargo), (QStringList{"رمل", "رمل"}));
    QCOMPARE(items(first.CmbContainer), (QStringList{"20 قدم", "20 قدم"}));
    QCOMPARE(items(first.CmbCity), (QStringList{"اسوان", "الجيزة", "قنا"}));
    WB_VERIFY_PROMPTS(b.p);
    // The weighing screens' own statements.
    QCOMPARE(b.column(QStringLiteral("select distinct Name from custmers")).size(), 2);
    // Without an order by, the order of distinct names is not promised, so the size and one member
    // are checked and not the whole list.
    QVERIFY(b.column(QStringLiteral("select distinct Name from custmers")).contains(QStringLiteral("شركة النيل")));
    QCOMPARE(b.column(QStringLiteral("select distinct Name from Drivers")), QStringList{"سعيد"});
    QCOMPARE(b.column(QStringLiteral("select cargo from cargo")), (QStringList{"رمل", "رمل"}));
    QCOMPARE(b.column(QStringLiteral("select FContainer from TblContainer ")), (QStringList{"20 قدم", "20 قدم"}));
    QCOMPARE(b.column(QStringLiteral("select City from ComboTbl order by city")), (QStringList{"اسوان", "الجيزة", "قنا"}));
}

// Suites in different source files register in no fixed order, so none may count on another having
// run before it.
WB_ADMIN_SUITE(TestMasterLists)
#include "test_masterlists.moc"
