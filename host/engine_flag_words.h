// The web engine's flags as words: the engine takes them from
// QTWEBENGINE_CHROMIUM_FLAGS and from the program's own arguments.
#pragma once
#include <QByteArray>
#include <QStringList>

namespace md::host {

// Whether `flag` is one whole word of the engine's flags.
bool hasEngineFlag(const QByteArray& engineFlags, const QByteArray& flag);

// Whether `flag` is among the engine's flags or the program's arguments.
bool engineFlagGiven(const QByteArray& engineFlags, const QStringList& arguments,
                     const QByteArray& flag);

// The program's arguments after its name, before the application object exists.
QStringList programArguments(int argc, char* argv[]);

// `engineFlags` with `flag` added at the end.
QByteArray withEngineFlag(const QByteArray& engineFlags, const QByteArray& flag);

}  // namespace md::host
