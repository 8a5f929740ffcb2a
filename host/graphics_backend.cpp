#include "graphics_backend.h"

#include <QCoreApplication>

namespace md::host {

bool webEngineGpuDisabled(const QByteArray& engineFlags, const QStringList& arguments) {
    const QByteArray flag("--disable-gpu");
    for (const QByteArray& word : engineFlags.simplified().split(' '))
        if (word == flag) return true;
    return arguments.contains(QString::fromLatin1(flag));
}

bool chooseGraphicsBackend(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const bool software =
        webEngineGpuDisabled(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), arguments);
    if (software) {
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
