/*
 * Stores the seven scale-link values in the session as given, replacing the previous ones; a link
 * already configured is not touched from here.
 */
#include "shell/globalmodule.h"

namespace wb {

void StoreScaleSettings(AppSession& s, const QString& unit, short digits, short port, const QString& settings,
                        const QString& beforeText, const QString& afterText, int waitBuffer) {
    s.ScaleUnit = unit;
    s.ScaleDigits = digits;
    s.ScalePort = port;
    s.ScaleSettings = settings;
    s.ScaleBeforeText = beforeText;
    s.ScaleAfterText = afterText;
    s.ScaleWaitBuffer = waitBuffer;
}

}  // namespace wb
