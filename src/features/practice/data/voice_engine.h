// The spoken coach: picks a line of the chosen persona for a kind of moment,
// hands its text to the caller and plays its recording. One player, reused;
// starting a line stops the previous one, so two lines never sound together.
// Nothing here throws: failures are logged and cost only the sound.
#pragma once
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/playback/audio_player.h"
#include "features/practice/data/practice_clock.h"
#include "features/practice/data/training_enums.h"
#include "features/practice/data/voice_manifest.h"

namespace md {

class HiveService;

struct VoiceEngineDeps {
    HiveService* hive = nullptr;
    std::shared_ptr<AudioPlayerFactory> players;
    std::shared_ptr<PracticeClock> clock;
    std::function<int(int bound)> randomBelow;                  // uniform in 0..bound-1
    std::function<QByteArray(const QString& asset)> readAsset;  // throws when missing
    std::function<QString(const QString& asset)> assetFile;     // the path a player opens
};

class VoiceEngine {
public:
    static VoiceEngine& instance();
    explicit VoiceEngine(VoiceEngineDeps deps);
    ~VoiceEngine();

    static constexpr const char* kManifestAsset = "assets/voice/voice_lines.json";
    static constexpr const char* kCharacterKey = "training_voice_character";
    static constexpr const char* kMutedKey = "training_voice_muted";
    static constexpr int kMutedPauseMs = 1400;

    QString characterId() const;  // "maestro" when unset
    Task<> setCharacter(QString id);
    bool isMuted() const;
    Task<> setMuted(bool muted);

    // Loads the manifest once; a failure is logged and retried next time.
    Task<> ensureLoaded();
    bool isLoaded() const { return loaded_; }
    const VoiceCharacters& characters() const { return characters_; }

    // Picks a line (never the one picked last for the bucket when there is
    // a choice), calls `onLine` with it before any sound, then plays it
    // unless muted. `awaitPlayback` waits for the end of the sound, or 1.4 s
    // when muted. Nothing when neither the persona nor the first one has
    // lines for the bucket.
    Task<std::optional<VoiceLine>> say(VoiceBucket bucket,
                                       std::function<void(const VoiceLine&)> onLine = {},
                                       bool awaitPlayback = false);
    Task<> stopSpeaking();

    struct Ending;

private:
    const std::vector<VoiceLine>* linesFor(const QString& key) const;
    Task<> play(const VoiceLine& line, bool awaitPlayback);
    void stopPlayer();

    VoiceEngineDeps deps_;
    std::unique_ptr<AudioPlayer> player_;
    VoiceCharacters characters_;
    std::map<QString, int> lastIndex_;
    bool loaded_ = false;
    std::shared_ptr<Ending> ending_;  // of the line now playing
};

}  // namespace md
