#include "shared/utils/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace md {

void returnFreedMemoryToSystem() {
#if defined(__GLIBC__)
    // The frames' buffers freed on worker threads stay in those threads'
    // arenas otherwise.
    malloc_trim(0);
#endif
}

}  // namespace md
