#include "shared/utils/freed_memory.h"

#include <QCoreApplication>
#include <QThreadPool>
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

namespace {
// Trimming a heap of a few GB takes a hundred ms and more: not on the
// caller's thread, which is often the window's.
void returnFreedMemoryOnAWorker() {
    QThreadPool::globalInstance()->start([] { returnFreedMemoryToSystem(); });
}
}  // namespace

void returnFreedMemoryToSystemSoon() {
    if (!QCoreApplication::instance()) return returnFreedMemoryToSystem();
    returnFreedMemoryOnAWorker();
    for (int ms : {2000, 8000})
        QTimer::singleShot(ms, QCoreApplication::instance(), returnFreedMemoryOnAWorker);
}

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
    // Setting it also stops the allocator from moving it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace md
