#pragma once
// A bare pseudo-terminal pair, for tests and benchmarks that play a scale.
#include <QByteArray>
#include <QString>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace wb::test {

// A pseudo-terminal pair; the test writes frames into the master end.
struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[256] = {};
        termios tio{};
        cfmakeraw(&tio);
        if (openpty(&master, &slave, name, &tio, nullptr) == 0) path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    bool write(const QByteArray& b) const { return ::write(master, b.constData(), size_t(b.size())) == b.size(); }
    void closeMaster() {
        ::close(master);
        master = -1;
    }
};

}  // namespace wb::test
