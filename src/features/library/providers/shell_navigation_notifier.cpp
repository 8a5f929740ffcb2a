/*
 * Gives callers one shared notifier, built on first use.
 */
#include "features/library/providers/shell_navigation_notifier.h"

namespace md {
ShellNavigationNotifier& shellNavigationProvider() {
    static ShellNavigationNotifier n;
    return n;
}
}  // namespace md
