/*
 * Speaks a coach line: say picks one from the bucket's list, hands it to the caller and then plays
 * its file, or at most pauses when muted. play and stopPlayer share ending_, which belongs to the
 * line now playing; it opens on completion, on a stop or when another line takes over, and so
 * resumes the coroutines waiting in play. Failures to load the manifest, store a preference or
 * play a file are logged and not passed to the caller.
 */
#include "features/practice/data/voice_engine.h"

#include <QFile>
#include <QRandomGenerator>
#include <coroutine>
#include <vector>

#include "core/assets.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/playback/mixer_audio_player.h"
#include "hive/hive_service.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("VoiceEngine");

QByteArray readAssetFile(const QString& asset) {
    QFile file(assetPath(asset));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Unable to load asset: ") + asset);
    return file.readAll();
}

// A manifest names files inside the voice folder, never a path elsewhere.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

}  // namespace

// Opens once, when the line has played to its end or was stopped; resumes
// everyone waiting for it.
struct VoiceEngine::Ending {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiting;

    // A line can end twice, by completion and by a stop, so a second call does nothing. The flag
    // is set and the list moved out before resuming, because a resumed coroutine runs at once and
    // may start or stop a line itself.
    void finish() {
        if (open) return;
        open = true;
        auto resume = std::move(waiting);
        for (auto h : resume) h.resume();
    }

    struct Awaiter {
        // Keeps the Ending alive while a coroutine waits, since a newer line may replace ending_.
        std::shared_ptr<Ending> ending;
        bool await_ready() const noexcept { return ending->open; }
        void await_suspend(std::coroutine_handle<> h) { ending->waiting.push_back(h); }
        void await_resume() noexcept {}
    };
};

VoiceEngine& VoiceEngine::instance() {
    static VoiceEngine engine(
        VoiceEngineDeps{&HiveService::instance(), std::make_shared<MixerPlayerFactory>(kComponent),
                        PracticeClock::system(),
                        [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); },
                        readAssetFile, [](const QString& asset) { return assetPath(asset); }});
    return engine;
}

VoiceEngine::VoiceEngine(VoiceEngineDeps deps)
    : deps_(std::move(deps)), player_(deps_.players->create()) {
    player_->setOnCompleted([this] {
        if (ending_) ending_->finish();
    });
}

VoiceEngine::~VoiceEngine() {
    // The callback captures this, so it is removed first; whoever still waits on the current line
    // is then resumed instead of staying suspended for good.
    player_->setOnCompleted({});
    if (ending_) ending_->finish();
}

QString VoiceEngine::characterId() const {
    return deps_.hive->getPrefOr<QString>(QString::fromLatin1(kCharacterKey),
                                          QStringLiteral("maestro"));
}

Task<> VoiceEngine::setCharacter(QString id) {
    try {
        co_await deps_.hive->setPref(QString::fromLatin1(kCharacterKey), id);
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("could not store the coach: ") + errorText(e));
    }
}

bool VoiceEngine::isMuted() const {
    return deps_.hive->getPrefOr<bool>(QString::fromLatin1(kMutedKey), false);
}

Task<> VoiceEngine::setMuted(bool muted) {
    // The values come in as parameters, which live in the coroutine's frame; captures would be
    // gone with the temporary lambda object.
    Task<> write = [](HiveService* hive, bool flag) -> Task<> {
        try {
            co_await hive->setPref(QString::fromLatin1(kMutedKey), flag);
        } catch (const std::exception& e) {
            log::write(kComponent, QStringLiteral("could not store muting: ") + errorText(e));
        }
    }(deps_.hive, muted);
    if (muted) stopPlayer();
    co_await std::move(write);
}

// A failed load leaves loaded_ false, so the next line asked for tries again.
Task<> VoiceEngine::ensureLoaded() {
    if (loaded_) co_return;
    try {
        readVoiceManifest(deps_.readAsset(QString::fromLatin1(kManifestAsset)), characters_);
        loaded_ = true;
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("failed to load manifest: ") + errorText(e));
    }
}

// Falls back to the first character when the chosen one is unknown or lacks the key. A list that
// exists but is empty is returned as it is, and say then speaks nothing. The result points into
// characters_.
const std::vector<VoiceLine>* VoiceEngine::linesFor(const QString& key) const {
    const QString persona = characterId();
    for (const auto& c : characters_) {
        if (c.id != persona) continue;
        if (auto it = c.buckets.find(key); it != c.buckets.end()) return &it->second;
        break;
    }
    if (characters_.empty()) return nullptr;
    const auto& first = characters_.front().buckets;
    auto it = first.find(key);
    return it == first.end() ? nullptr : &it->second;
}

Task<std::optional<VoiceLine>> VoiceEngine::say(VoiceBucket bucket,
                                                std::function<void(const VoiceLine&)> onLine,
                                                bool awaitPlayback) {
    co_await ensureLoaded();
    const QString key = bucket.key();
    const std::vector<VoiceLine>* lines = linesFor(key);
    if (!lines || lines->empty()) co_return std::nullopt;

    int index = 0;
    // Draws again until the index differs from the one last used for this key: with three lines
    // and 1 used last, 0 or 2. A single line skips the draw, which could only repeat 0 and would
    // never end.
    if (lines->size() > 1) {
        const auto last = lastIndex_.find(key);
        do {
            index = deps_.randomBelow(int(lines->size()));
        } while (last != lastIndex_.end() && index == last->second);
    }
    lastIndex_[key] = index;
    const VoiceLine line = (*lines)[size_t(index)];

    if (onLine) onLine(line);
    if (!isMuted()) {
        co_await play(line, awaitPlayback);
    } else if (awaitPlayback) {
        co_await deps_.clock->wait(kMutedPauseMs);
    }
    co_return line;
}

Task<> VoiceEngine::play(const VoiceLine& line, bool awaitPlayback) {
    const QString file = line.file;
    try {
        stopPlayer();
        if (!isPlainFileName(file))
            throw AppError(QStringLiteral("not a file name of the voice folder"));
        co_await player_->setSource(deps_.assetFile(QStringLiteral("assets/voice/") + file));
        // Set up before play(), so that a completion reported at once opens this line's ending and
        // not an older one.
        auto ending = std::make_shared<Ending>();
        // A line that began while this one loaded is cut short by it.
        if (auto previous = std::exchange(ending_, ending)) previous->finish();
        player_->play();
        if (awaitPlayback) {
            // Named first: a braced awaiter inside co_await is destroyed twice by GCC 12.
            Ending::Awaiter untilEnded{ending};
            co_await untilEnded;
        }
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("playback failed for ") + file +
                                   QStringLiteral(": ") + errorText(e));
    }
}

// Finishes the ending even when the player fails to stop. ending_ is emptied before that, since a
// resumed coroutine may begin a new line and set it again.
void VoiceEngine::stopPlayer() {
    try {
        player_->stop();
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("stop failed: ") + errorText(e));
    }
    // A line cut short has ended for whoever waits on it.
    if (auto ending = std::exchange(ending_, nullptr)) ending->finish();
}

Task<> VoiceEngine::stopSpeaking() {
    stopPlayer();
    co_return;
}

}  // namespace md
