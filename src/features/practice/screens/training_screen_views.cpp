// The training screen's views: built once (spinner, error, score page, roll,
// keyboard, hands and the session's bars), then refreshed from the session's state.
#include "features/practice/screens/training_screen.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/practice/data/session_texts.h"
#include "features/practice/screens/training_screen_detail.h"
#include "features/practice/widgets/compact_overlays.h"
#include "features/practice/widgets/complete_view.h"
#include "features/practice/widgets/session_bar_parts.h"
#include "features/practice/widgets/session_bars.h"
#include "features/practice/widgets/training_keyboard.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "shared/widgets/spinner.h"

namespace md {

using namespace practice_colors;
using training_screen_detail::kComponent;

namespace {
// Paints its whole rectangle in one fixed colour; used for the divider, and for the score page
// when makePage is not set.
class Filled : public QWidget {
public:
    Filled(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};
}  // namespace

// Must run before the first refresh(), which uses these widgets without null checks; the complete
// view and the setup card are made later, on demand. The spinner and error view sit beside
// session_, while the rest is handed session_ as parent and so hides along with it.
void TrainingScreen::build() {
    spinner_ = new QWidget(this);
    auto* spinLayout = new QVBoxLayout(spinner_);
    spinLayout->addWidget(new Spinner(36, accent, spinner_), 0, Qt::AlignCenter);

    errorView_ = new QWidget(this);
    auto* errLayout = new QVBoxLayout(errorView_);
    auto* icon = new QLabel(QStringLiteral("♪̸"), errorView_);
    icon->setStyleSheet(QStringLiteral("color:white;font-size:56px;"));
    icon->setAlignment(Qt::AlignCenter);
    errorLabel_ = new QLabel(errorView_);
    errorLabel_->setObjectName(QStringLiteral("ErrorText"));
    errorLabel_->setStyleSheet(QStringLiteral("color:white;font-size:16px;"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errLayout->addStretch(1);
    errLayout->addWidget(icon);
    errLayout->addWidget(errorLabel_);
    errLayout->addStretch(1);

    session_ = new QWidget(this);
    session_->setObjectName(QStringLiteral("SessionArea"));
    page_ = deps_.makePage ? deps_.makePage(session_) : new Filled(paper, session_);
    roll_ = deps_.makeRoll ? deps_.makeRoll(session_) : new EmptyRollView(session_);
    // makeRoll may return another kind of widget, and only a PianoRollMode is wired to the
    // session. The lambdas ask the controller at each call, so the roll sees the current phase and
    // position. They hold a raw pointer and must not be called once the controller is gone.
    if (auto* rollMode = qobject_cast<PianoRollMode*>(roll_)) {
        TrainingSessionController* c = controller_.get();
        rollMode->setSessionSource(
            RollSessionSource{[c] { return rollSessionPhase(c->state().phase); },
                              [c] { return c->absolutePositionSeconds(); }});
    }
    divider_ = new Filled(creamBorder, session_);
    handsToggle_ = new QPushButton(QStringLiteral("✋ Piano Hands"), session_);
    handsToggle_->setObjectName(QStringLiteral("HandsToggle"));
    handsToggle_->setCursor(Qt::PointingHandCursor);
    connect(handsToggle_, &QPushButton::clicked, this, &TrainingScreen::toggleHands);
    TrainingSessionController* c = controller_.get();
    keyboard_ = new TrainingKeyboard([c](int midi) { c->playScreenKey(midi); }, session_);
    if (deps_.makeHands) {
        HandsOverlayParams params;
        params.visible = false;
        params.timeline = HandsTimelineSource{
            [c] { return c->demoTimeline(); }, [c] { return c->demoPlaying(); },
            [c] { return c->demoPositionSeconds(); }, [c] { return c->demoRevision(); }};
        hands_ = deps_.makeHands(session_, params);
        // Assigning a callback makes no Qt connection that ends with the screen, so the QPointer
        // turns a late call into a no-op.
        const QPointer<TrainingScreen> self(this);
        hands_->drawingChanged = [self] {
            if (self) self->refresh();
        };
    }
    topBar_ = new TopBar(actions(), session_);
    hud_ = new SessionHud(actions(), session_);
    landscapeBar_ = new ChunkProgressBar(true, session_);
    compactStrip_ = new CompactTopStrip(actions(), session_);
    stepPill_ = new StepPill(session_);
    feedback_ = new FeedbackCard(session_);
}

// Picks one body from the screen's flags and the phase, then pushes the same state into the bars
// even when session_ is hidden, so they are current when it reappears.
void TrainingScreen::refresh() {
    const TrainingState& s = controller_->state();
    Body body = Body::session;
    // The order is the priority: with error_ set and the phase already complete, the error wins.
    // Idle without showSetup_ shows the spinner; idle with it keeps the session as the body.
    if (loading_) {
        body = Body::loading;
    } else if (error_) {
        body = Body::error;
    } else if (s.phase == TrainingPhase::complete) {
        body = Body::complete;
    } else if (s.phase == TrainingPhase::idle && !showSetup_) {
        body = Body::loading;
    }
    body_ = body;
    spinner_->setVisible(body == Body::loading);
    spinner_->setGeometry(rect());
    errorView_->setVisible(body == Body::error);
    errorView_->setGeometry(rect());
    errorLabel_->setText(error_.value_or(QString()));
    session_->setVisible(body == Body::session);
    session_->setGeometry(rect());
    if (body == Body::complete) {
        showComplete();
        if (complete_) complete_->setGeometry(rect());
    } else if (complete_) {
        // If a click inside the complete view led here, deleteLater lets its handler finish first.
        // Clearing the pointer keeps the next refresh from touching the old view.
        complete_->deleteLater();
        complete_ = nullptr;
    }

    const bool setup = isSetupVisible();
    // The setupCard_ test avoids opening a second card. While the screen is hidden nothing opens,
    // so a later refresh has to do it.
    if (setup && !setupCard_ && isVisible()) fireAndForget(showSetupCard(), kComponent);
    if (!setup) closeSetupCard();

    const bool rollView = deps_.viewer && deps_.viewer->state().viewMode == ViewMode::roll;
    topBar_->refresh(title_, s, rollView);
    hud_->refresh(s);
    landscapeBar_->refresh(s);
    compactStrip_->refresh(s);
    stepPill_->refresh(s);
    feedback_->refresh(s);
    // Keyboard and roll take the same chunk limits, so both cover the same notes.
    keyboard_->setRange(s.chunkMinMidi, s.chunkMaxMidi);
    keyboard_->setKeys(TrainingKeys{s.demoKeys, s.correctKeys, s.wrongKeys, s.hintKeys});
    if (auto* rollMode = qobject_cast<PianoRollMode*>(roll_))
        rollMode->setRange(s.chunkMinMidi, s.chunkMaxMidi);
    handsToggle_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:rgba(6,13,24,0.75);border:1px solid "
                       "%1;border-radius:14px;"
                       "padding:4px 10px;font-weight:700;}")
            .arg(showHands_ ? QStringLiteral("#66E0FF") : QStringLiteral("rgba(255,255,255,0.7)")));
    // Comes last because the refreshes above change which bars are visible and how large they are;
    // StepPill, for one, resizes itself.
    layoutSession();
}

}  // namespace md
