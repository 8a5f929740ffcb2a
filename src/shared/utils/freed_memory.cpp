#include "shared/utils/freed_memory.h"

#include <QCoreApplication>
#include <QTimer>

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

void returnFreedMemoryToSystemSoon() {
    returnFreedMemoryToSystem();
    if (!QCoreApplication::instance()) return;
    for (int ms : {2000, 8000})
        QTimer::singleShot(ms, QCoreApplication::instance(), [] { returnFreedMemoryToSystem(); });
}

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
    // Setting it also stops the allocator from moving it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace md
