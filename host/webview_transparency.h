// Every web view of the process shows what lies behind it: installed once per
// process, it clears the page background of each web view when it is shown,
// but for views that ask for an opaque page (askForOpaquePage).
#pragma once

namespace md::host {
// Returns true only for the call that installed the patch.
bool installWebViewTransparency();
}
