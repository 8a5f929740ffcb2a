// What the cropper panel does besides painting: it loads one player per
// audio (played together, sample-aligned), combines their waveforms, follows
// the first player's position, loops the selection and reports the range.
// Rule: every command goes to all players inside one atomic change.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "core/notifier.h"
#include "features/audio_import/data/crop/audio_crop_logic.h"
#include "features/playback/audio_player.h"
#include "jobs/timer_source.h"

namespace md {

struct CropperState {
    QList<double> bars = flatBars(0.15);
    bool loading = true;
    bool playing = false;
    // None of the audio could be decoded: no waveform is drawn (nothing is
    // invented), and the audio cannot be processed.
    bool unreadable = false;
    // Why the audio cannot be played here (it may still be processed);
    // empty while it can.
    QString unplayable;
    CropSelection selection;
    // The playhead shows while playing and while seeking by drag.
    bool showsPlayhead() const { return playing || selection.drag == CropDrag::seek; }
    bool operator==(const CropperState&) const = default;
};

using WaveformBarsFn = std::function<Task<QList<double>>(QByteArray bytes, QString folder)>;

struct AudioCropperDeps {
    std::shared_ptr<AudioPlayerFactory> players;  // playback's mixer players when null
    WaveformBarsFn bars;                          // extractWaveformBars when empty
    QString folder;                               // audioScratchFolder() when empty
    std::shared_ptr<TimerSource> timers = TimerSource::eventLoop();
};

class AudioCropperSession : public Notifier<CropperState> {
public:
    static constexpr std::chrono::milliseconds kPositionPoll{50};

    AudioCropperSession(QList<QByteArray> audios, std::optional<QString> fileName,
                        AudioCropperDeps deps = {});
    ~AudioCropperSession() override;

    // Called once the duration is known and when a handle is let go.
    void setOnCropChanged(std::function<void(CropRange)> callback) {
        onCropChanged_ = std::move(callback);
    }

    Task<> load();
    void down(double x, double width);
    void move(double x, double width);
    void up();
    void togglePlay();

    int playerCount() const { return int(players_.size()); }

private:
    void _emitCrop();
    void _allPlayers(const std::function<void(AudioPlayer&)>& command);
    void _seekAll(std::chrono::milliseconds to);
    void _poll();
    void _onPosition(std::chrono::milliseconds position);
    void _onCompleted();
    void _change(const std::function<void(CropperState&)>& change);
    Task<> _combine(std::vector<Task<QList<double>>> extractions);

    QList<QByteArray> audios_;
    std::optional<QString> fileName_;
    AudioCropperDeps deps_;
    std::vector<std::shared_ptr<AudioPlayer>> players_;  // shared with a running load
    std::unique_ptr<TimerHandle> poll_;
    std::function<void(CropRange)> onCropChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace md
