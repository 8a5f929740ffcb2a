/*
 * Plays metronome clicks on two players from one factory, one for each sample. init has to load
 * both before playTick does anything; playTick then picks a player, sets its speed and restarts
 * it. A failed load or click is logged, so the caller's beat carries on.
 */
#include "features/playback/metronome_service.h"

#include "core/assets.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/playback/mixer_audio_player.h"

namespace md {

MetronomeService& MetronomeService::instance() {
    // A tick's pitch follows its speed.
    static MetronomeService service(std::make_shared<MixerPlayerFactory>(
        QStringLiteral("Metronome"), true, SpeedChange::shiftsPitch));
    return service;
}

// The players are created from players_, which works because the class declares it before tick_
// and accent_.
MetronomeService::MetronomeService(std::shared_ptr<AudioPlayerFactory> players)
    : players_(std::move(players)), tick_(players_->create()), accent_(players_->create()) {}

MetronomeService::~MetronomeService() = default;

Task<> MetronomeService::init() {
    try {
        // Both decodes run at once; then both are awaited.
        auto tick = tick_->setSource(assetPath(QString::fromLatin1(kTickAsset)));
        auto accent = accent_->setSource(assetPath(QString::fromLatin1(kAccentAsset)));
        co_await std::move(tick);
        co_await std::move(accent);
        loaded_ = true;
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Metronome"), QStringLiteral("init failed: ") + errorText(e));
    }
}

Task<> MetronomeService::playTick(bool accent, double pitch) {
    if (!loaded_) co_return;
    AudioPlayer& player = accent ? *accent_ : *tick_;
    try {
        // A speed that cannot be set is ignored, and the click is still played.
        player.setSpeed(pitch);
    } catch (...) {
    }
    try {
        players_->atomically([&] {
            // Without the rewind, a click that follows another would not start from the beginning
            // of the sample.
            player.seek(0);
            player.play();
        });
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Metronome"), QStringLiteral("play failed: ") + errorText(e));
    }
}

}  // namespace md
