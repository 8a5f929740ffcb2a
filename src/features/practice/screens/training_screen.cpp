// The training screen's life: made with its controller and listeners, torn
// down letting go only of what it holds, the state it answers, the actions
// its bars call, and its reactions to the viewer, the MIDI setup and resizes.
#include "features/practice/screens/training_screen.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "features/omr/providers/omr_notifier.h"
#include "features/practice/data/midi_input.h"
#include "features/practice/data/session_texts.h"
#include "features/practice/screens/training_screen_detail.h"
#include "features/practice/widgets/session_bars.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "routing/page_screens.h"

namespace md {

using namespace practice_colors;
using training_screen_detail::kAcademyPrefix;
using training_screen_detail::kComponent;

RollSessionPhase rollSessionPhase(TrainingPhase phase) {
    return phase == TrainingPhase::idle || phase == TrainingPhase::complete
               ? RollSessionPhase::stopped
               : RollSessionPhase::running;
}

void registerTrainingScreen() {
    PageScreenRegistry::instance().registerScreen(
        PageRoutes::training,
        [](const GeneratedRoute&, QWidget* parent) { return new TrainingScreen(parent); });
}

TrainingScreen::TrainingScreen(QWidget* parent)
    : TrainingScreen(TrainingScreenDeps::defaults(), parent) {}

TrainingScreen::TrainingScreen(TrainingScreenDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("TrainingScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    controller_ = std::make_unique<TrainingSessionController>(
        deps_.sessionDeps ? deps_.sessionDeps() : TrainingSessionDeps{});
    build();
    connect(controller_.get(), &NotifierBase::changed, this, &TrainingScreen::refresh);
    if (deps_.viewer)
        connect(deps_.viewer, &NotifierBase::changed, this, &TrainingScreen::onViewerChanged);
    if (deps_.midiInput) {
        connect(deps_.midiInput, &MidiInput::setupChanged, this,
                &TrainingScreen::reportMidiConnection);
        fireAndForget(deps_.midiInput->start(), kComponent);
    }
    const QPointer<TrainingScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) fireAndForget(self->_init(), kComponent);
    });
    refresh();
}

TrainingScreen::~TrainingScreen() {
    // The card lies on the window, not on this screen.
    closeSetupCard();
    if (auto* rollMode = qobject_cast<PianoRollMode*>(roll_))
        rollMode->setSessionSource(std::nullopt);
    if (hands_) {
        HandsOverlayParams params;
        params.visible = false;
        hands_->setParams(params);
    }
    disconnect(controller_.get(), nullptr, this, nullptr);
    controller_.reset();
    // Only this screen's own page is let go; a page attached after it stays.
    if (deps_.viewer) {
        auto* web = qobject_cast<MusicWebview*>(page_);
        const WebViewControllerPtr attached = deps_.viewer->state().controller;
        if (web && attached &&
            attached.get() == static_cast<WebViewController*>(web->controller().get()))
            deps_.viewer->detach();
    }
}

bool TrainingScreen::isAcademy() const {
    return pieceId_ && pieceId_->startsWith(kAcademyPrefix);
}
QString TrainingScreen::lessonId() const {
    return isAcademy() ? pieceId_->mid(kAcademyPrefix.size()) : QString();
}

std::optional<AcademyNode> TrainingScreen::lessonNode(const QString& id) const {
    if (!deps_.curriculum) return std::nullopt;
    const auto curriculum = deps_.curriculum->currentValue();
    if (!curriculum) return std::nullopt;
    for (const auto& section : curriculum->sections)
        for (const auto& node : section.nodes)
            if (node.id == id) return node;
    return std::nullopt;
}

bool TrainingScreen::isCompactLandscape() const {
    const QSize s = window()->size();
    return s.width() > s.height() && std::min(s.width(), s.height()) < 600;
}

bool TrainingScreen::isSetupVisible() const {
    return controller_->state().phase == TrainingPhase::idle && showSetup_ && !loading_ && !error_;
}

bool TrainingScreen::handsWanted() const {
    const TrainingPhase p = controller_->state().phase;
    return (p == TrainingPhase::demo || p == TrainingPhase::reveal) && showHands_;
}

bool TrainingScreen::handsShowing() const {
    // Hands that cannot draw (yet, or at all) would leave an empty band
    // where the keys are: the keys stay until the hands draw.
    return handsWanted() && hands_ && hands_->drawsHands();
}

SessionActions TrainingScreen::actions() {
    const QPointer<TrainingScreen> self(this);
    SessionActions a;
    a.close = [self] {
        if (self) self->closeScreen();
    };
    a.options = [self] {
        if (self) fireAndForget(self->_openSettingsSheet(), kComponent);
    };
    a.toggleVoice = [self] {
        if (self) fireAndForget(self->controller_->toggleVoiceMuted(), kComponent);
    };
    a.replay = [self] {
        if (self) self->controller_->replayDemo();
    };
    a.slower = [self] {
        if (self) self->controller_->toggleSlow();
    };
    a.skip = [self] {
        if (self) self->controller_->skipChunk();
    };
    a.setTempo = [self](double t) {
        if (self) self->controller_->setPracticeTempo(t);
    };
    return a;
}

void TrainingScreen::closeScreen() {
    closeSetupCard();
    if (deps_.close) deps_.close(this);
}

void TrainingScreen::toggleHands() {
    showHands_ = !showHands_;
    refresh();
}

void TrainingScreen::reportMidiConnection() {
    if (deps_.midiInput) controller_->setMidiConnected(!deps_.midiInput->connectedIds().isEmpty());
}

void TrainingScreen::onViewerChanged() {
    const ScoreViewerState& v = deps_.viewer->state();
    // Each time the page becomes ready it gets the current score.
    if (v.isReady && !wasReady_ && deps_.scores && deps_.scores->state().hasResult())
        fireAndForget(deps_.viewer->loadScore(deps_.scores->state().result->musicXml), kComponent);
    wasReady_ = v.isReady;
    // A page that has just drawn its score shows it from the top: it is
    // brought back to where the session is.
    if (v.isScoreLoaded && !wasLoaded_) controller_->resendCursor();
    wasLoaded_ = v.isScoreLoaded;
    layoutSession();
}

void TrainingScreen::showEvent(QShowEvent*) {
    refresh();
}

void TrainingScreen::resizeEvent(QResizeEvent*) {
    refresh();
}

}  // namespace md
