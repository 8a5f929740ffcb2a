// Memory the process has freed but the allocator keeps for later: a long
// job that ends (an export) hands it back to the system, or the process
// stays as large as it was at the job's busiest for the rest of the session.
#pragma once

namespace md {

void returnFreedMemoryToSystem();

// Now and twice more within the next ten seconds, on a worker: the web
// engine frees what a closed view held on its own threads, a while after the
// view is gone.
void returnFreedMemoryToSystemSoon();

// Before the program starts its threads: blocks of a megabyte or more (video
// frames, page pictures, the engine's buffers) each get a mapping of their
// own, handed back the moment they are freed. Otherwise the allocator raises
// that bound as such blocks come and go, keeps them among its small blocks,
// and every export left its frames' worth of pages behind in one thread's
// pool or another.
void keepLargeBlocksApart();

}  // namespace md
