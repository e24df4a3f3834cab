/*
 * Exercises the data layer on real databases: ticket numbers, record sets, saved views,
 * transactions, stored dates, the creation of a new database and the parsing of connection
 * strings. The tests that need tables build their own TestDb and fill it first, so no test relies
 * on rows of another. The same bodies run on an SQLite file or on a server, and they branch or
 * skip where the two engines differ. Locking is tested with a second connection and with separate
 * processes, whose programs are expected beside the test program. Connections are closed or
 * committed at set points, because an open one would change what the next step meets.
 */
#include "data/connectionstring.h"
#include "data/distinctvalues.h"
#include "data/initdb.h"
#include "data/passwordhash.h"
#include "data/numbering.h"
#include "data/recordset.h"
#include "data/savedqueries.h"
#include "data/schema.h"
#include "data/serverdb.h"
#include "support/testdb.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QtTest>

using namespace wb;
using wb::test::TestDb;

// QtTest runs the private slots in the order declared and calls the slot with the _data suffix
// first, then its partner once per row.
class TestData : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void numberingAfterVoidAndCancel();
    void weighingTablesShareOneColumnOrder();
    void wholeRowCopyKeepsEveryColumn();
    void namesMatchWithoutCase();
    void carNumberKeptAsText();
    void recordSetOperations();
    void recordSetOnOneTableSelect();
    void recordSetReadOnlyStatements_data();
    void recordSetReadOnlyStatements();
    void nullReadsAsEmptyText();
    void distinctValuesStepAlongTheIndex();
    void droppingMissingViewIsIgnoredOtherFailuresAreNot();
    void ticketViewDefinitionsRun();
    void transactionRollsBackOnFailure();
    void innerFailureRollsBackToItsSavepoint();
    void writeWaitsForAnotherWriter();
    void twoProcessesSaveAtOnce();
    void numberingRefusesUnusualIds_data();
    void numberingRefusesUnusualIds();
    void durableJournal();
    void dateTimeLiteralsSelectThePeriod();
    void boundDatesSelectThePeriod();
    void initdbRefusesToOverwrite();
    void initdbToolPrintsGeneratedPasswordOnce();
    void initdbToolRefusesAccountNames_data();
    void initdbToolRefusesAccountNames();
    void connectionStringErrors_data();
    void connectionStringErrors();
    void serverPorts_data();
    void serverPorts();
    void passwordTokenOnlyInThePassword_data();
    void passwordTokenOnlyInThePassword();
    void toolPasswordFromFile();
};

// The next number is the highest ID of both tables plus one, or 1 when both are empty. The rows
// vary which table holds the highest.
void TestData::numbering_data() {
    QTest::addColumn<QList<int>>("completed");
    QTest::addColumn<QList<int>>("pending");
    QTest::addColumn<int>("next");
    QTest::newRow("both empty") << QList<int>{} << QList<int>{} << 1;
    // The larger of 120 and 125 plus one is 126. The gaps at 119 and at 122 to 124 are not filled.
    QTest::newRow("pending higher") << QList<int>{118, 120} << QList<int>{121, 125} << 126;
    QTest::newRow("pending empty") << QList<int>{119, 120} << QList<int>{} << 121;
    // A completed ticket may outrank the pending ones: 130 against 125 gives 131.
    QTest::newRow("completed higher") << QList<int>{130} << QList<int>{125} << 131;
    QTest::newRow("equal maxima") << QList<int>{7} << QList<int>{7} << 8;
    QTest::newRow("only pending") << QList<int>{} << QList<int>{4} << 5;
}

void TestData::numbering() {
    QFETCH(QList<int>, completed);
    QFETCH(QList<int>, pending);
    QFETCH(int, next);
    TestDb t;
    for (int id : completed) t.addWeighing(QStringLiteral("weight"), id);
    for (int id : pending) t.addWeighing(QStringLiteral("Tempweight"), id);
    // Fixed weights (ID 0) take no part.
    t.addWeighing(QStringLiteral("Fixedweight"), 0, {{QStringLiteral("Car_No"), QStringLiteral("1")}});
    t.addWeighing(QStringLiteral("Fixedweight"), 0, {{QStringLiteral("Car_No"), QStringLiteral("2")}});
    QCOMPARE(GetId(t.db()), next);
}

// Follows the number through a voided and two cancelled tickets. Only rows that are really gone
// lower the maximum.
void TestData::numberingAfterVoidAndCancel() {
    TestDb t;
    t.addWeighing(QStringLiteral("weight"), 120);
    t.addWeighing(QStringLiteral("weight"), 121);
    // Voiding the highest completed ticket keeps its number taken.
    t->execute(QStringLiteral("update weight set del=1 where id=121"));
    QCOMPARE(GetId(t.db()), 122);
    // A cancelled pending ticket gives its number back only when it was the highest.
    t.addWeighing(QStringLiteral("Tempweight"), 122);
    t.addWeighing(QStringLiteral("Tempweight"), 123);
    // The highest remaining number is 122, so 123 is given out a second time.
    t->execute(QStringLiteral("delete from tempweight where id=123"));
    QCOMPARE(GetId(t.db()), 123);
    t.addWeighing(QStringLiteral("Tempweight"), 123);
    // This leaves a gap under 123. The maximum is unchanged, so 122 is not reused and 124 comes
    // next.
    t->execute(QStringLiteral("delete from tempweight where id=122"));
    QCOMPARE(GetId(t.db()), 124);
}

// The three tables are copied into each other with INSERT ... SELECT *, which pairs columns by
// position. A column moved in one table would put values under the wrong names without an error.
void TestData::weighingTablesShareOneColumnOrder() {
    TestDb t;
    for (const char* table : {"weight", "Tempweight", "Fixedweight"}) {
        QStringList cols;
        QSqlQuery q = TestDb::onServer()
                          ? t->query(QStringLiteral("select column_name, column_name from information_schema.columns "
                                                    "where table_name = lower(?) order by ordinal_position"),
                                     {QLatin1String(table)})
                          : t->query(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
        while (q.next()) cols << q.value(1).toString().toLower();
        QStringList expected;
        // The server folds unquoted names to lower case and SQLite keeps them as written, so both
        // sides are lowered.
        for (const QString& col : weighingColumns()) expected << col.toLower();
        QCOMPARE(cols, expected);
    }
}

// Fills one pending row, copies it to the completed table and from there to the fixed table, then
// compares both copies with the source column by column.
void TestData::wholeRowCopyKeepsEveryColumn() {
    TestDb t;
    // A distinct, non-default value in every column.
    QVariantMap row;
    int n = 1;
    for (const QString& c : weighingColumns()) {
        // The ID is left out because addWeighing takes it as its own argument.
        if (c == u"ID") continue;
        // The kind of value is chosen from the column name. A new column that fits none of these
        // patterns gets text, so a numeric one needs its own case here.
        if (c.startsWith(QLatin1String("Car_W")) || c.startsWith(QLatin1String("Mak_W")) || c.endsWith(QLatin1String("Net")) ||
            c == u"Total" || c == u"ContainerCount")
            row[c] = 1000.5 + n;
        else if (c == u"In_Out_ext" || c == u"del" || c.endsWith(QLatin1String("_USER")))
            row[c] = n;
        else if (c.contains(QLatin1String("_Date")))
            row[c] = QDate(2024, 1, n);
        else if (c == u"WNow")
            row[c] = QDateTime(QDate(2024, 2, 3), QTime(4, 5, n));
        else
            row[c] = QStringLiteral("قيمة %1 '").arg(n);
        // The counter keeps the values apart, but it is also used as a day in January and as a
        // second. A date column reached after 31 would get an invalid date.
        ++n;
    }
    row[QStringLiteral("Mak_No")] = QVariant();  // a null must stay null
    t.addWeighing(QStringLiteral("Tempweight"), 77, row);
    // Copies by ID and leaves the pending row where it is, which is why the source can still be
    // read below. Removing it is a separate step for the caller.
    copyPendingToCompleted(t.db(), 77);
    t->execute(QStringLiteral("INSERT INTO Fixedweight SELECT * FROM weight where id=77"));

    RecordSet src = t->openRecordSet(QStringLiteral("select * from tempweight where id=77"));
    for (const char* table : {"weight", "Fixedweight"}) {
        RecordSet dst = t->openRecordSet(QStringLiteral("select * from %1 where id=77").arg(QLatin1String(table)));
        QCOMPARE(dst.recordCount(), 1);
        for (const QString& c : weighingColumns()) {
            // Nulls are compared on their own because a null and an empty text both give an empty
            // string in the next line.
            QCOMPARE(dst.value(c).isNull(), src.value(c).isNull());
            QCOMPARE(dst.value(c).toString(), src.value(c).toString());
        }
    }
}

// Statements, record set fields, table names and view names are spelled here in mixed case,
// because callers do not agree on one spelling.
void TestData::namesMatchWithoutCase() {
    TestDb t;
    t->execute(QStringLiteral("INSERT INTO TEMPWEIGHT (id, CAR_NO, driver_Name, TOTAL) VALUES (5, ?, ?, 12)"),
               {QStringLiteral("أ ب 1"), QStringLiteral("سائق")});
    RecordSet rs = t->openRecordSet(QStringLiteral("select * from tempweight where Car_No=?"), {QStringLiteral("أ ب 1")});
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(QStringLiteral("car_no")), QStringLiteral("أ ب 1"));
    QCOMPARE(rs.text(QStringLiteral("Driver_name")), QStringLiteral("سائق"));
    QCOMPARE(rs.value(QStringLiteral("total")).toDouble(), 12.0);
    // A bare table name in place of a statement opens the whole table.
    RecordSet settings = t->openRecordSet(QStringLiteral("TBLScaleSetting"));
    QCOMPARE(settings.value(QStringLiteral("DiGiCount")).toInt(), 6);
    QVERIFY(t->hasTable(QStringLiteral("TEMPWEIGHT")));
    QVERIFY(t->hasView(QStringLiteral("VTEMPWEIGHT")));
    t->execute(QStringLiteral("create view VWeight as select * from weight where id=1 "));
    QVERIFY(t->hasView(QStringLiteral("vweight")));
    // The doubled blank is part of the statement form used for saved queries throughout, so
    // dropSavedQuery has to cope with it and with the other case.
    dropSavedQuery(t.db(), QStringLiteral("drop  view VWEIGHT"));
    QVERIFY(!t->hasView(QStringLiteral("vweight")));
}

void TestData::carNumberKeptAsText() {
    TestDb t;
    t.addWeighing(QStringLiteral("Tempweight"), 1, {{QStringLiteral("Car_No"), QStringLiteral("00123")}});
    t.addWeighing(QStringLiteral("Fixedweight"), 0, {{QStringLiteral("Car_No"), QStringLiteral("00123")}});
    RecordSet rs = t->openRecordSet(QStringLiteral("select * from tempweight where car_no=?"), {QStringLiteral("00123")});
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(QStringLiteral("Car_No")), QStringLiteral("00123"));
    // As numbers, 123 and 00123 would be equal. No row may be found, because car numbers are
    // compared as text.
    QCOMPARE(t->openRecordSet(QStringLiteral("select * from tempweight where car_no=?"), {QStringLiteral("123")}).recordCount(), 0);
    QSqlQuery q = t->query(QStringLiteral("select distinct Car_no from vTempweight"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("00123"));
    // One distinct value only, with its zeros: the car number must not turn up a second time in a
    // shortened form.
    QVERIFY(!q.next());
}

// Walks a record set through adding, moving, finding, changing and deleting, then reads the table
// with a plain query to see what really arrived.
void TestData::recordSetOperations() {
    TestDb t;
    {
        RecordSet rs = t->openRecordSet(QStringLiteral("custmers"));
        QVERIFY(rs.isOpen());
        // A set without rows opens at its end, so a caller can test eof() without moving first.
        QVERIFY(rs.eof());
        QCOMPARE(rs.recordCount(), 0);
        for (const char* name : {"شركة النيل", "O'Brien", "مؤسسة الأمل"}) {
            // addNew starts a blank row, setValue fills it and update writes it. The set opened
            // again below sees three rows because update had reached the database.
            rs.addNew();
            rs.setValue(QStringLiteral("name"), QString::fromUtf8(name));
            rs.update();
        }
        rs.close();
        QVERIFY(!rs.isOpen());
    }
    RecordSet rs = t->openRecordSet(QStringLiteral("custmers"));
    QCOMPARE(rs.recordCount(), 3);
    rs.moveLast();
    QCOMPARE(rs.text(QStringLiteral("Name")), QStringLiteral("مؤسسة الأمل"));
    rs.moveNext();
    QVERIFY(rs.eof());
    rs.moveFirst();
    // Stepping back from the first row ends before the first, as stepping on from the last ends at
    // eof.
    rs.movePrevious();
    QVERIFY(rs.bof());
    QVERIFY(rs.find(QStringLiteral("id=2")));
    QCOMPARE(rs.text(QStringLiteral("name")), QStringLiteral("O'Brien"));
    // An apostrophe in the value must not end the text in the statement that writes it.
    rs.setValue(QStringLiteral("Name"), QStringLiteral("O'Neil"));
    rs.update();
    rs.moveFirst();
    rs.deleteCurrent();
    // A search without a match leaves the set at its end, not on the row it came from.
    QVERIFY(!rs.find(QStringLiteral("id=99")));
    QVERIFY(rs.eof());
    // A text that is no number never matches a number.
    QVERIFY(!rs.find(QStringLiteral("name=0")));
    // The failed search left the set at its end, so find has to begin again from the first row.
    // The comparison is by number, and 3.0 therefore matches 3.
    QVERIFY(rs.find(QStringLiteral("id=3.0")));
    QCOMPARE(rs.text(QStringLiteral("name")), QStringLiteral("مؤسسة الأمل"));
    QSqlQuery q = t->query(QStringLiteral("select Name from custmers order by id"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    QCOMPARE(names, (QStringList{QStringLiteral("O'Neil"), QStringLiteral("مؤسسة الأمل")}));
    RecordSet any = t->openRecordSet(QStringLiteral("select * from custmers"));
    QVERIFY_THROWS_EXCEPTION(DbError, any.value(QStringLiteral("no_such_column")));
}

// A select over one table stays editable even with a filter, with chosen columns or with an alias.
// Each change is checked with a separate query.
void TestData::recordSetOnOneTableSelect() {
    TestDb t;
    t.addWeighing(QStringLiteral("Tempweight"), 4, {{QStringLiteral("Car_No"), QStringLiteral("555")}});
    // No row has this car number, so the set is empty, and it must still accept a new row.
    RecordSet rs = t->openRecordSet(QStringLiteral("select * from Tempweight where Car_No=?"), {QStringLiteral("00123")});
    QVERIFY(rs.isEditable());
    QVERIFY(rs.eof());
    rs.addNew();
    // Ticket 4 is the highest, so GetId gives 5, which the checks below use.
    rs.setValue(QStringLiteral("ID"), GetId(t.db()));
    rs.setValue(QStringLiteral("car_no"), QStringLiteral("00123"));
    rs.setValue(QStringLiteral("Car_W1"), 12.35);
    rs.update();
    // Read back: the given number and the database's defaults.
    QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 5);
    QCOMPARE(rs.text(QStringLiteral("Field1")), QStringLiteral("0"));
    QCOMPARE(rs.value(QStringLiteral("del")).toInt(), 0);
    // The same row edited again, then deleted, reaches the database each time.
    rs.setValue(QStringLiteral("Car_W1"), 40.78);
    rs.update();
    QCOMPARE(t->scalar(QStringLiteral("select Car_W1 from tempweight where id=5")).toDouble(), 40.78);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 2);
    // Must remove the row just edited and nothing else, so the next two lines look at both IDs.
    rs.deleteCurrent();
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight where id=5")).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight where id=4")).toInt(), 1);

    // An ID the database assigns reads back too, and the row stays editable.
    RecordSet users = t->openRecordSet(QStringLiteral("select ID, User_Name, User_Perm from users where User_Perm=?"), {2});
    users.addNew();
    users.setValue(QStringLiteral("User_Name"), QStringLiteral("مدير"));
    users.setValue(QStringLiteral("User_Perm"), 2);
    users.update();
    const int id = users.value(QStringLiteral("id")).toInt();
    // The first user already holds 1, so a larger ID shows that the database's own number was read
    // back.
    QVERIFY(id > 1);
    // With 1 the row no longer fits the set's filter User_Perm=2. The update must still reach it,
    // so it cannot look for the row through that filter.
    users.setValue(QStringLiteral("User_Perm"), 1);
    users.update();
    QCOMPARE(t->scalar(QStringLiteral("select User_Perm from users where ID=?"), {id}).toInt(), 1);

    // An alias and a qualified star keep the set editable.
    RecordSet aliased = t->openRecordSet(QStringLiteral("SELECT T.* FROM Tempweight AS T WHERE T.id=4"));
    QVERIFY(aliased.isEditable());
    aliased.setValue(QStringLiteral("Rmk"), QStringLiteral("ملاحظة"));
    aliased.update();
    QCOMPARE(t->scalar(QStringLiteral("select Rmk from tempweight where id=4")).toString(), QStringLiteral("ملاحظة"));
}

// Statements whose rows do not stand for exactly one stored row of one table. Writing back through
// them would have no clear target.
void TestData::recordSetReadOnlyStatements_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("join") << QStringLiteral(
        "select t.*, u.User_Name from Tempweight t left join users u on t.FIRST_USER=u.ID");
    QTest::newRow("two tables") << QStringLiteral("select * from Tempweight, users");
    // With distinct, one row of the result may stand for many stored rows.
    QTest::newRow("distinct") << QStringLiteral("select distinct Car_no from vTempweight");
    QTest::newRow("aggregate") << QStringLiteral("select max(id) from weight");
    QTest::newRow("grouped") << QStringLiteral("select Car_No from weight group by Car_No");
    QTest::newRow("union") << QStringLiteral("select * from weight union select * from tempweight");
}

void TestData::recordSetReadOnlyStatements() {
    QFETCH(QString, sql);
    TestDb t;
    // Gives the statements over Tempweight a row, with a user for the join to find.
    t.addWeighing(QStringLiteral("Tempweight"), 4, {{QStringLiteral("FIRST_USER"), 1}});
    RecordSet rs = t->openRecordSet(sql);
    QVERIFY(!rs.isEditable());
    // Written out with try rather than QVERIFY_THROWS_EXCEPTION because the message is checked
    // too: the user must read that changes are not possible.
    try {
        rs.addNew();
        QFAIL("a statement over several tables or computed columns must stay read-only");
    } catch (const DbError& e) {
        QVERIFY(e.message().contains(QStringLiteral("لا يمكن التعديل")));
    }
    // Some statements give no rows here, such as the grouped one over the empty weight table, and
    // a deletion needs a current row to be a fair test.
    if (!rs.eof()) QVERIFY_THROWS_EXCEPTION(DbError, rs.deleteCurrent());
}

void TestData::nullReadsAsEmptyText() {
    TestDb t;
    t.addWeighing(QStringLiteral("weight"), 3);
    RecordSet rs = t->openRecordSet(QStringLiteral("select * from weight"));
    // value() keeps the null visible, while text() turns it into an empty string for the caller.
    QVERIFY(rs.value(QStringLiteral("Cust_Name")).isNull());
    QCOMPARE(rs.text(QStringLiteral("Cust_Name")), QString());
    // Column defaults of the delivered schema.
    QCOMPARE(rs.value(QStringLiteral("del")).toInt(), 0);
    QCOMPARE(rs.text(QStringLiteral("Field1")), QStringLiteral("0"));
    QCOMPARE(rs.value(QStringLiteral("Car_W1")).toDouble(), 0.0);
}

// The choice lists of a million-ticket table: every value once, in order,
// read one index seek at a time.
void TestData::distinctValuesStepAlongTheIndex() {
    // distinctAlongIndex is asked for all tickets, for those not voided, and then with the empty
    // entry as well.
    TestDb t;
    // The second number is the del flag. One type appears twice, one row is null, one is empty,
    // and one type exists only on a voided ticket.
    const QList<std::pair<QVariant, int>> rows{{"قلاب", 0}, {"جرار", 0}, {"قلاب", 0}, {QVariant(), 0}, {"", 0},
                                                {"O'Neil", 0}, {"تريلا", 1}, {"12", 0}};
    int id = 0;
    for (const auto& [type, del] : rows)
        t.addWeighing(QStringLiteral("weight"), ++id, {{"Car_Type", type}, {"del", del}});
    QStringList all{"قلاب", "جرار", "O'Neil", "تريلا", "12"};
    // The database does the comparing here because its order for Arabic, Latin and digits need not
    // be that of QString, and the expected list has to follow the database.
    std::sort(all.begin(), all.end(), [&](const QString& a, const QString& b) {
        return t->scalar(QStringLiteral("select case when ? < ? then 1 else 0 end"), {a, b}).toInt() == 1;
    });
    // Null and empty rows are left out unless asked for, and voided tickets count unless excluded.
    QCOMPARE(distinctAlongIndex(t.db(), QStringLiteral("weight"), QStringLiteral("Car_Type")), all);
    QStringList active = all;
    active.removeAll(QStringLiteral("تريلا"));
    QCOMPARE(distinctAlongIndex(t.db(), QStringLiteral("weight"), QStringLiteral("Car_Type"), true), active);
    // With the last flag set the empty entry leads the list. The null row and the empty row
    // together give it just once.
    active.prepend(QString());
    QCOMPARE(distinctAlongIndex(t.db(), QStringLiteral("weight"), QStringLiteral("Car_Type"), true, true), active);
    // A table without rows gives an empty list even with that flag, because the entry stands for
    // rows that really have no value.
    QCOMPARE(distinctAlongIndex(t.db(), QStringLiteral("Tempweight"), QStringLiteral("Car_Type"), true, true),
             QStringList());
    ensureChoiceIndexes(t.db());  // already there: nothing to do
    if (t->engine() == Database::Engine::Sqlite) {
        for (const char* column : {"Car_Type", "Cust_Name", "Cargo", "Car_No"}) {
            // arg() fills both places marked %1, so the minimum and the condition use the same
            // column. This is the form of one step: the smallest value above the last one found.
            QSqlQuery plan = t->query(
                QStringLiteral("explain query plan select min(%1) from weight where %1 > ? and del=0").arg(QLatin1String(column)),
                {QStringLiteral("x")});
            QString steps;
            while (plan.next()) steps += plan.value(3).toString() + u'\n';
            // Each step must be answered through an index. The rejected line is SQLite's wording
            // for reading the whole table, which would then happen once per value.
            QVERIFY2(steps.contains(QRegularExpression(QStringLiteral("USING (COVERING )?INDEX"))) &&
                         !steps.contains(QLatin1String("SCAN weight\n")),
                     qPrintable(steps));
        }
    }
}

// Dropping a view that does not exist is normal the first time a view is defined, so it passes
// quietly. Anything else has to be reported.
void TestData::droppingMissingViewIsIgnoredOtherFailuresAreNot() {
    TestDb t;
    QVERIFY(!t->hasView(QStringLiteral("vweight")));
    dropSavedQuery(t.db(), QStringLiteral("drop  view vweight"));
    dropSavedQuery(t.db(), QStringLiteral("drop  view CarCount"));
    // "weight" exists but is a table: that failure must reach the caller.
    QVERIFY_THROWS_EXCEPTION(DbError, dropSavedQuery(t.db(), QStringLiteral("drop  view weight")));
    // A statement with wrong syntax must fail when the view is created, not when somebody opens
    // it.
    QVERIFY_THROWS_EXCEPTION(DbError, createSavedQuery(t.db(), QStringLiteral("create view vweight as selec * frm weight")));
}

// Defines the ticket view twice under one name, first over the pending table and then over the
// completed one, and reads the user names it joins in.
void TestData::ticketViewDefinitionsRun() {
    TestDb t;
    // The delivered database has one user with ID 1, so this one becomes 2, the number used as
    // SECOND_USER below.
    t->execute(QStringLiteral("INSERT INTO users (User_Name, User_PWD, User_Perm) VALUES ('second', 'x', 1)"));
    // The user number is given as text and must still join to the whole-number ID.
    t.addWeighing(QStringLiteral("Tempweight"), 9, {{QStringLiteral("FIRST_USER"), QStringLiteral("1")}});
    t.addWeighing(QStringLiteral("weight"), 8, {{QStringLiteral("FIRST_USER"), 1}, {QStringLiteral("SECOND_USER"), 2}});
    // No view exists yet, so the drop finds nothing and the creation must go on regardless.
    redefineSavedQuery(t.db(), QStringLiteral("drop  view vweight"),
                       QStringLiteral("create view vweight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname FROM "
                                      "(Tempweight AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN Users "
                                      "AS U2 ON T1.SECOND_USER = U2.ID where t1.id=9 "));
    RecordSet a = t->openRecordSet(QStringLiteral("select * from vweight"));
    QCOMPARE(a.recordCount(), 1);
    QCOMPARE(a.text(QStringLiteral("FName")), QStringLiteral("admin"));
    // No second user is set. The left join keeps the ticket and the name reads as empty text,
    // where an inner join would lose the row.
    QCOMPARE(a.text(QStringLiteral("Sname")), QString());
    // The earlier view is replaced although its name is spelled differently. A view left over
    // would still show ticket 9.
    redefineSavedQuery(t.db(), QStringLiteral("drop  view VWEIGHT"),
                       QStringLiteral("create view VWeight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname FROM ("
                                      "weight AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN Users AS U2 "
                                      "ON T1.SECOND_USER = U2.ID where t1.id=8 "));
    RecordSet b = t->openRecordSet(QStringLiteral("select * from vweight"));
    QCOMPARE(b.recordCount(), 1);
    QCOMPARE(b.text(QStringLiteral("sname")), QStringLiteral("second"));
}

// Completing a ticket is a copy followed by a deletion. If a later step fails, both must be
// undone, or the ticket would be in both tables or in neither.
void TestData::transactionRollsBackOnFailure() {
    TestDb t;
    t.addWeighing(QStringLiteral("Tempweight"), 5);
    QVERIFY_THROWS_EXCEPTION(DbError, t->transaction([&] {
        copyPendingToCompleted(t.db(), 5);
        t->execute(QStringLiteral("delete from tempweight where id=5"));
        t->execute(QStringLiteral("insert into no_such_table values (1)"));
    }));
    // The pair of counts shows both halves undone: nothing in weight, and the pending row back in
    // place.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight")).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 1);
    t->transaction([&] {
        copyPendingToCompleted(t.db(), 5);
        t->execute(QStringLiteral("delete from tempweight where id=5"));
    });
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from weight")).toInt(), 1);
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
}

void TestData::innerFailureRollsBackToItsSavepoint() {
    TestDb t;
    // The outer save goes on after a caught inner failure; both outer writes stay.
    t->transaction([&] {
        t.addWeighing(QStringLiteral("Tempweight"), 1);
        // The exception is caught inside the outer step, so only the inner one is rolled back.
        try {
            t->transaction([&] {
                t.addWeighing(QStringLiteral("Tempweight"), 2);
                t->execute(QStringLiteral("insert into no_such_table values (1)"));
            });
            QFAIL("the inner step must fail");
        } catch (const DbError&) {
        }
        // The failure must end the inner step alone. Without an open transaction here, the next
        // ticket would be saved on its own.
        QVERIFY(t->inTransaction());
        t.addWeighing(QStringLiteral("Tempweight"), 3);
    });
    QVERIFY(!t->inTransaction());
    QList<int> ids;
    for (QSqlQuery q = t->query(QStringLiteral("select id from tempweight order by id")); q.next();) ids << q.value(0).toInt();
    // Ticket 2 was written before the inner failure and is gone, while 1 and 3, written around it,
    // stay.
    QCOMPARE(ids, (QList<int>{1, 3}));

    // An inner step that succeeded is still undone when the outer one fails.
    QVERIFY_THROWS_EXCEPTION(DbError, t->transaction([&] {
        // Finishing an inner step does not commit it. Ticket 4 goes when the outer step fails, and
        // the count stays at 2.
        t->transaction([&] { t.addWeighing(QStringLiteral("Tempweight"), 4); });
        t->execute(QStringLiteral("insert into no_such_table values (1)"));
    }));
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 2);
    // Nothing is left open: another connection can write at once.
    {
        auto other = t.openAnother();
        other->execute(QStringLiteral("insert into custmers (Name) values ('x')"));
    }
}

// Two connections in one process: the first holds its transaction open while the second tries to
// save, and the same save is repeated after the first commits.
void TestData::writeWaitsForAnotherWriter() {
    TestDb t;
    auto other = t.openAnother();
    other->begin();
    // On SQLite this insert takes the write lock, which the connection holds until it commits.
    other->execute(QStringLiteral("insert into custmers (Name) values ('held')"));
    // On a server only the numbering is one station at a time.
    if (TestDb::onServer()) GetId(*other);
    // Held past the busy timeout: a clear message, nothing half-written.
    try {
        // Blocks until the busy timeout has passed and then throws, so this test takes at least
        // that long.
        t->transaction([&] { t.addWeighing(QStringLiteral("Tempweight"), GetId(t.db())); });
        QFAIL("the write lock is held by the other connection");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("مشغولة")), qPrintable(e.message()));
    }
    // The refused save must leave its connection with no transaction open, or the repeat below
    // would nest inside it.
    QVERIFY(!t->inTransaction());
    other->commit();
    t->transaction([&] { t.addWeighing(QStringLiteral("Tempweight"), GetId(t.db())); });
    // One ticket: the refused attempt added nothing and the repeated one did.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 1);
}

void TestData::twoProcessesSaveAtOnce() {
    TestDb t;
    // The test steps aside so that only the two saving processes compete for the database.
    t.closeConnection();
    const QString hammer = QCoreApplication::applicationDirPath() + QStringLiteral("/wb-savehammer");
    QVERIFY(QFileInfo::exists(hammer));
    const int each = 300;
    QProcess a, b;
    // The saving program takes either a file path or a whole connection string, which it knows by
    // its Driver= beginning.
    const QString target = TestDb::onServer() ? t.conStr() : t.file();
    a.start(hammer, {target, QString::number(each), QStringLiteral("A")});
    b.start(hammer, {target, QString::number(each), QStringLiteral("B")});
    // Both are already running, so waiting for one after the other does not put their saves in
    // sequence. On failure its error output, with the last message, becomes the test's message.
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    auto db = t.openAnother();
    // Every save landed, numbered 1..600 without a gap or a double.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 2 * each);
    // The four checks work together: 600 different whole numbers between 1 and 600 cannot leave a
    // gap.
    QCOMPARE(db->scalar(QStringLiteral("select count(distinct id) from tempweight")).toInt(), 2 * each);
    QCOMPARE(db->scalar(QStringLiteral("select min(id) from tempweight")).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("select max(id) from tempweight")).toInt(), 2 * each);
}

// Stored IDs from which no usable next number follows: not a number, not whole, beyond 32 bits, or
// with no room for one more.
void TestData::numberingRefusesUnusualIds_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text") << QVariant(QStringLiteral("A17"));
    QTest::newRow("fraction") << QVariant(12.5);
    QTest::newRow("huge") << QVariant(1e12);
    // An allowed value in itself, but adding one no longer fits an int.
    QTest::newRow("last 32-bit number") << QVariant(2147483647);
}

void TestData::numberingRefusesUnusualIds() {
    QFETCH(QVariant, stored);
    TestDb t;
    // An ordinary ticket in the other table. GetId must not fall back on 41 when the pending table
    // holds something it cannot count from.
    t.addWeighing(QStringLiteral("weight"), 40);
    // The only row with a value the column accepts as it is, so it can be stored on both engines
    // without further steps.
    if (stored.typeId() == QMetaType::Int) {
        t->execute(QStringLiteral("insert into tempweight (ID) values (?)"), {stored});
    } else if (TestDb::onServer()) {
        // An integer column holds nothing else: it refuses text and numbers
        // out of range, and rounds a fraction to a whole number.
        if (stored.toDouble() == 12.5) {
            // The server stores a whole number instead. Either neighbour, 12 or 13, is accepted,
            // so the test does not depend on how a half is rounded.
            t->execute(QStringLiteral("insert into tempweight (ID) values (?)"), {stored});
            QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight where id in (12, 13)")).toInt(), 1);
        } else {
            QVERIFY_THROWS_EXCEPTION(DbError, t->execute(QStringLiteral("insert into weight (ID) values (?)"), {stored}));
        }
        // The server cannot hold the other values at all, so there is nothing left for GetId to
        // refuse.
        return;
    } else {
        // The schema keeps such values out...
        QVERIFY_THROWS_EXCEPTION(DbError, t->execute(QStringLiteral("insert into weight (ID) values (?)"), {stored}));
        // ...but a database from elsewhere may hold them.
        t->execute(QStringLiteral("PRAGMA ignore_check_constraints=ON"));
        // Goes into tempweight, so the odd value and the ordinary 40 sit in different tables and
        // both have to be looked at.
        t->execute(QStringLiteral("insert into tempweight (ID) values (?)"), {stored});
    }
    // No number already in use, no wrap to a negative one: a clear refusal.
    try {
        const int next = GetId(t.db());
        QFAIL(qPrintable(QStringLiteral("GetId gave %1").arg(next)));
    } catch (const DbError& e) {
        QVERIFY(e.message().contains(QStringLiteral("رقم")));
    }
}

void TestData::durableJournal() {
    if (TestDb::onServer()) QSKIP("the journal of an SQLite file");
    TestDb t;
    QCOMPARE(t->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // SQLite keeps this setting per connection and not in the file, so it has to be made at each
    // opening. With the write-ahead log, FULL syncs at every commit, so a saved ticket survives a
    // power failure.
    QCOMPARE(t->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);  // FULL
}

// Puts five tickets on and around the limits of May 2024. Both limits count as inside, and one
// second beyond either is outside.
void TestData::dateTimeLiteralsSelectThePeriod() {
    TestDb t;
    const QDateTime from(QDate(2024, 5, 1), QTime(0, 0, 0));
    const QDateTime to(QDate(2024, 5, 31), QTime(23, 59, 59));
    const std::pair<int, QDateTime> rows[] = {{1, from.addSecs(-1)}, {2, from}, {3, QDateTime(QDate(2024, 5, 9), QTime(13, 5))},
                                              {4, to}, {5, to.addSecs(1)}};
    for (const auto& [id, when] : rows)
        t.addWeighing(QStringLiteral("weight"), id, {{QStringLiteral("WNow"), when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    // The limits are written into the text as literals because a view definition cannot hold bound
    // values.
    redefineSavedQuery(t.db(), QStringLiteral("drop  view vweight"),
                       QStringLiteral("create view vweight as select * from weight where del=0 and WNow between %1 and %2")
                           .arg(t->dateTimeLiteral(from), t->dateTimeLiteral(to)));
    QSqlQuery q = t->query(QStringLiteral("select id from vweight order by id"));
    QList<int> ids;
    while (q.next()) ids << q.value(0).toInt();
    QCOMPARE(ids, (QList<int>{2, 3, 4}));
    // An apostrophe inside a text is doubled, and the whole is put in single quotes.
    QCOMPARE(Database::quoteText(QStringLiteral("O'Brien's")), QStringLiteral("'O''Brien''s'"));
}

// Does the same for QDate, QTime and QDateTime values bound to statements. Their stored form must
// sort and compare like the literals, or tickets at the edges of a period would be lost.
void TestData::boundDatesSelectThePeriod() {
    TestDb t;
    const QDate first(2024, 5, 1), last(2024, 5, 31);
    // Real date and time values, bound as a caller would, through a statement
    // and through a record set.
    const std::tuple<int, QDateTime, QDate> rows[] = {
        {1, QDateTime(first.addDays(-1), QTime(23, 59, 59, 999)), first.addDays(-1)},
        {2, QDateTime(first, QTime(0, 0, 0)), first},
        {3, QDateTime(last, QTime(10, 0, 0)), last},
        {4, QDateTime(last, QTime(23, 59, 59, 500)), last},
        {5, QDateTime(last.addDays(1), QTime(0, 0, 0)), last.addDays(1)}};
    // Row 4 lies half a second after the upper limit 23:59:59 and is still expected inside, so
    // fractions are dropped. Row 1, at .999 on the evening before, must not be rounded up into the
    // period.
    for (const auto& [id, when, day] : rows) {
        // Odd rows go in through a plain statement and even ones through a record set, because
        // both ways have to store the same form.
        if (id % 2) {
            t->execute(QStringLiteral("insert into weight (ID, WNow, Car_Date2, Mak_Time2) values (?,?,?,?)"),
                       {id, when, day, when.time()});
        } else {
            // The ID is new, so the set is empty and serves only for adding.
            RecordSet rs = t->openRecordSet(QStringLiteral("select * from weight where id=?"), {id});
            rs.addNew();
            rs.setValue(QStringLiteral("ID"), id);
            rs.setValue(QStringLiteral("WNow"), when);
            rs.setValue(QStringLiteral("Car_Date2"), day);
            rs.setValue(QStringLiteral("Mak_Time2"), when.time());
            rs.update();
        }
    }
    // Stored as text with a blank between date and time and no fraction, which is the form the
    // limits are written in.
    QCOMPARE(t->scalar(QStringLiteral("select WNow from weight where id=3")).toString(),
             QStringLiteral("2024-05-31 10:00:00"));
    QCOMPARE(t->scalar(QStringLiteral("select Car_Date2 from weight where id=3")).toString(), QStringLiteral("2024-05-31"));
    QCOMPARE(t->scalar(QStringLiteral("select Mak_Time2 from weight where id=2")).toString(), QStringLiteral("00:00:00"));
    const QDateTime from(first, QTime(0, 0, 0)), to(last, QTime(23, 59, 59));
    // Returns the IDs in order, so a result can be compared with a plain list.
    auto ids = [&](const QString& where) {
        QList<int> out;
        for (QSqlQuery q = t->query(QStringLiteral("select id from weight where ") + where + QStringLiteral(" order by id"));
             q.next();)
            out << q.value(0).toInt();
        return out;
    };
    const QList<int> inPeriod{2, 3, 4};
    QCOMPARE(ids(QStringLiteral("WNow between %1 and %2").arg(t->dateTimeLiteral(from), t->dateTimeLiteral(to))), inPeriod);
    // A column with a date alone is compared with bare date texts. A time part in it would push
    // the last day past the upper limit.
    QCOMPARE(ids(QStringLiteral("Car_Date2 between '2024-05-01' and '2024-05-31'")), inPeriod);
}

// Creating a database over an existing one must fail with a message and change nothing. The rest
// of the test then checks the values a new database starts with.
void TestData::initdbRefusesToOverwrite() {
    TestDb t;
    NewDatabase spec;
    spec.adminName = QStringLiteral("x");
    spec.adminPassword = QStringLiteral("y");
    if (TestDb::onServer()) {
        QVERIFY(createServerDatabase(spec, t.conStr()).contains(QStringLiteral("refusing")));
    } else {
        // The size is a cheap sign that the file was not written anew. The user name below shows
        // the content as well.
        const qint64 before = QFileInfo(t.file()).size();
        spec.path = t.file();
        QVERIFY(!createDeliveredDatabase(spec).isEmpty());
        QCOMPARE(QFileInfo(t.file()).size(), before);
    }
    // Still the first account, and not the x asked for in the refused attempt.
    QCOMPARE(t->scalar(QStringLiteral("select User_Name from users")).toString(), QStringLiteral("admin"));
    // One row each in the single-row tables, with the new-database values.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from setting")).toInt(), 1);
    RecordSet rs = t->openRecordSet(QStringLiteral("TblScaleSetting"));
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(QStringLiteral("Unit")), QStringLiteral("kg"));
    QCOMPARE(rs.value(QStringLiteral("port")).toInt(), 1);
    QCOMPARE(rs.text(QStringLiteral("Scale_String")), QStringLiteral("9600,n,8,1"));
    QCOMPARE(rs.text(QStringLiteral("BeforeWeight")), QString());
    QCOMPARE(rs.value(QStringLiteral("WaitBuffer")).toInt(), 0);
    QCOMPARE(t->scalar(QStringLiteral("select User_Perm from users")).toInt(), 3);
}

// Runs the creation tool without a password, picks the generated one out of its output and checks
// it against what was stored.
void TestData::initdbToolPrintsGeneratedPasswordOnce() {
    QTemporaryDir dir;
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-initdb");
    // Null means an SQLite file, and the lines below use it as that switch. It is declared out
    // here so that the server database lasts until the test ends.
    std::unique_ptr<wb::test::ServerScratch> scratch;
    if (TestDb::onServer()) scratch = std::make_unique<wb::test::ServerScratch>();
    // A file, or an empty server database named by its connection string.
    const QString file = scratch ? scratch->conStr() : dir.filePath(QStringLiteral("new.db"));
    QProcess p;
    p.start(tool, {QStringLiteral("--admin"), QStringLiteral("مدير"), file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The group takes everything up to the next white space, so a generated password must not
    // contain any.
    const QRegularExpression re(QStringLiteral("password \\(shown once\\): (\\S+)"));
    const auto m = re.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    const QString password = m.captured(1);
    QVERIFY(password.size() >= 12);
    auto db = Database::open(scratch ? scratch->conStr() : QStringLiteral("Driver=QSQLITE;Database=new.db"), dir.path());
    const QString stored = db->scalar(QStringLiteral("select User_PWD from users where User_Name=?"), {QStringLiteral("مدير")}).toString();
    // The database holds a hash, so the printed password is the only place it can be read.
    QVERIFY(isPasswordHash(stored));
    QVERIFY(verifyPassword(stored, password));
    // Closes this connection before the tool is run on the same database again.
    db.reset();
    // A second run on the same file refuses and leaves it alone.
    p.start(tool, {QStringLiteral("--password"), QStringLiteral("x"), file});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    // The refused run must not print a password line, which would look like a valid account.
    QVERIFY(!QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("password")));
}

// The second column is a piece of the expected message, so each name has to be refused for its own
// reason.
void TestData::initdbToolRefusesAccountNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("blank") << " " << "empty";
    QTest::newRow("trailing blank") << "admin " << "blank";
    // The mark is invisible on screen, so an account created with it could not be typed in again
    // by sight.
    QTest::newRow("right-to-left mark first") << QStringLiteral("\u200Fadmin") << "direction marks";
    // One more than the limit of 50.
    QTest::newRow("too long") << QString(51, u'a') << "at most 50";
}

void TestData::initdbToolRefusesAccountNames() {
    QFETCH(QString, name);
    QFETCH(QString, fragment);
    if (TestDb::onServer()) QSKIP("the name is refused before any database is named");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("new.db"));
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-initdb"),
            {QStringLiteral("--admin"), name, QStringLiteral("--password"), QStringLiteral("x"), file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(fragment), qPrintable(err));
    // The name is checked before anything is created, so a mistake leaves no half-made database in
    // the way of the next attempt.
    QVERIFY(!QFile::exists(file));
}

// Each row pairs a faulty text with a word its message must contain, so that the message points at
// the faulty part.
void TestData::connectionStringErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("empty") << QString() << QStringLiteral("فارغ");
    QTest::newRow("no driver") << QStringLiteral("Database=a.db") << QStringLiteral("Driver");
    QTest::newRow("unknown driver") << QStringLiteral("Driver=QODBC;Database=a.db") << QStringLiteral("QODBC");
    QTest::newRow("jet provider") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb")
                                  << QStringLiteral("Provider");
    // The piece itself is not repeated: it may be part of a password.
    QTest::newRow("malformed") << QStringLiteral("Driver=QSQLITE;weighbridge.db") << QStringLiteral("الجزء رقم 2");
    QTest::newRow("no database") << QStringLiteral("Driver=QSQLITE") << QStringLiteral("Database");
}

void TestData::connectionStringErrors() {
    QFETCH(QString, text);
    QFETCH(QString, fragment);
    QString error;
    ConnectionString::parse(text, &error);
    QVERIFY2(error.contains(fragment), qPrintable(error));
    // The variable still holds the message from above, so a good text must clear it. This one has
    // keys in other case, blanks around the equals sign and a semicolon at the end.
    ConnectionString::parse(QStringLiteral("driver=qsqlite; database = w.db ;"), &error);
    QVERIFY(error.isEmpty());
}

// Covers both ends of the range 1 to 65535 and the nearest values outside it.
void TestData::serverPorts_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("parsed");  // 0: refused
    QTest::newRow("usual") << "5432" << 5432;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("blanks around") << " 5433 " << 5433;
    // Too large for an int, so the conversion itself fails before any range check could help.
    QTest::newRow("beyond an int") << "99999999999" << 0;
    QTest::newRow("one too many") << "65536" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-5432" << 0;
    QTest::newRow("not a number") << "pg" << 0;
    // The leading digits must not be taken on their own as 5432.
    QTest::newRow("number and text") << "5432x" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestData::serverPorts() {
    QFETCH(QString, port);
    QFETCH(int, parsed);
    QString error;
    const ConnectionString cs =
        ConnectionString::parse(QStringLiteral("Driver=QPSQL;Host=h;Port=%1;Database=wb;User=wb").arg(port), &error);
    if (parsed) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Blanks are dropped on the way, so " 5433 " arrives as 5433.
        QCOMPARE(cs.port, parsed);
        return;
    }
    // Refused in a sentence, never taken as the default port.
    QVERIFY2(error.contains(QStringLiteral("Port")) && error.contains(QStringLiteral("65535")), qPrintable(error));
    // The same text must also stop Database::open with a DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::open(QStringLiteral("Driver=QPSQL;Host=h;Port=%1;Database=wb").arg(port),
                                                      QDir::tempPath()));
}

// The new password is p;w" with a semicolon and a quote in it. It is put in as "p;w""", in quotes
// because of the semicolon and with its own quote doubled.
void TestData::passwordTokenOnlyInThePassword_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replaced");
    QTest::newRow("password") << "Driver=QPSQL;Host=h;Database=wb;User=wb;Password=DBPassword"
                              << "Driver=QPSQL;Host=h;Database=wb;User=wb;Password=\"p;w\"\"\"";
    // The key is recognized in lower case, and the blanks around it stay as they were, so only the
    // value changes.
    QTest::newRow("key in another case") << "Driver=QPSQL;Database=wb;password = DBPassword ;"
                                         << "Driver=QPSQL;Database=wb;password = \"p;w\"\"\" ;";
    // The value is already quoted and holds more than the token. Its quotes are kept and only the
    // quote in the new password is doubled.
    QTest::newRow("quoted password") << "Driver=QPSQL;Database=wb;Password=\"xDBPassword\""
                                     << "Driver=QPSQL;Database=wb;Password=\"xp;w\"\"\"";
    QTest::newRow("file path") << "Driver=QSQLITE;Database=/srv/DBPassword/w.db"
                               << "Driver=QSQLITE;Database=/srv/DBPassword/w.db";
    // The semicolon inside the quoted path must not be read as the start of a new part, or the
    // text after it could be taken for another key.
    QTest::newRow("quoted path") << "Driver=QSQLITE;Database=\"/srv/DBPassword;1/w.db\";Password=DBPassword"
                                 << "Driver=QSQLITE;Database=\"/srv/DBPassword;1/w.db\";Password=\"p;w\"\"\"";
    // The token standing as host, database and user name is left alone, since none of them is the
    // password.
    QTest::newRow("user and host") << "Driver=QPSQL;Host=DBPassword;Database=DBPassword;User=DBPassword"
                                   << "Driver=QPSQL;Host=DBPassword;Database=DBPassword;User=DBPassword";
}

void TestData::passwordTokenOnlyInThePassword() {
    QFETCH(QString, text);
    QFETCH(QString, replaced);
    const QString token = QStringLiteral("DBPassword");
    QCOMPARE(ConnectionString::replaceToken(text, token, QStringLiteral("p;w\"")), replaced);
    // The tools ask for the password file only when the password holds the token.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dbpassword"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The line end is not part of the password and must not show up in the result.
    f.write("p;w\"\n");
    f.close();
    QString error;
    // Rows whose text does not change are given no password file and must pass without an error.
    const bool wanted = replaced != text;
    QCOMPARE(ConnectionString::withPasswordFile(text, wanted ? file : QString(), &error), replaced);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestData::toolPasswordFromFile() {
    // The tools take the server password from a file, never from their command line.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dbpassword"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Only the first line counts, and both characters of its line end are dropped.
    f.write("se;cr\"et\r\nsecond line\n");
    f.close();
    const QString server = QStringLiteral("Driver=QPSQL;Host=127.0.0.1;Database=wb;User=wb;Password=DBPassword");
    QString error;
    QString warning;
    const QString c = ConnectionString::withPasswordFile(server, file, &error, &warning);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(warning.isEmpty());
    // Parsing the result must give back the exact password, which shows that quoting and reading
    // agree on semicolons and quotes.
    QCOMPARE(ConnectionString::parse(c, &error).password, QStringLiteral("se;cr\"et"));

    // The token is there but no file was named, so the message has to name the option that
    // supplies it.
    ConnectionString::withPasswordFile(server, QString(), &error);
    QVERIFY2(error.contains(QStringLiteral("--db-password-file")), qPrintable(error));
    // Cleared so that the next check cannot pass on the text left by the previous one.
    error.clear();
    ConnectionString::withPasswordFile(server, dir.filePath(QStringLiteral("missing")), &error);
    QVERIFY2(error.contains(QStringLiteral("cannot read")), qPrintable(error));
    error.clear();
    // A password written out is still taken, and reported as such.
    const QString typed = QStringLiteral("Driver=QPSQL;Host=h;Database=wb;User=wb;Password=abc");
    // The text comes back unchanged and without an error. Only the warning tells the user that the
    // token could be used instead.
    QCOMPARE(ConnectionString::withPasswordFile(typed, QString(), &error, &warning), typed);
    QVERIFY(error.isEmpty());
    QVERIFY(warning.contains(QStringLiteral("DBPassword")));

    // weighbridge-initdb refuses the token without its file before it connects anywhere.
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/weighbridge-initdb"),
            {QStringLiteral("--password"), QStringLiteral("x"), server});
    QVERIFY(p.waitForFinished(30000));
    // Code 2, the same as for a refused account name: the arguments are wrong, and no database has
    // been touched.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("--db-password-file")));
}

// These tests open no window, so a core application is enough. It is still needed, since
// applicationDirPath() is how the tests find the programs they start.
QTEST_GUILESS_MAIN(TestData)
#include "test_data.moc"
