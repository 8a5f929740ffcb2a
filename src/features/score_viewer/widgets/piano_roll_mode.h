// The live falling-notes view in the score area's roll slot: steps its
// RollState once per display frame while it is on screen, paints it, and
// carries the 3D hands over its keyboard strip with their toggle. It
// follows playback, or a running practice session's cursor when one is
// handed in. A hidden roll does no work but keeps its state.
#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>

#include "features/score_viewer/data/live_roll_step.h"
#include "features/score_viewer/widgets/hands_layer.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"
#include "features/score_viewer/widgets/roll_slot.h"

namespace md {

class PlaybackNotifier;
class HandsToggle;

// Whether a practice session's clock runs, which is all the roll needs of
// the session's phase.
enum class RollSessionPhase { stopped, running };

// A practice session's clock as the roll reads it.
struct RollSessionSource {
    std::function<RollSessionPhase()> phase;
    std::function<double()> absolutePositionSeconds;
};

struct PianoRollModeDeps {
    PlaybackNotifier* playback = nullptr;
    // Null: no hands (and no toggle) even outside the compact form.
    HandsLayerFactory makeHands;
    std::function<void(bool enabled)> logHandsToggled;
    // The window's height, when no viewport height is given.
    std::function<double()> windowHeight;

    // The process's playback, the real hands page and analytics.
    static PianoRollModeDeps defaults();
};

class PianoRollMode : public RollSlot {
    Q_OBJECT
public:
    explicit PianoRollMode(PianoRollModeDeps deps, QWidget* parent = nullptr);
    ~PianoRollMode() override;

    void configure(const RollSlotConfig& config) override;
    // Both given: the keyboard is fixed to that range of notes.
    void setRange(std::optional<int> lowMidi, std::optional<int> highMidi);
    void setSessionSource(std::optional<RollSessionSource> source);

    const RollState& rollState() const { return state_; }
    bool isTicking() const { return ticker_.isActive(); }
    bool handsOn() const { return handsOn_; }
    double keyboardHeight() const { return keyboardHeight_; }
    double hitLineY() const { return height() - (config_.compact ? 0 : keyboardHeight_); }
    long long repaintCount() const { return repaint_; }
    HandsLayer* handsLayer() const { return hands_; }
    HandsToggle* handsToggle() const { return toggle_; }
    QWidget* topFade() const { return fade_; }

    // One frame step at `elapsedSeconds` since the ticker started (the
    // ticker calls it; tests call it directly).
    void stepFrame(double elapsedSeconds);
    void toggleHands();
    // One frame into `image` (sized like the roll), for screenshots and the bench.
    void paintInto(QPainter& painter, QSizeF size) const;
    // How long after a change of size the roll makes its frames ready for
    // the size it has alone in the area.
    static constexpr int kPrepareDelayMs = 500;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutPass();
    // One step of the roll's state; true when it changed what is drawn.
    bool advance(double elapsedSeconds);
    void syncTicker();
    void syncHands();
    HandsOverlayParams handsParams() const;
    bool sessionRunning() const;
    PianoRollPainter painter() const;
    void queuePrepare();
    void prepareAloneSize();

    PianoRollModeDeps deps_;
    RollSlotConfig config_;
    bool configured_ = false;
    std::optional<int> lowMidi_, highMidi_;
    std::optional<RollSessionSource> session_;
    RollState state_;
    LiveRollStepper stepper_;
    long long repaint_ = 0;
    QTimer ticker_;
    QElapsedTimer clock_;
    double keyboardHeight_ = 100;
    bool handsOn_ = true;
    bool handsMounted_ = true;
    HandsLayer* hands_ = nullptr;
    HandsToggle* toggle_ = nullptr;
    QWidget* fade_ = nullptr;
    bool prepareQueued_ = false;
};

}  // namespace md
