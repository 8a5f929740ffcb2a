// How the program sets up its process before the application object exists:
// the allocator, the graphics path, the page script engine and the way the
// web engine starts its renderers. The benches that time what the program
// does set theirs up the same way, so their figures are the program's.
#pragma once

namespace md::host {

void setUpProcessAsTheProgram(int argc, char* argv[]);

}  // namespace md::host
