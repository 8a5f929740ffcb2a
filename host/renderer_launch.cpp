/*
 * Works out the engine's flags from the environment and the arguments, then writes them back to
 * the variable they came from.
 */
#include "renderer_launch.h"

#include <QtGlobal>

#include "engine_flag_words.h"

namespace md::host {

bool webEngineSandboxOff(bool disableSandboxSet, const QByteArray& engineFlags,
                         const QStringList& arguments) {
    return disableSandboxSet || engineFlagGiven(engineFlags, arguments, "--no-sandbox");
}

QByteArray withRendererLaunch(bool disableSandboxSet, const QByteArray& engineFlags,
                              const QStringList& arguments) {
    const QByteArray flag("--no-zygote");
    // Only the flags variable is searched for "--no-zygote", not the arguments. With the sandbox
    // off, "--no-sandbox" becomes "--no-sandbox --no-zygote", and a second run changes nothing.
    if (!webEngineSandboxOff(disableSandboxSet, engineFlags, arguments) ||
        hasEngineFlag(engineFlags, flag))
        return engineFlags;
    return withEngineFlag(engineFlags, flag);
}

void chooseRendererLaunch(int argc, char* argv[]) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withRendererLaunch(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                               qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), programArguments(argc, argv)));
}

}  // namespace md::host
