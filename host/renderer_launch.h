// How the web engine starts its renderers. With its sandbox on, each one is
// forked from two helper processes the engine starts first, since a
// sandboxed process cannot be started otherwise. With the sandbox off (as
// when run as root), those helpers only add work to the start: both load and
// set up the whole engine beside the window's own start, about 0.4 s of CPU
// before a score shows, which on a busy machine put the first frame about
// 0.2 s later. Renderers are then started directly instead.
#pragma once
#include <QByteArray>
#include <QStringList>

namespace md::host {

// Whether the web engine runs without its sandbox: QTWEBENGINE_DISABLE_SANDBOX
// set at all (the engine reads any value, even "0" or none, as off), or
// "--no-sandbox" among the engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) or the
// program's arguments.
bool webEngineSandboxOff(bool disableSandboxSet, const QByteArray& engineFlags,
                         const QStringList& arguments);

// The engine's flags with "--no-zygote" added when the sandbox is off, unless
// the flags already name it.
QByteArray withRendererLaunch(bool disableSandboxSet, const QByteArray& engineFlags,
                              const QStringList& arguments);

// Before the web engine starts: applies withRendererLaunch to the
// environment the engine reads its flags from.
void chooseRendererLaunch(int argc, char* argv[]);

}  // namespace md::host
