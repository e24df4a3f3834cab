#include "screens.h"

#include "shell/frmmain.h"

namespace wb {

void registerScreens(FrmMain& main) {
    // Screens join here as they are built.
    (void)main;
}

}  // namespace wb
