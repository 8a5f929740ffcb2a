/*
 * Resolves which file holds the lock sound and plays it on a player the caller supplies, turning a
 * failure into a callback instead of an exception.
 */
#include "features/playback/lock_sound.h"

#include "core/assets.h"
#include "core/errors.h"
#include "features/playback/audio_player.h"

namespace md {

QString lockSoundFile(const std::function<QString(const QString& asset)>& assetFile) {
    const QString asset = QString::fromLatin1(kLockSoundAsset);
    return assetFile ? assetFile(asset) : assetPath(asset);
}

Task<> playLockSound(std::shared_ptr<AudioPlayer> player, QString file,
                     std::function<void(const QString& error)> onError,
                     std::function<bool()> stillWanted) {
    try {
        if (!player) throw StateError(QStringLiteral("no audio player"));
        Task<> loading = player->setSource(file);
        co_await std::move(loading);
        // Asked only after the load, since the answer can change while it runs; an empty function
        // counts as yes.
        if (!stillWanted || stillWanted()) player->play();
    } catch (const std::exception& e) {
        if (onError) onError(errorText(e));
    }
}

}  // namespace md
