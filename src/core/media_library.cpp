/*
 * Loads the media library once, on the first symbol request, and looks names up in it. load()
 * finds the folder of the running library and returns either a handle or a problem text, and
 * mediaLibrarySymbol keeps that result for the rest of the run. The details go to the log, while
 * callers get one fixed message.
 */
#include "core/media_library.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("Media");
const QString kCannotLoad = QStringLiteral("The audio and video tools could not be loaded.");

struct Loaded {
    void* handle = nullptr;
    QString problem;
};

// Only the file beside this library is loaded: nothing from the search path
// or the working folder.
Loaded load() {
    Loaded out;
    Dl_info self{};
    // dladdr names the file that contains the given address, so a function of this library serves
    // as the probe.
    if (!dladdr(reinterpret_cast<const void*>(&mediaLibrarySymbol), &self) || !self.dli_fname) {
        out.problem = QStringLiteral("cannot tell where the application library is");
        return out;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(self.dli_fname))
                             .absoluteDir()
                             .filePath(QString::fromLatin1(kMediaLibraryFile));
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    out.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!out.handle) out.problem = QString::fromLocal8Bit(dlerror());
    return out;
}

}  // namespace

const void* mediaLibrarySymbol(const char* name) {
    static std::once_flag once;
    static Loaded loaded;
    // A failed load is kept too: load() returns its problem instead of throwing, so later calls
    // throw at once without trying again.
    std::call_once(once, [] {
        loaded = load();
        if (loaded.handle)
            log::write(kComponent, QStringLiteral("media library loaded"));
        else
            log::write(kComponent, QStringLiteral("media library not loaded: ") + loaded.problem);
    });
    if (!loaded.handle) throw AppError(kCannotLoad);
    if (const void* symbol = dlsym(loaded.handle, name)) return symbol;
    log::write(kComponent, QStringLiteral("the media library has no ") + QString::fromLatin1(name));
    throw AppError(kCannotLoad);
}

}  // namespace md
