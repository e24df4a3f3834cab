#include "admintests.h"
#include "common/skin.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

// Runs every suite; "Suite::function" arguments pick functions of one suite
// ("Suite::" a whole suite), other arguments go to every suite.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    wb::applyApplicationLook(app);  // screenshots look as in the application
    QStandardPaths::setTestModeEnabled(true);
    int failed = 0;
    for (const auto make : wb::test::adminSuites()) {
        std::unique_ptr<QObject> suite(make());
        const QByteArray name = suite->metaObject()->className();
        QList<QByteArray> args{argv[0]};
        bool picked = false, pickedHere = false;
        for (int i = 1; i < argc; ++i) {
            const QByteArray a = argv[i];
            const qsizetype sep = a.indexOf("::");
            if (sep < 0) {
                args << a;
                continue;
            }
            picked = true;
            if (a.left(sep) != name) continue;
            pickedHere = true;
            if (sep + 2 < a.size()) args << a.mid(sep + 2);
        }
        if (picked && !pickedHere) continue;
        std::vector<char*> av;
        for (QByteArray& a : args) av.push_back(a.data());
        failed += QTest::qExec(suite.get(), int(av.size()), av.data());
    }
    return failed;
}
