#pragma once
// The device simulator (tools/device-sim) for tests: its cameras' snapshot
// addresses and its Modbus address, read from what it prints at start.
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include "support/indicatorsim.h"

namespace wb::test {

struct DeviceSim {
    QProcess proc;
    QStringList cameras;  // http://127.0.0.1:PORT/snapshot.jpg, one per camera
    QString modbus;       // 127.0.0.1:PORT

    bool start(const QStringList& args = {}) {
        proc.start(binary("weighbridge-device-sim"), args);
        if (!proc.waitForStarted(5000)) return false;
        for (;;) {
            if (!proc.canReadLine() && !proc.waitForReadyRead(5000)) return false;
            const QString line = QString::fromUtf8(proc.readLine()).trimmed();
            if (line == QLatin1String("ready")) return true;
            if (line.startsWith(QLatin1String("camera "))) cameras << line.section(u' ', 2);
            else if (line.startsWith(QLatin1String("modbus "))) modbus = line.section(u' ', 1);
        }
    }
    // One command; its answer line (the event loop runs meanwhile, so a
    // listener in this process can answer the simulator).
    QByteArray send(const QByteArray& command) {
        proc.write(command + '\n');
        QElapsedTimer t;
        t.start();
        while (!proc.canReadLine() && t.elapsed() < 10000) QTest::qWait(5);
        return proc.readLine().trimmed();
    }
    ~DeviceSim() {
        if (proc.state() != QProcess::NotRunning) {
            proc.write("quit\n");
            if (!proc.waitForFinished(3000)) proc.kill();
        }
    }
};

}  // namespace wb::test
