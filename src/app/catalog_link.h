#pragma once

namespace md {
// The catalogue in the library, the shell's "discover" view, catalogue ids
// of "/score" and catalogue titles on the score page.
void installCatalogue();
}  // namespace md
