/*
 * Holds the one ShellHooks instance, constructed on the first call.
 */
#include "shell/shell_hooks.h"

namespace md {
ShellHooks& shellHooks() {
    static ShellHooks hooks;
    return hooks;
}
}  // namespace md
