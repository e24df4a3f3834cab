// The deck rules on the first weighing screen, with the simulated indicator
// on a pseudo-terminal: a vehicle that drives over without a capture is
// flagged once, a weight that stepped by a few dozen kilograms before the
// capture flags the saved ticket, and a weighed vehicle leaving is no pass.
#include "data/database.h"
#include "devices/devicehub.h"
#include "scale/mycomm.h"
#include "shell/picturebutton.h"
#include "supervision/deckwatch.h"
#include "supervision/rules.h"
#include "support/indicatorsim.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/weighingsite.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace wb;
using namespace wb::supervision;

namespace {
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0, 0));
const QString kSaved = QStringLiteral("             تم الحفظ          ");
}  // namespace

class TestDeckRules : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        DeckWatch::resetAll();
        devices::DeviceHub::resetAll();
    }
    void passAndStepOnTheScreen();
    void rulesOffWatchNothing();
};

void TestDeckRules::passAndStepOnTheScreen() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    RuleSet rules;
    rules[Rule::DeckPass].enabled = true;
    rules[Rule::DeckPass].options = {{"threshold", "500"}};
    rules[Rule::DeckStep].enabled = true;
    rules[Rule::DeckStep].options = {{"settle_s", "0.3"}, {"window_s", "60"}};
    QVERIFY(RuleStore(site.t.db(), site.s, site.p).save(rules));
    const auto flags = [&](Rule r) {
        return site.t->scalar(QStringLiteral("select count(*) from flags where rule=?"), {ruleName(r)}).toInt();
    };

    wb::test::Simulator scale;
    QVERIFY(scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("0")}));
    FrmFristWeight w(site.ctx, &site.clock);
    QSignalSpy status(&w, &FrmFristWeight::statusMessage);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(scale.dir, scale.link));
    w.load();
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("0"), 5000);

    // Driven over without a capture: one flag with its highest weight, said in the status bar.
    scale.send("weight 15000");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("15000"), 5000);
    scale.send("weight 0");
    QTRY_COMPARE_WITH_TIMEOUT(flags(Rule::DeckPass), 1, 5000);
    QCOMPARE(site.t->scalar(QStringLiteral("select weight from flags")).toDouble(), 15000.0);
    QVERIFY(!status.isEmpty());

    // On the deck, settled; someone steps off; captured and saved.
    scale.send("weight 24000");
    QTest::qWait(800);
    scale.send("weight 23920");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("23920"), 5000);
    QTest::qWait(800);
    w.txtCar_No->setText(QStringLiteral("S1"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    QCOMPARE(w.TxtCar_W1->text().trimmed(), QStringLiteral("23920"));
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    const int id = site.t->scalar(QStringLiteral("select ID from Tempweight where Car_No='S1'")).toInt();
    QCOMPARE(flags(Rule::DeckStep), 1);
    QCOMPARE(site.t->scalar(QStringLiteral("select ticket from flags where rule='deck_step'")).toInt(), id);
    QVERIFY(site.t->scalar(QStringLiteral("select detail from flags where rule='deck_step'")).toString().contains(QStringLiteral("-80")));

    // The weighed vehicle leaves: no pass.
    scale.send("weight 0");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("0"), 5000);
    QTest::qWait(300);
    QCOMPARE(flags(Rule::DeckPass), 1);
    // An ordinary vehicle, settled once, captured and saved: no step.
    scale.send("weight 18000");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("18000"), 5000);
    QTest::qWait(800);
    w.txtCar_No->setText(QStringLiteral("S2"));
    QTest::mouseClick(w.Image1, Qt::LeftButton);
    site.p.expect(kSaved);
    QTest::mouseClick(w.Image3, Qt::LeftButton);
    WB_VERIFY_PROMPTS(site.p);
    QCOMPARE(flags(Rule::DeckStep), 1);
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from flags")).toInt(), 2);
}

void TestDeckRules::rulesOffWatchNothing() {
    wb::test::WeighingSite site(QStringLiteral("3"), kNow);
    wb::test::Simulator scale;
    QVERIFY(scale.start({QStringLiteral("--format"), QStringLiteral("st"), QStringLiteral("--weight"), QStringLiteral("0")}));
    FrmFristWeight w(site.ctx, &site.clock);
    w.MyComm1->setPortMapFile(wb::test::writePortMap(scale.dir, scale.link));
    w.load();
    QVERIFY(!DeckWatch::of(site.t.db(), site.s, site.p).watching());
    scale.send("weight 15000");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("15000"), 5000);
    scale.send("weight 0");
    QTRY_COMPARE_WITH_TIMEOUT(w.MyComm1->DiGiNumber().trimmed(), QStringLiteral("0"), 5000);
    QCOMPARE(site.t->scalar(QStringLiteral("select count(*) from flags")).toInt(), 0);
}

QTEST_MAIN(TestDeckRules)
#include "test_deckrules.moc"
