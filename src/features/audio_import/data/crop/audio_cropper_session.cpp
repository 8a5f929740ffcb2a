/*
 * Drives the audio cropper: a set of players that act as one, a published state with the selection
 * and the bars, and the gestures that change it. load sets waveform extraction and player setup
 * going separately, and each reports into the state by itself. While playing, a timer that rearms
 * itself copies the first player's position into the state and loops the preview. Code that
 * resumes later checks a weak pointer to alive_, which expires with the session, before it touches
 * members.
 */
#include "features/audio_import/data/crop/audio_cropper_session.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/audio_import/data/crop/waveform_bars.h"
#include "features/playback/mixer_audio_player.h"
#include "features/playback/pcm_decoder.h"

namespace md {
namespace {

void logLine(const QString& message) {
    log::writeRaw(QStringLiteral("[AudioCropper] ") + message);
}

}  // namespace

AudioCropperSession::AudioCropperSession(QList<QByteArray> audios, std::optional<QString> fileName,
                                         AudioCropperDeps deps)
    : audios_(std::move(audios)), fileName_(std::move(fileName)), deps_(std::move(deps)) {
    if (!deps_.players)
        deps_.players = std::make_shared<MixerPlayerFactory>(QStringLiteral("AudioCropper"));
    if (!deps_.bars) deps_.bars = &extractWaveformBars;
    if (deps_.folder.isEmpty()) deps_.folder = audioScratchFolder();
    if (!deps_.timers) deps_.timers = TimerSource::eventLoop();
}

AudioCropperSession::~AudioCropperSession() {
    *alive_ = false;
    // The timer and the completion callback capture this. load can still hold shares of the
    // players while their sources open, so a player may outlive the session and must not call back
    // into it.
    poll_.reset();
    for (auto& player : players_) player->setOnCompleted({});
}

// Edits a copy and publishes it with one setState, so several fields change together. Don't carry
// a reference into state() across this call; copy what is needed first.
void AudioCropperSession::_change(const std::function<void(CropperState&)>& change) {
    CropperState next = state();
    change(next);
    setState(std::move(next));
}

// The whole loop is one atomically batch, so the players, one per audio, get the command together
// and stay in step.
void AudioCropperSession::_allPlayers(const std::function<void(AudioPlayer&)>& command) {
    deps_.players->atomically([&] {
        for (auto& player : players_) command(*player);
    });
}

void AudioCropperSession::_seekAll(std::chrono::milliseconds to) {
    _allPlayers([to](AudioPlayer& p) { p.seek(to.count()); });
}

Task<> AudioCropperSession::load() {
    logLine(QStringLiteral("Starting _load..."));
    std::weak_ptr<bool> alive = alive_;
    std::vector<Task<QList<double>>> extractions;
    // The extractions are handed to _combine, which runs apart from this coroutine, so failing
    // bars do not stop the players from loading, nor the reverse.
    for (const QByteArray& audio : audios_) extractions.push_back(deps_.bars(audio, deps_.folder));
    auto combining = _combine(std::move(extractions));
    fireAndForget(std::move(combining), "AudioCropper");

    try {
        const QString extension = cropExtensionFor(fileName_);
        QStringList copies;
        for (const QByteArray& audio : audios_)
            copies.append(
                contentNamedCopy(audio, deps_.folder, QStringLiteral("crop_"), extension));
        for (int i = 0; i < audios_.size(); ++i) players_.push_back(deps_.players->create());
        // The players stay alive until their sources are ready, even when
        // the panel goes first.
        const auto players = players_;
        std::vector<Task<>> sources;
        for (size_t i = 0; i < players.size(); ++i)
            sources.push_back(players[i]->setSource(copies[int(i)]));
        std::exception_ptr failure;
        // Every source is awaited even after one failed, so none is still opening when the error
        // is handled; only the first error is kept.
        for (auto& source : sources) {
            try {
                co_await std::move(source);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (alive.expired()) co_return;
        if (failure) std::rethrow_exception(failure);
        // The first player stands for all. A length still unknown here, 0, is picked up later by
        // _poll.
        const qint64 duration = players_.empty() ? 0 : players_.front()->durationMs();
        if (duration > 0) {
            _change([duration](CropperState& s) {
                s.selection.duration = std::chrono::milliseconds(duration);
                s.selection.end = 1.0;
            });
            _emitCrop();
        }
    } catch (const RecordingTooLongError& e) {
        if (alive.expired()) co_return;
        logLine(QStringLiteral("Error setting audio source: ") + e.message());
        // Only this kind of error reaches the state; the others are just logged.
        _change([&e](CropperState& s) { s.unplayable = e.message(); });
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        logLine(QStringLiteral("Error setting audio source: ") + errorText(e));
    }
    if (!players_.empty()) {
        // Completion is taken from the first player alone, since _onCompleted stops all of them
        // and one call is enough.
        players_.front()->setOnCompleted([this, alive] {
            if (!alive.expired()) _onCompleted();
        });
    }
}

// Failed extractions are left out and the rest still form the bars. unreadable is set only if
// there was audio and none of it could be read, with bars of height 0; with no audio at all the
// default bars appear and no error is raised.
Task<> AudioCropperSession::_combine(std::vector<Task<QList<double>>> extractions) {
    std::weak_ptr<bool> alive = alive_;
    QList<QList<double>> lists;
    const bool any = !extractions.empty();
    for (auto& extraction : extractions) {
        try {
            lists.append(co_await std::move(extraction));
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Waveform extraction failed: ") + errorText(e));
        }
    }
    if (alive.expired()) co_return;
    const bool unreadable = any && lists.isEmpty();
    if (unreadable) logLine(QStringLiteral("The audio cannot be read; it cannot be processed."));
    QList<double> bars = unreadable ? flatBars(0.0) : combineWaveformBars(lists);
    _change([&bars, unreadable](CropperState& s) {
        s.bars = std::move(bars);
        s.loading = false;
        s.unreadable = unreadable;
    });
    logLine(QStringLiteral("Combined waveform extraction complete."));
}

void AudioCropperSession::_emitCrop() {
    if (onCropChanged_) onCropChanged_(state().selection.range());
}

void AudioCropperSession::down(double x, double width) {
    _change([x, width](CropperState& s) { s.selection.down(x, width); });
}

// Only the state follows the drag; the players are not moved before up.
void AudioCropperSession::move(double x, double width) {
    _change([x, width](CropperState& s) { s.selection.apply(x, width); });
}

// The selection clears its drag mode and returns the one it had, which decides the rest: a seek
// moves the players, while a handle drag reports the range once, on release.
void AudioCropperSession::up() {
    CropDrag was = CropDrag::none;
    _change([&was](CropperState& s) { was = s.selection.up(); });
    const CropSelection& sel = state().selection;
    if (was == CropDrag::seek) {
        _seekAll(sel.position);
    } else if (was == CropDrag::start || was == CropDrag::end) {
        _emitCrop();
        if (sel.position < sel.fractionToDuration(sel.start))
            _seekAll(sel.fractionToDuration(sel.start));
    }
}

void AudioCropperSession::togglePlay() {
    // A copy, because sel points into it and is still read inside the _change below, while the
    // state is being replaced.
    const CropperState now = state();
    logLine(QStringLiteral("_togglePlay clicked: duration=") +
            QString::number(now.selection.duration.count()) + QStringLiteral("ms, playing=") +
            (now.playing ? QStringLiteral("true") : QStringLiteral("false")));
    if (now.playing) {
        poll_.reset();
        _allPlayers([](AudioPlayer& p) { p.pause(); });
        _change([](CropperState& s) { s.playing = false; });
        return;
    }
    const CropSelection& sel = now.selection;
    const auto startAt = sel.fractionToDuration(sel.start);
    // From outside the selection, playback restarts at its start. With 60000 ms cropped to 0.25
    // and 0.75, a position of 45000 already counts as outside and goes to 15000.
    const bool outside = sel.position < startAt || sel.position >= sel.fractionToDuration(sel.end);
    try {
        deps_.players->atomically([&] {
            for (auto& player : players_) {
                if (sel.duration.count() > 0 && outside) player->seek(startAt.count());
                player->play();
            }
        });
        logLine(QStringLiteral("_players.play() invoked successfully"));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error invoking _players.play(): ") + errorText(e));
        return;
    }
    _change([&](CropperState& s) {
        if (sel.duration.count() > 0 && outside) s.selection.position = startAt;
        // Without players, playing stays false and no timer is armed.
        s.playing = !players_.empty();
    });
    if (state().playing) _poll();
}

void AudioCropperSession::_poll() {
    std::weak_ptr<bool> alive = alive_;
    // Each shot arms the next one, so clearing poll_ stops the chain.
    poll_ = deps_.timers->startSingleShot(kPositionPoll, [this, alive] {
        if (alive.expired() || !state().playing || players_.empty()) return;
        AudioPlayer& first = *players_.front();
        // A duration that arrives late still sets the selection's end once.
        if (state().selection.duration.count() == 0 && first.durationMs() > 0) {
            const qint64 d = first.durationMs();
            _change([d](CropperState& s) {
                s.selection.duration = std::chrono::milliseconds(d);
                s.selection.end = 1.0;
            });
            _emitCrop();
        }
        _onPosition(std::chrono::milliseconds(first.positionMs()));
        if (!alive.expired() && state().playing) _poll();
    });
}

void AudioCropperSession::_onPosition(std::chrono::milliseconds position) {
    const CropSelection& sel = state().selection;
    // The end handle is noticed only when a poll comes round, so playback can run a little past it
    // before the jump back.
    if (state().playing && sel.duration.count() > 0 &&
        position >= sel.fractionToDuration(sel.end)) {
        // A looped preview: back to the start, the stored position stays.
        _seekAll(sel.fractionToDuration(sel.start));
        return;
    }
    _change([position](CropperState& s) { s.selection.position = position; });
}

void AudioCropperSession::_onCompleted() {
    // The timer goes first so that no late position overwrites the start written below. This runs
    // when the audio itself runs out and stops playback, unlike the loop at the end handle.
    poll_.reset();
    const CropSelection& sel = state().selection;
    const auto startAt = sel.fractionToDuration(sel.start);
    _allPlayers([startAt](AudioPlayer& p) {
        p.pause();
        p.seek(startAt.count());
    });
    _change([startAt](CropperState& s) {
        s.playing = false;
        s.selection.position = startAt;
    });
}

}  // namespace md
