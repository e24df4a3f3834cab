#pragma once
#include <QDir>
#include <QObject>
#include <QWidget>
#include <vector>

// The administration suites share one executable; each registers itself.
namespace wb::test {
using SuiteFactory = QObject* (*)();
inline std::vector<SuiteFactory>& adminSuites() {
    static std::vector<SuiteFactory> suites;
    return suites;
}
struct RegisterSuite {
    explicit RegisterSuite(SuiteFactory f) { adminSuites().push_back(f); }
};

// With WB_SCREENSHOTS=DIR set, the widget as rendered is saved as DIR/name.
inline void saveScreenshot(QWidget* w, const char* name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("WB_SCREENSHOTS"));
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}
}  // namespace wb::test

#define WB_ADMIN_SUITE(Class) \
    static const wb::test::RegisterSuite registered##Class([]() -> QObject* { return new Class; });
