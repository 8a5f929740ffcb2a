// How the window draws its web views. Qt Quick composites them through
// OpenGL unless told otherwise; when the web engine is told not to use the
// GPU, that OpenGL can only be a software rasteriser, which compiles every
// shader with LLVM at first use (pauses of a few hundred ms while the first
// pages show) and costs well over 100 MB, to show pages drawn in software
// anyway. Without the GPU, Qt Quick therefore draws in software as well.
#pragma once
#include <QByteArray>
#include <QStringList>

namespace md::host {

// Whether the web engine runs without the GPU: "--disable-gpu" among the
// engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) or the program's arguments.
bool webEngineGpuDisabled(const QByteArray& engineFlags, const QStringList& arguments);

// Before the application object exists: when the GPU is off, picks the
// software scene graph and no OpenGL at all (unless QT_QUICK_BACKEND or
// QT_XCB_GL_INTEGRATION already say otherwise), else asks for the shared
// OpenGL contexts the web engine needs. Returns whether the
// software path was taken.
bool chooseGraphicsBackend(int argc, char* argv[]);

}  // namespace md::host
