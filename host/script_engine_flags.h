// How the web pages' script engine is tuned. A score is engraved by code that
// mostly runs once per score; with the engine's default budget it hands
// hundreds of those functions to its optimising compiler, which then spends
// more CPU on background threads than the optimised code saves (about 0.2 s
// of 1.4 s for a 36-measure score, with the score drawn no later). A larger
// budget keeps the optimiser for code that stays hot.
#pragma once
#include <QByteArray>

namespace md::host {

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) with the script engine's
// budget added, unless they already tune the script engine themselves.
QByteArray withScriptEngineFlags(const QByteArray& engineFlags);

// Before the web engine starts: applies withScriptEngineFlags to the
// environment the engine reads its flags from.
void tuneScriptEngine();

}  // namespace md::host
