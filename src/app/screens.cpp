#include "screens.h"

#include "shell/frmmain.h"
#include "shell/screencontext.h"

namespace wb {

void registerScreens(FrmMain& main, const ScreenContext& context) {
    // Screens join here as they are built, e.g.
    //   main.setOpener("Image1", [context](FrmMain& m) {
    //       m.openChild("FrmFristWeight", [&] { return new FrmFristWeight(context); });
    //   });
    (void)main;
    (void)context;
}

}  // namespace wb
