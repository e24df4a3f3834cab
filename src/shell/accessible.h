#pragma once

namespace wb {

// What assistive technology (a screen reader, automation over the
// accessibility tree) finds on our controls: a picture button is a button
// named by its caption that can be pressed; a combo box is named by its label
// (the toolkit names it by the text it shows) and lists its items, each of
// which can be chosen. Installed once; later calls do nothing.
void installAccessibleControls();

}  // namespace wb
