#pragma once
#include "common/appsession.h"

namespace wb {

// Copies the scale-link values into the session; screens opened afterwards
// configure their scale link from them.
void StoreScaleSettings(AppSession& s, const QString& unit, short digits, short port, const QString& settings,
                        const QString& beforeText, const QString& afterText, int waitBuffer);

}  // namespace wb
