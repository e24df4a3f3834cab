// Failures that escape an operator action: caught once at the top, shown,
// and the run goes on.
#include "common/appsession.h"
#include "common/failure.h"
#include "data/database.h"
#include "reports/ticketprint.h"
#include "shell/application.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QPushButton>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

// Each test builds its own TestDb and ScriptedPrompter, so none depends on another's rows or
// prompts. They cover both ways a failure is caught: by the Application when a slot throws out of
// the event loop, and by guarded() around an explicit call.
class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void escapedFailureShownAndRunGoesOn();
    void lockedDatabaseAtASave();
    void ticketPrintWaitsForTheSaveToCommit();
};

void TestErrors::escapedFailureShownAndRunGoesOn() {
    // Succeeds only because main() below creates an Application; with a stock QApplication the
    // cast gives null.
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(app);
    ScriptedPrompter p;
    app->setPrompter(&p);
    TestDb t;
    QWidget w;
    auto* save = new QPushButton(QStringLiteral("حفظ"), &w);
    auto* other = new QPushButton(QStringLiteral("اخر"), &w);
    int clicks = 0, others = 0;
    // A slot that lets a database error out, as an unguarded handler would.
    QObject::connect(save, &QPushButton::clicked, [&] {
        ++clicks;
        t->execute(QStringLiteral("insert into no_such_table values (1)"));
    });
    QObject::connect(other, &QPushButton::clicked, [&] {
        ++others;
        throw std::runtime_error("boom");
    });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Expectations are queued before the clicks, in click order. The failing insert is clicked
    // twice, so two equal messages must come: a repeated failure is reported again, not swallowed.
    p.expectContaining(QStringLiteral("no_such_table"));
    p.expectContaining(QStringLiteral("no_such_table"));
    p.expectContaining(QStringLiteral("حدث خطأ غير متوقع"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(others, 1);
    WB_VERIFY_PROMPTS(p);
    for (const auto& shown : p.shown()) QCOMPARE(shown.icon, Prompter::Icon::Critical);
    // The window still answers.
    QVERIFY(!save->isDown());
    // p is a local and the application outlives it, so the pointer is taken back before p is
    // destroyed.
    app->setPrompter(nullptr);
}

void TestErrors::lockedDatabaseAtASave() {
    TestDb t;
    ScriptedPrompter p;
    // A second connection to the file t uses. Its uncommitted insert holds SQLite's write lock, so
    // the save through t cannot write.
    auto holder = Database::open(QStringLiteral("Driver=QSQLITE;Database=weighbridge.db"), t.dir());
    holder->begin();
    holder->execute(QStringLiteral("insert into custmers (Name) values ('held')"));
    p.expectContaining(QStringLiteral("قاعدة البيانات مشغولة"));
    const bool saved = guarded(p, [&] {
        t->transaction([&] {
            t.addWeighing(QStringLiteral("Tempweight"), 7, {{QStringLiteral("Car_No"), QStringLiteral("123")}});
            t.addWeighing(QStringLiteral("Fixedweight"), 0, {{QStringLiteral("Car_No"), QStringLiteral("123")}});
        });
    });
    QVERIFY(!saved);
    WB_VERIFY_PROMPTS(p);
    // Frees the lock; the second save below depends on it.
    holder->commit();
    // Nothing half-written, and the same save goes through once the lock is gone.
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 0);
    QVERIFY(guarded(p, [&] {
        t->transaction([&] { t.addWeighing(QStringLiteral("Tempweight"), 7); });
    }));
    QCOMPARE(t->scalar(QStringLiteral("select count(*) from tempweight")).toInt(), 1);
}

void TestErrors::ticketPrintWaitsForTheSaveToCommit() {
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    TicketPrint print(t.db(), s, p);
    p.expectContaining(QStringLiteral("حدث خطأ غير متوقع"));
    // The print is asked for while the transaction is still open, and must fail. The exception
    // passes through transaction() before guarded() turns it into a prompt and false, so no
    // transaction may be left open afterwards.
    QVERIFY(!guarded(p, [&] {
        t->transaction([&] {
            t.addWeighing(QStringLiteral("Tempweight"), 3);
            print.printFirstWeighing(3);
        });
    }));
    WB_VERIFY_PROMPTS(p);
    QVERIFY(!t->inTransaction());
}

// Written out in place of QTEST_MAIN, which would create a plain QApplication. The Application
// must exist before any test makes a widget.
int main(int argc, char** argv) {
    Application app(argc, argv);
    TestErrors tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_errors.moc"
