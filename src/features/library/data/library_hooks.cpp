#include "features/library/data/library_hooks.h"

namespace md {
LibraryHooks& LibraryHooks::instance() {
    static LibraryHooks h;
    return h;
}
}  // namespace md
