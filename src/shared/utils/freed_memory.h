// Memory the process has freed but the allocator keeps for later: a long
// job that ends (a video export) hands it back to the system, or the
// process stays as large as it was at the job's busiest for the rest of the
// session.
#pragma once

namespace md {

void returnFreedMemoryToSystem();

}  // namespace md
