#pragma once

namespace wb {

class FrmMain;
struct ScreenContext;

// The one place where screens are registered: each menu entry or start tile
// gets an opener that shows its screen through FrmMain::openChild, built on
// the context (connection, session, prompter).
void registerScreens(FrmMain& main, const ScreenContext& context);

}  // namespace wb
