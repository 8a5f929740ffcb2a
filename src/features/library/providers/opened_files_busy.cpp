/*
 * Holds the one busy flag, lowered when first built.
 */
#include "features/library/providers/opened_files_busy.h"

namespace md {
ValueNotifier<bool>& openedFilesBusyProvider() {
    static ValueNotifier<bool> busy(false);
    return busy;
}
}  // namespace md
