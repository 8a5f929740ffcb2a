/*
 * Runs the set-up steps in order; the graphics choice reads the engine's flags before the renderer
 * choice rewrites them.
 */
#include "process_setup.h"

#include "graphics_backend.h"
#include "renderer_launch.h"
#include "script_engine_flags.h"
#include "shared/utils/freed_memory.h"

namespace md::host {

void setUpProcessAsTheProgram(int argc, char* argv[]) {
    keepLargeBlocksApart();
    chooseGraphicsBackend(argc, argv);
    tuneScriptEngine();
    chooseRendererLaunch(argc, argv);
}

}  // namespace md::host
