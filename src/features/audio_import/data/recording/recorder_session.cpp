/*
 * Drives one recording from the permission question to the closing callback, publishing each
 * change as a new sheet state. start() begins recording and arms a single-shot timer; _tick() adds
 * up the elapsed time and takes the recording at the limit. takeRecording() and cancel() both end
 * in _close(), which reports once, with the bytes or with nothing. Since the session may be
 * destroyed during an await, the coroutines hold a weak pointer to alive_ and test it before
 * touching members again.
 */
#include "features/audio_import/data/recording/recorder_session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "core/errors.h"
#include "core/log.h"

namespace md {

RecorderSession::RecorderSession(std::shared_ptr<Recorder> recorder,
                                 std::chrono::milliseconds maxDuration, QString folder,
                                 std::shared_ptr<TimerSource> timers)
    : recorder_(std::move(recorder))
    , maxDuration_(maxDuration)
    , folder_(std::move(folder))
    , timers_(std::move(timers)) {}

RecorderSession::~RecorderSession() {
    *alive_ = false;
    // Timer and level callbacks capture this, so both are detached before the members go.
    tick_.reset();
    if (recorder_) recorder_->setOnAmplitude({});
}

// Maps -45..0 dBFS linearly onto 0..1: -22.5 gives 0.5, and the recorder's -160 for silence is
// clamped to 0.
double RecorderSession::levelOf(double dbfs) {
    return std::clamp((dbfs + 45.0) / 45.0, 0.0, 1.0);
}

QString RecorderSession::formatClock(std::chrono::milliseconds d) {
    // Part seconds are cut, not rounded: 187900 ms gives 187 s, shown as 03:07.
    const qint64 s = d.count() / 1000;
    return QStringLiteral("%1:%2")
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString RecorderSession::statusLine() const {
    const auto left = std::max(std::chrono::milliseconds(0), maxDuration_ - state().elapsed);
    // Compares whole seconds, so the countdown starts once less than 31 s remain: 30999 ms already
    // shows "00:30 left".
    if (left.count() / 1000 > 30)
        return QStringLiteral("Recording\u2026  \u00B7  up to ") +
               QString::number(maxDuration_.count() / 60000) + QStringLiteral(" min");
    return formatClock(left) + QStringLiteral(" left");
}

// Edits a copy and publishes it with one setState, so fields changed together appear together.
void RecorderSession::_update(const std::function<void(RecorderSheetState&)>& change) {
    RecorderSheetState next = state();
    change(next);
    setState(next);
}

Task<> RecorderSession::start() {
    std::weak_ptr<bool> alive = alive_;
    try {
        auto asking = recorder_->hasPermission();
        const bool granted = co_await std::move(asking);
        if (alive.expired()) co_return;
        if (!granted) {
            _update([](RecorderSheetState& s) {
                s.starting = false;
                s.denied = true;
            });
            co_return;
        }
        // The millisecond timestamp keeps successive recordings from sharing a file name.
        path_ = QDir(folder_).filePath(QStringLiteral("melodrift_rec_") +
                                       QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                       QStringLiteral(".m4a"));
        auto starting = recorder_->start(path_);
        co_await std::move(starting);
        if (alive.expired()) co_return;
        recorder_->setOnAmplitude([this, alive](double dbfs) {
            if (!alive.expired())
                _update([dbfs](RecorderSheetState& s) { s.level = levelOf(dbfs); });
        });
        tick_ = timers_->startSingleShot(kTick, [this, alive] {
            if (!alive.expired()) _tick();
        });
        _update([](RecorderSheetState& s) { s.starting = false; });
    } catch (const std::exception& e) {
        // A failed start ends in the same denied state as a refused permission; the log tells them
        // apart.
        log::writeRaw(QStringLiteral("[AudioRecorder] Could not start recording: ") + errorText(e));
        if (!alive.expired())
            _update([](RecorderSheetState& s) {
                s.starting = false;
                s.denied = true;
            });
    }
}

void RecorderSession::_tick() {
    // Elapsed time is a sum of ticks, not a clock reading. Each tick arms the next one, so
    // dropping tick_ ends the count.
    _update([](RecorderSheetState& s) { s.elapsed += kTick; });
    if (state().elapsed >= maxDuration_) {
        tick_.reset();
        fireAndForget(takeRecording(), "AudioRecorder");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    tick_ = timers_->startSingleShot(kTick, [this, alive] {
        if (!alive.expired()) _tick();
    });
}

Task<> RecorderSession::takeRecording() {
    // The limit and a caller can both ask for the recording; the second request returns while the
    // first is still stopping.
    if (state().stopping) co_return;
    _update([](RecorderSheetState& s) { s.stopping = true; });
    tick_.reset();
    // Level reports are cut off before the await, so none changes the state while the recorder
    // stops.
    recorder_->setOnAmplitude({});
    std::weak_ptr<bool> alive = alive_;
    std::optional<QByteArray> result;
    try {
        auto stopping = recorder_->stop();
        const std::optional<QString> path = co_await std::move(stopping);
        // A missing or unreadable file, like a failed stop, leaves result empty, and the session
        // still closes.
        if (path && QFile::exists(*path)) {
            QFile file(*path);
            if (file.open(QIODevice::ReadOnly)) result = file.readAll();
        }
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[AudioRecorder] Could not take the recording: ") +
                      errorText(e));
    }
    if (!alive.expired()) _close(std::move(result));
}

// Does not test stopping, so it can overlap takeRecording(); whichever reaches _close() first
// decides the result.
Task<> RecorderSession::cancel() {
    tick_.reset();
    recorder_->setOnAmplitude({});
    std::weak_ptr<bool> alive = alive_;
    try {
        auto stopping = recorder_->stop();
        co_await std::move(stopping);
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[AudioRecorder] Stop after cancel failed: ") + errorText(e));
    }
    if (!alive.expired()) _close(std::nullopt);
}

void RecorderSession::_close(std::optional<QByteArray> result) {
    if (closed_) return;
    // Set before the callback runs, so a call back into the session from there cannot report a
    // second time.
    closed_ = true;
    if (onClosed_) onClosed_(std::move(result));
}

}  // namespace md
