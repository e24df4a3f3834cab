#include "screens.h"

#include "common/clock.h"
#include "reports/forms/frmreports.h"
#include "review/frmfind.h"
#include "shell/frmmain.h"
#include "shell/screencontext.h"

namespace wb {

void registerScreens(FrmMain& main, const ScreenContext& context) {
    // Screens join here as they are built, e.g.
    //   main.setOpener("Image1", [context](FrmMain& m) {
    //       m.openChild("FrmFristWeight", [&] { return new FrmFristWeight(context); });
    //   });
    // Reports: a child window, opened from the start screen's tile.
    static Clock clock;
    main.setOpener("Image6", [context](FrmMain& m) {
        m.openChild("FrmReports", [&] { return new FrmReports(context.db, context.session, context.prompter, clock); });
    });
    main.setOpener("Image4", [context](FrmMain& m) {
        m.openChild(QStringLiteral("FrmFind"), [&] {
            auto* w = new FrmFind(context);
            w->load();
            return w;
        });
    });
}

}  // namespace wb
