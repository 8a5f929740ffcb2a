// Registers each feature's screens in the shell's view table, once, before
// the root view is built. One list, so every screen's home is easy to find.
#pragma once

namespace md {
void registerFeatureViews();
}
