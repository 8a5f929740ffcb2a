// What the pieces of the player share: its log line and how it writes a flag.
#pragma once
#include <QString>

#include "core/log.h"

namespace md::playback_internal {

inline void say(const QString& message) {
    log::write(QStringLiteral("Playback"), message);
}

inline QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace md::playback_internal
