// The company names dialog and the main window's handler around it.
#include "admin/frmsetting.h"
#include "admintests.h"
#include "common/appsession.h"
#include "record/counters.h"
#include "record/verify.h"
#include "record/weighlog.h"
#include "reports/pdftext.h"
#include "reports/ticketprint.h"
#include "shell/frmmain.h"
#include "shell/screencontext.h"
#include "support/scriptedprompter.h"
#include "support/testdb.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace wb;
using wb::test::ScriptedPrompter;
using wb::test::TestDb;

namespace {

// A program folder printing tickets to PDF, and the main window of a
// level-3 operator whose "PSetting" entry runs the dialog as the operator
// would: the opener types and clicks instead of waiting in a modal loop.
struct Bench {
    // Members are built in this order and destroyed in reverse: context and main borrow the
    // database, session and prompter, so those three must stay above them.
    TestDb t;
    AppSession s;
    ScriptedPrompter p;
    ScreenContext context{t.db(), s, p};
    FrmMain main{t.db(), s, p};
    Bench() {
        // Drops the settings stored under this organisation and application name, so values left
        // by an earlier case cannot influence the next.
        QSettings(QStringLiteral("Weighbridge"), QStringLiteral("Weighbridge")).clear();
        t.installPdfReports();
        // The session has to be filled before load(): the window title checked later is the
        // ComName set here.
        s.AppDir = t.dir();
        s.DbFile = QStringLiteral("weighbridge.db");
        s.CurUserPerm = QStringLiteral("3");
        s.ComName = QStringLiteral("شركة الاختبار");
        s.ComName2 = QStringLiteral("قسم الموازين");
        main.load();
    }
    // Replaces the opener behind "PSetting", then triggers the entry, so the main window's own
    // handler runs around the dialog. The dialog lives only inside the opener, so checks on it
    // belong in operatorDoes, while checks on the session and table come after operate() returns.
    // The callback is captured by value because the opener stays installed after this call.
    void operate(std::function<void(FrmSetting&)> operatorDoes) {
        main.setOpener(QStringLiteral("PSetting"), [this, operatorDoes](FrmMain& m) {
            FrmSetting d(context, &m);
            d.load();
            operatorDoes(d);
        });
        main.entry(QStringLiteral("PSetting"))->trigger();
    }
    // Stores weighing 5 directly, prints it with the bench's session and returns the text found in
    // the PDF. A refused print gives an empty string, so a search for a company name in it fails.
    QString printedTicket() {
        t.addWeighing(QStringLiteral("Tempweight"), 5, {{"Car_No", "123"}, {"Car_W1", 15000}});
        TicketPrint tp(t.db(), s, p);
        if (!tp.printFirstWeighing(5)) return QString();
        return wb::test::pdfText(tp.Crpt().lastResult().pdfFile);
    }
    QStringList settingEntries() {
        QStringList out;
        for (QSqlQuery q = t->query(QStringLiteral("select detail from weighlog where kind = ? order by seq"), {record::kind::Setting});
             q.next();)
            out << q.value(0).toString();
        return out;
    }
    // Reads the first row only. An empty list means there is no row, which differs from a row with
    // two empty names.
    QStringList row() {
        QSqlQuery q = t->query(QStringLiteral("select Com_Name, Com_Name2 from setting"));
        return q.next() ? QStringList{q.value(0).toString(), q.value(1).toString()} : QStringList();
    }
};

}  // namespace

class TestCompanyNames : public QObject {
    Q_OBJECT
private slots:
    void okReachesTheNextTicketCaptionStays();
    void cancelKeepsEverything();
    void emptyTableRepairedByOk();
};

void TestCompanyNames::okReachesTheNextTicketCaptionStays() {
    Bench b;
    b.operate([](FrmSetting& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("اعدادات"));
        QCOMPARE(d.Text1->text(), QStringLiteral("شركة الاختبار"));
        QCOMPARE(d.Text2->text(), QStringLiteral("قسم الموازين"));
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        d.show();
        wb::test::saveScreenshot(&d, "admin-company-names.png");
        d.Text1->setText(QStringLiteral("شركة النيل للنقل"));
        d.Text2->setText(QStringLiteral("ادارة الموازين الجديدة"));
        d.Command1->click();
        // Checked here because the dialog is gone once the opener returns.
        QCOMPARE(d.result(), int(QDialog::Accepted));
    });
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(b.row(), (QStringList{"شركة النيل للنقل", "ادارة الموازين الجديدة"}));
    QCOMPARE(b.s.ComName, QStringLiteral("شركة النيل للنقل"));
    QCOMPARE(b.s.ComName2, QStringLiteral("ادارة الموازين الجديدة"));
    QCOMPARE(b.main.windowTitle(), QStringLiteral("شركة الاختبار"));  // until the next run
    // One save, one rise of the configuration counter, an entry per name.
    QCOMPARE(record::readCounters(b.t.db()), (record::SealCounters{1, 0}));
    // Both entries end in configuration 1 because the two names were changed by the same save.
    QCOMPARE(b.settingEntries(), (QStringList{"Com_Name: شركة الاختبار -> شركة النيل للنقل; configuration 1",
                                              "Com_Name2: قسم الموازين -> ادارة الموازين الجديدة; configuration 1"}));
    // Verified before printedTicket() adds a weighing, so the answer covers the settings change
    // alone.
    QVERIFY(record::verifyRecord(b.t.db()).intact());
    const QString ticket = b.printedTicket();
    WB_VERIFY_PROMPTS(b.p);
    QVERIFY2(ticket.contains(QStringLiteral("شركة النيل للنقل")), qPrintable(ticket));
    QVERIFY(ticket.contains(QStringLiteral("ادارة الموازين الجديدة")));
}

void TestCompanyNames::cancelKeepsEverything() {
    Bench b;
    // The session still holds the names set by Bench, so the table and the copies now differ.
    // Without a reread after Cancel, the last two checks would find the old names.
    b.t->execute(QStringLiteral("update setting set Com_Name='مخزن', Com_Name2=''"));  // changed behind the run
    b.operate([](FrmSetting& d) {
        d.Text1->setText(QStringLiteral("لن يحفظ"));
        d.Command2->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    });
    WB_VERIFY_PROMPTS(b.p);
    QCOMPARE(b.row(), (QStringList{"مخزن", ""}));
    QCOMPARE(record::readCounters(b.t.db()), record::SealCounters{});
    QCOMPARE(b.settingEntries(), QStringList());
    // Whichever button closed it, the copies are read again.
    QCOMPARE(b.s.ComName, QStringLiteral("مخزن"));
    QCOMPARE(b.s.ComName2, QString());
}

void TestCompanyNames::emptyTableRepairedByOk() {
    Bench b;
    b.t->execute(QStringLiteral("delete from setting"));
    b.operate([](FrmSetting& d) {
        // Bench put a name in the session, so an empty box shows that the dialog goes by the table
        // and not by that copy.
        QCOMPARE(d.Text1->text(), QString());
        d.Text1->setText(QStringLiteral("شركة جديدة"));
        d.Command1->click();
    });
    WB_VERIFY_PROMPTS(b.p);
    // With no row to update, OK has to insert one. Text2 was left alone and is stored as an empty
    // name.
    QCOMPARE(b.row(), (QStringList{"شركة جديدة", ""}));
    QCOMPARE(b.s.ComName, QStringLiteral("شركة جديدة"));
}

// The static object registers the suite while globals are initialised, so the list is filled
// before main() walks it.
WB_ADMIN_SUITE(TestCompanyNames)
#include "test_companynames.moc"
