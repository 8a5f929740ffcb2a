// The recorder sheet's logic without its widgets: starting, the 200 ms
// clock, the level meter, the status line and taking the recording once.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/notifier.h"
#include "features/audio_import/data/recording/recorder.h"
#include "jobs/timer_source.h"

namespace md {

struct RecorderSheetState {
    bool starting = true;
    bool denied = false;
    bool stopping = false;
    std::chrono::milliseconds elapsed{0};
    double level = 0.0;
    bool operator==(const RecorderSheetState&) const = default;
};

class RecorderSession : public Notifier<RecorderSheetState> {
public:
    static constexpr std::chrono::milliseconds kTick{200};
    static constexpr std::chrono::milliseconds kMinimumTake{500};

    // `folder`: where "melodrift_rec_<ms>.m4a" is written.
    RecorderSession(std::shared_ptr<Recorder> recorder, std::chrono::milliseconds maxDuration,
                    QString folder, std::shared_ptr<TimerSource> timers = TimerSource::eventLoop());
    ~RecorderSession() override;

    Task<> start();
    // "Use Recording" or the maximum length; closes with the bytes once.
    Task<> takeRecording();
    Task<> cancel();
    // Receives the sheet's result: the bytes, or nothing.
    void setOnClosed(std::function<void(std::optional<QByteArray>)> onClosed) {
        onClosed_ = std::move(onClosed);
    }

    bool canTake() const { return !state().stopping && state().elapsed >= kMinimumTake; }
    QString statusLine() const;
    QString recordingPath() const { return path_; }

    static double levelOf(double dbfs);                       // (dBFS + 45) / 45 in 0..1
    static QString formatClock(std::chrono::milliseconds d);  // "01:05"

private:
    void _tick();
    void _close(std::optional<QByteArray> result);
    void _update(const std::function<void(RecorderSheetState&)>& change);

    std::shared_ptr<Recorder> recorder_;
    std::chrono::milliseconds maxDuration_;
    QString folder_;
    QString path_;
    std::shared_ptr<TimerSource> timers_;
    std::unique_ptr<TimerHandle> tick_;
    std::function<void(std::optional<QByteArray>)> onClosed_;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace md
