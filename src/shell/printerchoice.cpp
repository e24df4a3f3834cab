/*
 * Keeps the printer choice in QSettings, with "Lzr" read until something is stored; storing syncs
 * at once and does not check the value.
 */
#include "shell/printerchoice.h"

#include "common/prompter.h"

#include <QSettings>

namespace wb {


QString readPrinterChoice() {
    QSettings s(QString::fromLatin1(kAppTitle), QString::fromLatin1(kAppTitle));
    return s.value(QStringLiteral("a/a"), QStringLiteral("Lzr")).toString();
}

void storePrinterChoice(const QString& kind) {
    QSettings s(QString::fromLatin1(kAppTitle), QString::fromLatin1(kAppTitle));
    s.setValue(QStringLiteral("a/a"), kind);
    s.sync();
}

}  // namespace wb
