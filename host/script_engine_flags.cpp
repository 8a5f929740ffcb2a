#include "script_engine_flags.h"

#include <QtGlobal>

#include "engine_flag_words.h"

namespace md::host {

QByteArray withScriptEngineFlags(const QByteArray& engineFlags) {
    const QByteArray flags = engineFlags.simplified();
    // The engine keeps one --js-flags; a user's own stays as it is.
    for (const QByteArray& word : flags.split(' '))
        if (word.startsWith("--js-flags")) return engineFlags;
    return withEngineFlag(flags, "--js-flags=--interrupt-budget=500000");
}

void tuneScriptEngine() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withScriptEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

}  // namespace md::host
