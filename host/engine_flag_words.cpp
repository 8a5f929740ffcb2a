/*
 * Handles the engine's flags as words separated by whitespace, both when looking one up and when
 * adding one.
 */
#include "engine_flag_words.h"

namespace md::host {

bool hasEngineFlag(const QByteArray& engineFlags, const QByteArray& flag) {
    // Whole words are compared, so "--disable-gpu" is not found in "--disable-gpu-compositing";
    // simplified() first folds runs of whitespace into single spaces.
    for (const QByteArray& word : engineFlags.simplified().split(' '))
        if (word == flag) return true;
    return false;
}

bool engineFlagGiven(const QByteArray& engineFlags, const QStringList& arguments,
                     const QByteArray& flag) {
    return hasEngineFlag(engineFlags, flag) || arguments.contains(QString::fromLatin1(flag));
}

QStringList programArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QByteArray withEngineFlag(const QByteArray& engineFlags, const QByteArray& flag) {
    const QByteArray flags = engineFlags.simplified();
    return flags.isEmpty() ? flag : flags + ' ' + flag;
}

}  // namespace md::host
