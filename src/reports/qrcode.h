#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

namespace wb::reports {

// A QR code's dark modules, row by row, without the quiet zone.
struct QrSymbol {
    int size = 0;          // modules per side
    QVector<bool> dark;    // size * size, row-major, first row at the top
    bool at(int x, int y) const { return dark[y * size + x]; }
};

// Modules of quiet zone on every side, as readers expect.
constexpr int kQrQuietZone = 4;

// Encodes text as UTF-8 bytes (8-bit mode, marked as UTF-8), error correction
// level M, the smallest version that holds it. On failure returns a symbol of
// size 0 and sets *error (Arabic).
QrSymbol encodeQr(const QString& text, QString* error);

}  // namespace wb::reports
