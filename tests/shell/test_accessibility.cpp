// What assistive technology finds: the accessibility tree of the start
// screen, both weighing screens, the pending vehicle picker and the ticket
// browser, walked from each top window as a screen reader walks it. Every
// picture button is a button named by its caption whose press action clicks
// it; every field is named by its own label; a combo box's entries can be
// chosen through it. WB_A11Y_LIST=1 prints each tree (run it under Xvfb with
// QT_QPA_PLATFORM=xcb to see the tree the platform gets); WB_A11Y_HOLD_MS
// keeps each listed screen up that long for a client on the AT-SPI bus.
#include "review/frmfind.h"
#include "scale/mycomm.h"
#include "shell/frmstart.h"
#include "shell/picturebutton.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmselectcar.h"
#include "weighing/second/frmsocandweight.h"
#include "weighing/weighingsite.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>

using namespace wb;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0, 0));

struct Node {
    QAccessibleInterface* iface;
    int depth;
};

void collect(QAccessibleInterface* i, int depth, QList<Node>& out) {
    if (!i || !i->isValid() || i->state().invisible) return;
    out << Node{i, depth};
    for (int c = 0; c < i->childCount(); ++c) collect(i->child(c), depth + 1, out);
}

QString roleName(QAccessible::Role r) {
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(r));
}

void list(const QString& title, const QList<Node>& nodes) {
    if (qEnvironmentVariableIsEmpty("WB_A11Y_LIST")) return;
    QString out = QStringLiteral("== %1 (%2)\n").arg(title, QGuiApplication::platformName());
    for (const Node& n : nodes) {
        QString line = QString(n.depth * 2, u' ') + roleName(n.iface->role());
        const QString name = n.iface->text(QAccessible::Name);
        if (!name.isEmpty()) line += QStringLiteral(" \"%1\"").arg(name);
        const QString value = n.iface->text(QAccessible::Value);
        if (!value.isEmpty()) line += QStringLiteral(" =%1").arg(value);
        if (QAccessibleActionInterface* a = n.iface->actionInterface())
            if (!a->actionNames().isEmpty()) line += QStringLiteral(" [%1]").arg(a->actionNames().join(u','));
        if (n.iface->state().disabled) line += QStringLiteral(" (disabled)");
        if (n.iface->object() && !n.iface->object()->objectName().isEmpty())
            line += QStringLiteral("  #%1").arg(n.iface->object()->objectName());
        out += line + u'\n';
    }
    std::fputs(out.toUtf8().constData(), stdout);
    std::fflush(stdout);
    // Time for an outside client (over AT-SPI) to read the same tree.
    if (const int hold = qEnvironmentVariableIntValue("WB_A11Y_HOLD_MS"); hold > 0) QTest::qWait(hold);
}

QList<Node> tree(QWidget& top, const QString& title) {
    QList<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(&top), 0, nodes);
    list(title, nodes);
    return nodes;
}

bool reaches(const QList<Node>& nodes, const QObject* o) {
    return std::any_of(nodes.begin(), nodes.end(), [o](const Node& n) { return n.iface->object() == o; });
}

QAccessibleInterface* itemNamed(QComboBox* box, const QString& text) {
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(box);
    for (int c = 0; c < combo->childCount(); ++c) {
        QAccessibleInterface* i = combo->child(c);
        if (i && i->role() == QAccessible::ListItem && i->text(QAccessible::Name) == text) return i;
    }
    return nullptr;
}

void press(QAccessibleInterface* i) {
    QVERIFY(i && i->actionInterface());
    i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}
void press(QObject* o) { press(QAccessible::queryAccessibleInterface(o)); }

// Every picture button shown is in the tree as a button named by its caption
// (the label under it, where it has one); pressing it clicks it, unless it is
// disabled. Their own work is disconnected first: here only the click counts.
void checkPictureButtons(QWidget& top, const QList<Node>& nodes) {
    int seen = 0;
    for (PictureButton* b : top.findChildren<PictureButton*>()) {
        if (!b->isVisibleTo(&top)) continue;
        ++seen;
        const QByteArray what = b->objectName().toUtf8();
        QVERIFY2(reaches(nodes, b), what.constData());
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(b);
        QCOMPARE(i->role(), QAccessible::Button);
        const QString name = i->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), what.constData());
        if (auto* caption = b->parentWidget()->findChild<QLabel*>(b->objectName() + QStringLiteral("Caption"),
                                                                  Qt::FindDirectChildrenOnly))
            QCOMPARE(name, caption->text());
        QVERIFY2(i->actionInterface() &&
                     i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                 what.constData());
        QCOMPARE(bool(i->state().disabled), !b->isEnabled());
        QObject::disconnect(b, &PictureButton::clicked, nullptr, nullptr);
        QSignalSpy clicked(b, &PictureButton::clicked);
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY2(clicked.count() == (b->isEnabled() ? 1 : 0), what.constData());
    }
    QVERIFY(seen > 0);
}

// Every field shown is in the tree named by the label tied to it, or, with no
// label of its own, by the name it was given; never by a group box's title.
void checkFields(QWidget& top, const QList<Node>& nodes) {
    const QList<QLabel*> labels = top.findChildren<QLabel*>();
    int seen = 0;
    for (QWidget* f : top.findChildren<QWidget*>()) {
        if (!f->isVisibleTo(&top)) continue;
        if (!qobject_cast<QLineEdit*>(f) && !qobject_cast<QComboBox*>(f) && !qobject_cast<QAbstractSpinBox*>(f)) continue;
        // The editor inside a combo box or a picker is part of it.
        if (qobject_cast<QComboBox*>(f->parentWidget()) || qobject_cast<QAbstractSpinBox*>(f->parentWidget())) continue;
        ++seen;
        const QByteArray what = f->objectName().toUtf8();
        QVERIFY2(reaches(nodes, f), what.constData());
        QString expected;
        for (QLabel* l : labels)
            if (l->buddy() == f) expected = l->text();
        if (expected.isEmpty()) expected = f->accessibleName();
        QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no label: ") + f->objectName()));
        QCOMPARE(QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name), expected);
        if (auto* list = qobject_cast<QComboBox*>(f); list && list->lineEdit())
            QCOMPARE(QAccessible::queryAccessibleInterface(list->lineEdit())->text(QAccessible::Name), expected);
    }
    QVERIFY(seen > 0);
}

// A combo box is named by its label, its value is the text it shows, and an
// entry pressed through the tree becomes its choice, as a click in its list.
void checkChoice(QComboBox* box, const QString& entry) {
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(box);
    QCOMPARE(combo->role(), QAccessible::ComboBox);
    QAccessibleInterface* item = itemNamed(box, entry);
    QVERIFY2(item, qPrintable(entry));
    QVERIFY(!item->state().selected);
    QSignalSpy activated(box, &QComboBox::activated);
    press(item);
    QCOMPARE(box->currentText(), entry);
    QCOMPARE(activated.count(), 1);
    QVERIFY(item->state().selected);
    QCOMPARE(combo->text(QAccessible::Value), entry);
    const QString name = combo->text(QAccessible::Name);
    QVERIFY2(name != entry && !name.isEmpty(), qPrintable(name));
}

struct Site : wb::test::WeighingSite {
    Site() : WeighingSite(QStringLiteral("3"), kNow) {
        t->execute(QStringLiteral("insert into custmers (Name) values ('شركة النيل')"));
        t->execute(QStringLiteral("insert into custmers (Name) values ('شركة الصحراء')"));
        t.addWeighing(QStringLiteral("weight"), 1, {{"Car_No", "11"}, {"Car_W1", 12000}, {"Car_W2", 30000}});
        t.addWeighing(QStringLiteral("weight"), 2, {{"Car_No", "22"}, {"Car_W1", 11000}, {"Car_W2", 29000}});
        t.addWeighing(QStringLiteral("Tempweight"), 8, {{"Car_No", "8"}, {"Car_W1", 12000}});
        t.addWeighing(QStringLiteral("Tempweight"), 9, {{"Car_No", "9"}, {"Car_W1", 13000}});
    }
    // The scale's port points nowhere here: what it says about that is allowed.
    template <class Screen>
    void open(Screen& w) {
        w.MyComm1->setPortMapFile(QDir(t.dir()).filePath(QStringLiteral("settings.ini")));
        p.allowAny();
        w.load();
        p.clear();
        w.resize(1300, 900);
        w.show();
    }
};

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void startScreen();
    void firstWeighing();
    void secondWeighing();
    void picker();
    void ticketBrowser();
};

void TestAccessibility::startScreen() {
    Site site;
    FrmStart w(site.s);
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<Node> nodes = tree(w, QStringLiteral("start screen"));
    // A tile pressed through the tree does what a click does.
    QSignalSpy tiles(&w, &FrmStart::tileClicked);
    press(w.findChild<PictureButton*>(QStringLiteral("Image2")));
    QCOMPARE(tiles.count(), 1);
    QCOMPARE(tiles.first().first().toString(), QStringLiteral("Image2"));
    checkPictureButtons(w, nodes);
    QCOMPARE(w.findChildren<PictureButton*>().size(), 5);
}

void TestAccessibility::firstWeighing() {
    Site site;
    FrmFristWeight w(site.ctx, &site.clock);
    site.open(w);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<Node> nodes = tree(w, QStringLiteral("first weighing"));
    checkFields(w, nodes);
    QCOMPARE(QAccessible::queryAccessibleInterface(w.CmbCust_Name)->text(QAccessible::Name), QStringLiteral("اسم العميل"));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.txtCar_No)->text(QAccessible::Name), QStringLiteral("رقم السيارة"));
    checkChoice(w.CmbCust_Name, QStringLiteral("شركة الصحراء"));
    // "وزنة جديدة" pressed through the tree clears the screen.
    w.txtCar_No->setText(QStringLiteral("55"));
    press(w.Image2);
    QVERIFY(w.txtCar_No->text().isEmpty());
    checkPictureButtons(w, nodes);
    WB_VERIFY_PROMPTS(site.p);
}

void TestAccessibility::secondWeighing() {
    Site site;
    FrmSocandWeight w(site.ctx, &site.clock);
    site.open(w);
    QVERIFY(w.SelectCar(QStringLiteral("8")));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    checkFields(w, tree(w, QStringLiteral("second weighing")));
    // "وزنة جديدة" pressed through the tree loads the next vehicle.
    w.pickVehicle = [] { return QStringLiteral("9"); };
    press(w.Image2);
    QCOMPARE(w.loadedTicket(), 9);
    checkChoice(w.CmbCUST_NAME, QStringLiteral("شركة النيل"));
    // The summary's figures, each named by its row and column.
    w.txtCar_W2->setText(QStringLiteral("30000"));
    w.GetNet();
    QVERIFY(w.Frame5->isVisible());
    const QList<Node> nodes = tree(w, QStringLiteral("second weighing, net summary"));
    checkFields(w, nodes);
    QCOMPARE(QAccessible::queryAccessibleInterface(w.CarNet)->text(QAccessible::Name),
             QStringLiteral("صافى الوزن، السيارة"));
    checkPictureButtons(w, nodes);
    WB_VERIFY_PROMPTS(site.p);
}

void TestAccessibility::picker() {
    Site site;
    FrmSelectCar w(site.ctx);
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<Node> nodes = tree(w, QStringLiteral("pending vehicles"));
    QVERIFY(reaches(nodes, w.CmbCar_No));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.CmbCar_No)->text(QAccessible::Name), w.Label1->text());
    checkChoice(w.CmbCar_No, QStringLiteral("9"));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.CmbCar_No)->text(QAccessible::Name), w.Label1->text());
    WB_VERIFY_PROMPTS(site.p);
}

void TestAccessibility::ticketBrowser() {
    Site site;
    FrmFind w(site.ctx);
    w.load();
    w.resize(1300, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.txtID->text(), QStringLiteral("1"));
    const QList<Node> nodes = tree(w, QStringLiteral("ticket browser"));
    checkFields(w, nodes);
    QCOMPARE(QAccessible::queryAccessibleInterface(w.txtCar_W1)->text(QAccessible::Name),
             QStringLiteral("الوزنة الاولى للسيارة"));
    // The navigation pressed through the tree moves along the tickets.
    press(w.Image2);
    QCOMPARE(w.txtID->text(), QStringLiteral("2"));
    press(w.Label6);
    QCOMPARE(w.txtID->text(), QStringLiteral("1"));
    checkPictureButtons(w, nodes);
    // The search panel's field, once it is open.
    w.Frame6->show();
    checkFields(w, tree(w, QStringLiteral("ticket browser, search")));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.Text1)->text(QAccessible::Name), QStringLiteral("ادخل رقم التذكرة"));
    WB_VERIFY_PROMPTS(site.p);
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
