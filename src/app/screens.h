#pragma once

namespace wb {

class FrmMain;

// Connects the menu entries and start tiles to the screens that exist.
void registerScreens(FrmMain& main);

}  // namespace wb
