#include "reports/qrcode.h"

#include <cerrno>
#include <memory>
#include <qrencode.h>

namespace wb::reports {

namespace {
// The ECI designator of UTF-8: without it a reader guesses the bytes' character set.
constexpr unsigned kEciUtf8 = 26;
}  // namespace

QrSymbol encodeQr(const QString& text, QString* error) {
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_M), &QRinput_free);
    errno = 0;
    QRcode* code = nullptr;
    if (input && QRinput_appendECIheader(input.get(), kEciUtf8) == 0 &&
        QRinput_append(input.get(), QR_MODE_8, int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData())) == 0)
        code = QRcode_encodeInput(input.get());
    if (!code) {
        if (error)
            *error = errno == ERANGE
                         ? QStringLiteral("قيمة رمز QR طويلة جدًا (%1 بايت) ولا يتسع لها أكبر رمز").arg(bytes.size())
                         : QStringLiteral("تعذر إنشاء رمز QR لهذه القيمة");
        return {};
    }
    QrSymbol s;
    s.size = code->width;
    s.dark.resize(s.size * s.size);
    // Bit 0 of each byte is the module's colour; the other bits describe its role.
    for (int i = 0; i < s.dark.size(); ++i) s.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return s;
}

}  // namespace wb::reports
