/*
 * Runs the falling-notes view: a timer steps the roll's state from playback or a running session,
 * and a repaint is asked for when a step changes the picture. Configuration sets the layout, then
 * the hands, then the timer, and finally queues work for a larger size. The layout pass works out
 * the note range and keyboard height that the steps, the painter and the hands all read. The hands
 * and their toggle are made on first need and afterwards only shown, hidden or moved.
 */
#include "features/score_viewer/widgets/piano_roll_mode.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/analytics.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/hands_toggle.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"
#include "shared/utils/responsive.h"

namespace md {
namespace {

constexpr int kHandsTop = 60;
constexpr int kFadeHeight = 110;
constexpr int kToggleMargin = 8;

// A dark gradient, 217 of 255 opaque at the top and clear at the bottom; clicks pass through it to
// what lies below.
class TopFade : public QWidget {
public:
    explicit TopFade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("roll-top-fade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x04, 0x07, 0x0E, 217));
        g.setColorAt(1, QColor(0x04, 0x07, 0x0E, 0));
        p.fillRect(rect(), g);
    }
};

}  // namespace

PianoRollModeDeps PianoRollModeDeps::defaults() {
    PianoRollModeDeps d;
    // Set before the hands factory, which dereferences it. The window height source stays empty,
    // so the layout asks the widget's own window.
    d.playback = &PlaybackNotifier::instance();
    d.makeHands = defaultHandsLayerFactory(*d.playback);
    d.logHandsToggled = [](bool on) { Analytics::instance().handsOverlayToggled(on); };
    return d;
}

PianoRollMode::PianoRollMode(PianoRollModeDeps deps, QWidget* parent)
    : RollSlot(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("piano-roll"));
    // Qt does not clear the background first, so each paint has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(16);
    connect(&ticker_, &QTimer::timeout, this,
            [this] { stepFrame(double(clock_.nsecsElapsed()) / 1e9); });
    // Must exist before the layout pass, which uses it without a null check.
    fade_ = new TopFade(this);
    // The hands come with the first configuration that is not compact.
    layoutPass();
}

PianoRollMode::~PianoRollMode() {
    ticker_.stop();
}

void PianoRollMode::configure(const RollSlotConfig& config) {
    // The flag lets the first call through even when its configuration equals the default one.
    if (config == config_ && configured_) return;
    configured_ = true;
    config_ = config;
    layoutPass();
    syncHands();
    syncTicker();
    queuePrepare();
    update();
}

void PianoRollMode::setRange(std::optional<int> lowMidi, std::optional<int> highMidi) {
    lowMidi_ = lowMidi;
    highMidi_ = highMidi;
    layoutPass();
    update();
}

void PianoRollMode::setSessionSource(std::optional<RollSessionSource> source) {
    session_ = std::move(source);
}

void PianoRollMode::syncTicker() {
    if (config_.active && !ticker_.isActive()) {
        // The stepper and the clock restart together, so elapsed time begins at zero for both.
        // This happens only on a change from idle to active; configuring a ticking roll again
        // leaves its time running.
        stepper_.restart();
        clock_.start();
        ticker_.start();
    } else if (!config_.active && ticker_.isActive()) {
        ticker_.stop();
    }
}

bool PianoRollMode::sessionRunning() const {
    if (!session_ || !session_->phase) return false;
    return session_->phase() == RollSessionPhase::running;
}

void PianoRollMode::layoutPass() {
    state_.layout = lowMidi_ && highMidi_ ? KbLayout::forRange(*lowMidi_, *highMidi_)
                                          : KbLayout::forWidth(width());
    double viewport = config_.viewportHeight;
    // Written as a negation so that NaN falls back to the window's height too, like zero or a
    // negative value.
    if (!(viewport > 0)) {
        if (deps_.windowHeight)
            viewport = deps_.windowHeight();
        else if (window())
            viewport = window()->height();
    }
    // The strip cannot be taller than the roll: 120 wanted in a roll 80 high gives 80. The inner
    // maximum keeps the upper bound from falling below the lower one.
    keyboardHeight_ =
        std::clamp(getKeyboardHeightForViewport(viewport), 0.0, double(std::max(0, height())));

    fade_->setGeometry(0, 0, width(), kFadeHeight);
    fade_->raise();
    if (hands_) {
        const bool shown = handsMounted_ && handsOn_;
        hands_->reserveHeight(std::max(0, int(std::lround(viewport)) - kHandsTop));
        // Hands that are switched off are moved far above the roll, to y = -9939, and keep their
        // size and visible state.
        hands_->setGeometry(0, shown ? kHandsTop : kHandsTop - 9999, width(),
                            std::max(0, height() - kHandsTop));
        hands_->setParams(handsParams());
        // The fade lies over the hands, the toggle over both.
        hands_->stackUnder(fade_);
    }
    if (toggle_) {
        toggle_->resize(toggle_->sizeHint());
        toggle_->move(width() - toggle_->width() - kToggleMargin, kToggleMargin);
        toggle_->raise();
    }
}

HandsOverlayParams PianoRollMode::handsParams() const {
    HandsOverlayParams p;
    p.visible = handsOn_ && config_.active;
    p.octaves = state_.layout.octaves;
    p.lowMidi = state_.layout.lowMidi;
    p.areaHeight = height();
    p.keyboardHeight = keyboardHeight_;
    return p;
}

void PianoRollMode::syncHands() {
    const bool wanted = !config_.compact && deps_.makeHands;
    if (wanted && !toggle_) {
        toggle_ = new HandsToggle(this);
        toggle_->setOn(handsOn_);
        toggle_->onTap = [this] { toggleHands(); };
        toggle_->show();
    }
    if (toggle_) toggle_->setVisible(wanted);
    // Made once and kept: going compact only hides them. The layout pass that ran before skipped
    // the missing layer, so it runs again here to place it.
    if (wanted && handsMounted_ && !hands_) {
        hands_ = deps_.makeHands(this, handsParams());
        hands_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The painter leaves out the keyboard strip while the hands can be drawn, so a change
        // there needs a repaint of the roll as well.
        hands_->drawingChanged = [this] { update(); };
        hands_->show();
        layoutPass();
    }
    if (hands_) hands_->setVisible(wanted);
}

void PianoRollMode::toggleHands() {
    handsOn_ = !handsOn_;
    if (handsOn_) handsMounted_ = true;
    if (toggle_) toggle_->setOn(handsOn_);
    syncHands();
    layoutPass();
    update();
    if (deps_.logHandsToggled) deps_.logHandsToggled(handsOn_);
}

void PianoRollMode::resizeEvent(QResizeEvent*) {
    layoutPass();
    queuePrepare();
}

void PianoRollMode::stepFrame(double elapsedSeconds) {
    if (advance(elapsedSeconds)) {
        ++repaint_;
        update();
    }
}

bool PianoRollMode::advance(double elapsedSeconds) {
    PlaybackNotifier* playback = deps_.playback;
    LiveRollFrame f;
    f.elapsedSeconds = elapsedSeconds;
    if (playback) {
        f.events = &playback->noteEvents();
        f.eventsRevision = playback->eventsRevision();
        f.playbackPositionSeconds = playback->currentPositionSeconds();
        f.playing = playback->state().isPlaying;
        f.currentMeasure = playback->state().currentMeasure;
    }
    f.sessionRunning = sessionRunning();
    if (f.sessionRunning && session_->absolutePositionSeconds)
        f.sessionPositionSeconds = session_->absolutePositionSeconds();
    f.size = QSizeF(size());
    // A compact roll has no strip, so its notes fall to the bottom edge.
    f.keyboardHeight = config_.compact ? 0 : keyboardHeight_;
    // Playback's events already sound transposed.
    f.shift = 0;
    f.accent = config_.accent.rgba();
    return stepper_.step(state_, f);
}

// Sharing the area with the page, the roll will fill it in the roll view:
// what its frames share at that size is made ahead, on a turn of its own,
// rather than in the first frame after the click.
void PianoRollMode::prepareAloneSize() {
    // Cleared before the checks, so a run that finds nothing to do does not block later requests.
    prepareQueued_ = false;
    const double alone = config_.viewportHeight;
    // The half pixel absorbs rounding: at height 600, a viewport of 600.3 is skipped and one of
    // 900 is prepared.
    if (!config_.active || config_.compact || !(alone > height() + 0.5) || width() <= 0) return;
    PianoRollPainter roll = painter();
    // Worked out anew for the larger height, since the current value may be clamped to the shared
    // area.
    roll.keyboardHeight = std::clamp(getKeyboardHeightForViewport(alone), 0.0, alone);
    roll.prepare(QSizeF(width(), alone));
}

void PianoRollMode::queuePrepare() {
    // Requests made while one waits are merged into it, so the delay counts from the first resize,
    // not the last. The sizes are read when the timer fires.
    if (prepareQueued_ || !config_.active || config_.compact) return;
    prepareQueued_ = true;
    QTimer::singleShot(kPrepareDelayMs, this, [this] { prepareAloneSize(); });
}

PianoRollPainter PianoRollMode::painter() const {
    PianoRollPainter roll;
    // Points into this widget, so the painter must not outlive it.
    roll.state = &state_;
    roll.accent = config_.accent;
    roll.layout = state_.layout;
    roll.semitoneOffset = [] { return 0; };
    PlaybackNotifier* playback = deps_.playback;
    roll.bpm = [playback] { return playback ? double(playback->state().bpm) : 0.0; };
    // Hands that cannot be drawn (no WebGL) leave the strip in place.
    const bool handsShown = hands_ && handsOn_ && !config_.compact && hands_->drawsHands();
    roll.showKeyboard = !config_.compact && !handsShown;
    // Passed even when the hands replace the strip, so the room kept for it stays the same.
    roll.keyboardHeight = config_.compact ? 0 : keyboardHeight_;
    return roll;
}

void PianoRollMode::paintInto(QPainter& painter, QSizeF size) const {
    this->painter().paint(painter, size);
}

// The catch-up step calls advance rather than stepFrame, so painting neither requests another
// repaint nor raises the repaint count.
void PianoRollMode::paintEvent(QPaintEvent*) {
    // Notes that arrived since the last tick are painted now: an opened
    // score's first frame shows them, rather than an empty roll that fills
    // one frame later.
    if (ticker_.isActive() && deps_.playback &&
        !stepper_.hasNotesOf(deps_.playback->eventsRevision()))
        advance(double(clock_.nsecsElapsed()) / 1e9);
    QPainter p(this);
    paintInto(p, QSizeF(size()));
}

}  // namespace md
