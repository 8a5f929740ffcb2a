// The short sound that marks something locked in or unlocked, played the
// same way by every screen that uses it.
#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "core/async.h"

namespace md {

class AudioPlayer;

inline constexpr const char* kLockSoundAsset = "assets/audio/lock.wav";

// The file a player opens for the sound: through `assetFile` when given,
// else the installed asset.
QString lockSoundFile(const std::function<QString(const QString& asset)>& assetFile);

// Loads the sound into the player and plays it, unless `stillWanted` says
// no once it is loaded. A missing player or a file that cannot be played is
// handed to `onError` with its text.
Task<> playLockSound(std::shared_ptr<AudioPlayer> player, QString file,
                     std::function<void(const QString& error)> onError,
                     std::function<bool()> stillWanted = {});

}  // namespace md
