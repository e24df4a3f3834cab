#pragma once
// A live scale for tests: a bare pseudo-terminal pair, or the indicator
// simulator (tools/indicator-sim) on one, linked in a temporary folder.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "support/pty.h"

namespace wb::test {

// A program built beside the test.
inline QString binary(const char* name) { return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name); }

// A settings.ini whose [ports] map sends port 1 to device.
inline QString writePortMap(const QTemporaryDir& dir, const QString& device) {
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("[provider]\nconstring=Driver=QSQLITE\n[ports]\n1=%1\n").arg(device).toLocal8Bit());
    return ini;
}

// The simulator, linked at a path in a temporary folder.
struct Simulator {
    QTemporaryDir dir;
    QProcess proc;
    QString link, device;
    bool start(const QStringList& extra = {}) {
        link = dir.filePath(QStringLiteral("scale"));
        proc.start(binary("indicator-sim"), QStringList{QStringLiteral("--link"), link} + extra);
        if (!proc.waitForStarted(5000) || !proc.waitForReadyRead(5000)) return false;
        device = QString::fromLocal8Bit(proc.readLine()).trimmed();
        return device.startsWith(QLatin1String("/dev/")) && QFile::exists(link);
    }
    void send(const char* command) {
        proc.write(command);
        proc.write("\n");
        QTRY_VERIFY_WITH_TIMEOUT(proc.canReadLine() || proc.waitForReadyRead(50), 5000);
        const QByteArray ack = proc.readLine();
        QVERIFY2(ack.startsWith("ok"), ack.constData());
    }
    ~Simulator() {
        if (proc.state() != QProcess::NotRunning) {
            proc.write("quit\n");
            if (!proc.waitForFinished(3000)) proc.kill();
        }
    }
};

}  // namespace wb::test
