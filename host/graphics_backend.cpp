/*
 * Turns the GPU choice into environment variables and an application attribute, which Qt reads as
 * the application object starts, so the choice must be made before that.
 */
#include "graphics_backend.h"

#include <QCoreApplication>

#include "engine_flag_words.h"

namespace md::host {

bool webEngineGpuDisabled(const QByteArray& engineFlags, const QStringList& arguments) {
    return engineFlagGiven(engineFlags, arguments, "--disable-gpu");
}

bool chooseGraphicsBackend(int argc, char* argv[]) {
    const bool software =
        webEngineGpuDisabled(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), programArguments(argc, argv));
    if (software) {
        // Tests for being set, not for having a value, so a variable set to nothing is also left
        // as it is.
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
        // Nothing draws with OpenGL then; not loading it saves its libraries.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
    } else {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    return software;
}

}  // namespace md::host
