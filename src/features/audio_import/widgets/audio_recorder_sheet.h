// The sheet that records from the microphone: it starts at once, shows the
// elapsed time, a level meter and the time left, and closes with the M4A
// bytes ("Use Recording" or the maximum length) or with nothing.
#pragma once
#include <QByteArray>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/audio_import/data/recording/recorder_session.h"

class QLabel;
class QStackedLayout;

namespace md {

struct RecorderSheetDeps {
    std::function<std::shared_ptr<Recorder>()> recorder;  // the Qt recorder when empty
    QString folder;                                       // audioScratchFolder() when empty
    std::shared_ptr<TimerSource> timers = TimerSource::eventLoop();
};

class RecorderMeter : public QWidget {
public:
    explicit RecorderMeter(QWidget* parent = nullptr);
    void setLevel(double level);
    double level() const { return level_; }
    static double haloDiameter(double level) { return 100 + 48 * level; }
    static double haloOpacity(double level) { return 0.1 + 0.15 * level; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double level_ = 0;
    QVariantAnimation* pulse_;
};

class AudioRecorderSheet : public QWidget {
public:
    AudioRecorderSheet(std::chrono::milliseconds maxDuration, RecorderSheetDeps deps = {},
                       QWidget* parent = nullptr);
    ~AudioRecorderSheet() override;

    // Opens the sheet over the context's window; the recorded bytes, or
    // nothing when cancelled, dismissed or when nothing was recorded.
    static Task<std::optional<QByteArray>> open(QWidget* context,
                                                std::chrono::milliseconds maxDuration,
                                                RecorderSheetDeps deps = {});

    void setOnClosed(std::function<void(std::optional<QByteArray>)> onClosed) {
        onClosed_ = std::move(onClosed);
    }
    RecorderSession& session() { return *session_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* closeButton() const { return close_; }
    QString elapsedText() const;
    QString statusText() const;
    // "starting", "denied" or "recording".
    QString viewName() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void finish(std::optional<QByteArray> result);

    std::unique_ptr<RecorderSession> session_;
    std::function<void(std::optional<QByteArray>)> onClosed_;
    QStackedLayout* pages_ = nullptr;
    RecorderMeter* meter_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* close_ = nullptr;
    bool closed_ = false;
};

}  // namespace md
