/*
 * Joins three notifiers, for the recognised score, the page's view state and playback, into one
 * screen. Their change signals end in build, which derives the visible bars, body and player from
 * the current states and can be run again at any time. The score body with its page is made the
 * first time a score is there and then kept. Score text reaches the page by two paths, when the
 * page becomes ready and when the score changes under a ready page, each time with the
 * transposition sent first. Work that would change a notifier from inside its own signal is mostly
 * posted to a later turn of the event loop, or guarded by state noted beforehand.
 */
#include "features/score_viewer/screens/score_viewer_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/analytics.h"
#include "core/theme/app_fonts.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_page_services.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/floating_player_indicator.h"
#include "features/score_viewer/widgets/hands_overlay.h"
#include "features/score_viewer/widgets/instrument_chip.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/piano_roll_mode.h"
#include "features/score_viewer/widgets/playback_panel.h"
#include "features/score_viewer/widgets/score_area.h"
#include "features/score_viewer/widgets/score_loading_shimmer.h"
#include "features/score_viewer/widgets/score_roll_toggle.h"
#include "features/score_viewer/widgets/score_top_bars.h"
#include "features/score_viewer/widgets/viewer_palette.h"
#include "routing/app_router.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/utils/freed_memory.h"
#include "shared/utils/responsive.h"

namespace md {

namespace {
const QString kLog = QStringLiteral("ScoreViewer");

// Returns a copy, so a caller keeps its score even if the notifier's state is replaced by the
// calls that follow.
std::optional<OmrResult> heldScore(const OmrState& s) {
    if (s.hasResult()) return s.result;
    return std::nullopt;
}

// Fills its whole rectangle with the panel colour; the error view and the score body both stand on
// it.
class DarkBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ViewerPalette::panel);
    }
};
}  // namespace

ScoreViewerScreenDeps ScoreViewerScreenDeps::defaults() {
    ScoreViewerScreenDeps d;
    d.controls = ViewerControlsDeps::defaults();
    d.makePage = [](QWidget* parent) -> QWidget* { return new MusicWebview(parent); };
    d.makeRoll = [](QWidget* parent) -> RollSlot* {
        // The hands factory needs the playback reference held in these dependencies, so it is
        // built before they are moved into the roll.
        PianoRollModeDeps roll = PianoRollModeDeps::defaults();
        // Beside the score page, the hands page waits for the drawn score.
        roll.makeHands = defaultHandsLayerFactory(*roll.playback, &ScoreViewerNotifier::instance());
        return new PianoRollMode(std::move(roll), parent);
    };
    d.logOpened = [] { Analytics::instance().scoreOpened(); };
    d.back = [](const QWidget*) {
        // Back where the score was opened from, or to the library.
        auto& router = AppRouter::instance();
        if (router.canPop())
            router.pop();
        else
            router.pushReplacementNamed(QStringLiteral("/library"));
    };
    d.releaseMemory = returnFreedMemoryToSystem;
    return d;
}

ScoreViewerScreen::ScoreViewerScreen(QWidget* parent)
    : ScoreViewerScreen(ScoreViewerScreenDeps::defaults(), parent) {}

// The three references are taken from deps_, not from the parameter, which has been moved from by
// then. This relies on deps_ being declared before them in the class, and on the scores, viewer
// and playback pointers being set.
ScoreViewerScreen::ScoreViewerScreen(ScoreViewerScreenDeps deps, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(deps))
    , scores_(*deps_.controls.scores)
    , viewer_(*deps_.controls.viewer)
    , playback_(*deps_.controls.playback) {
    setObjectName(QStringLiteral("score-viewer-screen"));
    setFocusPolicy(Qt::StrongFocus);
    // A QWidget subclass paints a style sheet background only with this attribute. The selector
    // names this object, so the colour is not passed on to the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#score-viewer-screen { background: #0A1422; }"));
    // ensureScoreBody calls makeRoll without a check, so it must be filled here; a missing
    // makePage is handled there instead.
    if (!deps_.makeRoll)
        deps_.makeRoll = [](QWidget* parent) -> RollSlot* { return new EmptyRollView(parent); };
    if (deps_.logOpened) deps_.logOpened();

    // The starting point for telling a change from a standing state. If the view is already ready
    // now, onWebViewReady runs only after isReady has gone false and come back true.
    wasReady_ = viewer_.state().isReady;
    wasScoreLoaded_ = viewer_.state().isScoreLoaded;
    previousScores_ = scores_.state();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    portraitBar_ = new PortraitAppBar(viewer_.state().viewMode, this);
    // A tap changes the mode on a later turn of the event loop, not inside
    // the pointer's event: a frame still being composed when the tap came is
    // then not run together with the one the change draws, and the window
    // answers what came meanwhile in between.
    const auto changeModeSoon = [this](ViewMode m) {
        // With the screen as the timer's context, a tap still waiting when the screen is destroyed
        // is dropped.
        QTimer::singleShot(0, this, [this, m] { changeMode(m); });
    };
    portraitBar_->toggle()->onChanged = changeModeSoon;
    portraitBar_->back()->onTap = [this] {
        if (deps_.back) deps_.back(this);
    };
    landscapeBar_ =
        new LandscapeTopBar(viewer_.state().viewMode, playback_.state().instrument, this);
    landscapeBar_->onViewModeChanged = changeModeSoon;
    landscapeBar_->onInstrumentTap = [this] { pickInstrument(); };
    landscapeBar_->back()->onTap = [this] {
        if (deps_.back) deps_.back(this);
    };
    landscapeBar_->hide();
    column->addWidget(portraitBar_);
    column->addWidget(landscapeBar_);

    stack_ = new QStackedWidget(this);
    loading_ = new ScoreLoadingShimmer(stack_);
    error_ = new DarkBody(stack_);
    {
        auto* lay = new QVBoxLayout(error_);
        lay->setAlignment(Qt::AlignCenter);
        auto* icon = new QLabel(QStringLiteral("!"), error_);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(48, 48);
        icon->setFont(AppFonts::font(AppFonts::display, 26, QFont::Bold));
        icon->setStyleSheet(
            QStringLiteral("color: #FF4D4D; border: 2px solid #FF4D4D; border-radius: 24px;"));
        errorText_ = new QLabel(error_);
        errorText_->setObjectName(QStringLiteral("error-text"));
        errorText_->setAlignment(Qt::AlignCenter);
        errorText_->setWordWrap(true);
        errorText_->setStyleSheet(QStringLiteral("color: white;"));
        errorText_->setFont(AppFonts::font(AppFonts::body, 15));
        auto* back = new QPushButton(QStringLiteral("Go Back"), error_);
        back->setObjectName(QStringLiteral("go-back"));
        // Clicking the button leaves the keyboard focus where it was.
        back->setFocusPolicy(Qt::NoFocus);
        connect(back, &QPushButton::clicked, this, [this] {
            if (deps_.back) deps_.back(this);
        });
        lay->addWidget(icon, 0, Qt::AlignHCenter);
        lay->addSpacing(12);
        lay->addWidget(errorText_);
        lay->addSpacing(16);
        lay->addWidget(back, 0, Qt::AlignHCenter);
    }
    empty_ = new QLabel(QStringLiteral("No score loaded."), stack_);
    empty_->setObjectName(QStringLiteral("no-score"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: #9CA3AF; background: #0A1422;"));
    empty_->setFont(AppFonts::font(AppFonts::body, 15));
    stack_->addWidget(loading_);
    stack_->addWidget(error_);
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    connect(&scores_, &NotifierBase::changed, this, &ScoreViewerScreen::onScoresChanged);
    connect(&viewer_, &NotifierBase::changed, this, &ScoreViewerScreen::onViewerChanged);
    // The instrument is the one playback value that build hands on, so other playback changes
    // cause no rebuild.
    connect(&playback_, &NotifierBase::changed, this, [this] {
        if (playback_.state().instrument != landscapeBar_->chip()->instrument()) build();
    });
    // Installed on the application so that key presses aimed at a child widget, such as a focused
    // button, are seen before the child gets them.
    qApp->installEventFilter(this);
    // Comes after the connections: if a score is already there, this run makes the page, and the
    // change its attaching causes must reach onViewerChanged.
    build();

    // After the first frame: playback gets the score unless it already holds it.
    QTimer::singleShot(0, this, [this] {
        const auto score = heldScore(scores_.state());
        if (score && playback_.musicXml() != std::optional<QString>(score->musicXml))
            fireAndForget(playback_.loadScore(score->musicXml, score->id), "Playback");
    });
}

// The child widgets still exist while this body runs, so the page can be compared with the
// attached one. The filter goes first, so no application event enters a screen that is being taken
// down.
ScoreViewerScreen::~ScoreViewerScreen() {
    qApp->removeEventFilter(this);
    // A screen that replaces this one (the same route opened again, as a
    // hand-over does) is made first and has attached its own page; that one
    // stays.
    if (!anotherPageAttached()) viewer_.detach();
    if (!playback_.backgroundPlaybackEnabled()) {
        // The call runs after this screen is gone, so it captures the notifier and not the screen.
        // With background playback enabled the sound goes on.
        PlaybackNotifier* playback = &playback_;
        QMetaObject::invokeMethod(
            playback, [playback] { playback->pause(); }, Qt::QueuedConnection);
    }
    // Posted to the application object, which outlives the screen, so it runs after the child
    // widgets have been deleted too.
    if (deps_.releaseMemory)
        QMetaObject::invokeMethod(qApp, deps_.releaseMemory, Qt::QueuedConnection);
}

// With nothing attached the answer is no, and the destructor's detach goes ahead. Otherwise the
// attached controller is compared with the one of this screen's own page.
bool ScoreViewerScreen::anotherPageAttached() const {
    const WebViewControllerPtr& attached = viewer_.state().controller;
    if (!attached) return false;
    if (!area_) return true;  // this screen never made a page
    auto* web = qobject_cast<MusicWebview*>(area_->page());
    // A page of another kind (a test's) is attached on its behalf.
    return web && attached != web->controller();
}

// Only the error body has its own text; for loading and score this returns the label of the empty
// body, which is not on show then.
QLabel* ScoreViewerScreen::messageLabel() const {
    return body_ == Body::error ? errorText_ : empty_;
}

// Runs its work once. scoreBody_ is set before the page is made, because the page's attaching
// leads through onViewerChanged back into build and here; that inner call must return at once
// instead of making a second page.
void ScoreViewerScreen::ensureScoreBody() {
    if (scoreBody_) return;
    scoreBody_ = new DarkBody(stack_);
    scoreBody_->setObjectName(QStringLiteral("score-body"));
    // In the stack before the page exists: the page attaches as it is made,
    // and the build that this change runs shows the body at once.
    stack_->addWidget(scoreBody_);
    auto* column = new QVBoxLayout(scoreBody_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* page = deps_.makePage ? deps_.makePage(scoreBody_) : new QWidget(scoreBody_);
    RollSlot* roll = deps_.makeRoll(scoreBody_);
    area_ = new ScoreArea(viewer_, page, roll, scoreBody_);
    column->addWidget(area_, 1);
    // The last argument is false for the score mode and true for combined and roll. The
    // orientation counts as portrait until a shown window has reported one; build corrects both
    // flags later.
    panel_ = new PlaybackPanel(deps_.controls, isLandscapeLayout(),
                               viewer_.state().viewMode != ViewMode::score, scoreBody_);
    column->addWidget(panel_);
    indicator_ = new FloatingPlayerIndicator(playback_, viewer_, scoreBody_);
    indicator_->hide();
    // The body can change size while the screen does not, for instance when the bars are swapped,
    // and the indicator has to follow its corner.
    scoreBody_->installEventFilter(this);
}

// Keeps the indicator 16 pixels from the right and bottom edges. In a body of 800 by 600, an
// indicator of 120 by 48 goes to x = 800 - 120 - 16 = 664 and y = 600 - 48 - 16 = 536. It does
// nothing until the score body is made.
void ScoreViewerScreen::placeIndicator() {
    if (!indicator_ || !scoreBody_) return;
    indicator_->move(scoreBody_->width() - indicator_->width() - 16,
                     scoreBody_->height() - indicator_->height() - 16);
    indicator_->raise();
}

// Brings every part in line with the current states. It can be entered again from within itself
// while the page is being made, so it must not assume that the score body is complete.
void ScoreViewerScreen::build() {
    const ScoreViewerState& view = viewer_.state();
    // Measured on the window, not on this widget; a square window counts as portrait.
    const bool landscape = window()->width() > window()->height();
    // Only a shown window has an orientation worth reporting.
    if (isVisible() && (!lastOrientation_ || *lastOrientation_ != landscape)) {
        // Noted before the report is posted, so builds that run in the meantime do not post it
        // again. The report itself changes the view state, which would call build from inside
        // build if it were made here.
        lastOrientation_ = landscape;
        QTimer::singleShot(0, this, [this, landscape] {
            fireAndForget(viewer_.setLandscapeMode(landscape), "ScoreViewer");
        });
    }
    portraitBar_->setVisible(!landscape);
    landscapeBar_->setVisible(landscape);
    portraitBar_->set(view.scoreTitle, view.viewMode);
    landscapeBar_->set(view.scoreTitle, playback_.state().instrument, view.viewMode);

    const OmrState& omr = scores_.state();
    // The order decides: loading hides an error or an earlier result, and an error hides a result.
    if (omr.isLoading()) {
        body_ = Body::loading;
        stack_->setCurrentWidget(loading_);
    } else if (omr.kind == OmrState::Kind::error) {
        body_ = Body::error;
        errorText_->setText(omr.error);
        stack_->setCurrentWidget(error_);
    } else if (!omr.result) {
        body_ = Body::empty;
        stack_->setCurrentWidget(empty_);
    } else {
        body_ = Body::score;
        ensureScoreBody();
        stack_->setCurrentWidget(scoreBody_);
    }
    // Still null before the first score, and in the nested build that runs while the page is being
    // made. Afterwards exactly one of panel and indicator is set visible.
    if (panel_) {
        panel_->setFlags(landscape, view.viewMode != ViewMode::score);
        const bool minimized = view.isPlayerMinimized;
        panel_->setVisible(!minimized);
        indicator_->setVisible(minimized);
        placeIndicator();
    }
}

// A new size can turn the layout from portrait to landscape, which is decided in build.
void ScoreViewerScreen::resizeEvent(QResizeEvent*) {
    build();
    placeIndicator();
}

// Taking the focus lets the space key work without a click first. The build is repeated because
// the orientation is not reported while the screen is hidden.
void ScoreViewerScreen::showEvent(QShowEvent*) {
    setFocus(Qt::OtherFocusReason);
    build();
}

// Acts on the step from false to true, not on the value. When isReady turns true, becameReady
// holds for that one change; a title change afterwards finds wasReady_ already true and only
// rebuilds.
void ScoreViewerScreen::onViewerChanged() {
    const ScoreViewerState& s = viewer_.state();
    // Taken before acting: the cursor sync lights keys, which changes the
    // view again, and that nested change must not count as a new drawing.
    const bool becameReady = s.isReady && !wasReady_;
    const bool drawn = s.isScoreLoaded && !wasScoreLoaded_;
    wasReady_ = s.isReady;
    wasScoreLoaded_ = s.isScoreLoaded;
    if (becameReady) {
        // Not inside the notifier's change: the page call changes it again.
        QMetaObject::invokeMethod(this, &ScoreViewerScreen::onWebViewReady, Qt::QueuedConnection);
    }
    if (drawn) onScoreDrawn();
    build();
}

// Runs later than the change that posted it, so the score is read now: it may have been replaced
// or be gone. Playback is loaded only if it holds a different text.
void ScoreViewerScreen::onWebViewReady() {
    const auto score = heldScore(scores_.state());
    if (!score) return;
    giveTranspositionToPage();
    fireAndForget(viewer_.loadScore(score->musicXml), "ScoreViewer");
    if (playback_.musicXml() != std::optional<QString>(score->musicXml))
        fireAndForget(playback_.loadScore(score->musicXml, score->id), "Playback");
}

// The offset and cursor belong to the score that playback holds. While that is another text than
// the one on the page, neither is sent.
void ScoreViewerScreen::onScoreDrawn() {
    const auto score = heldScore(scores_.state());
    if (!score || playback_.musicXml() != std::optional<QString>(score->musicXml)) return;
    fireAndForget(viewer_.setTranspose(playback_.state().semitoneOffset), "ScoreViewer");
    playback_.syncCursor();
}

// Compares scores by their text, not by their id. From no score to A, or from A to B, counts as
// changed; a change that leaves the text of A in place does not load the page again.
void ScoreViewerScreen::onScoresChanged() {
    const OmrState previous = previousScores_;
    previousScores_ = scores_.state();
    // Comes before the loads, so that a first score has its body and page made by now.
    build();
    const auto next = heldScore(previousScores_);
    if (!next) return;
    const auto before = heldScore(previous);
    const bool changed = !before || before->musicXml != next->musicXml;
    // Playback needs no page: the roll's notes come with the score, not
    // after the page got ready.
    if (changed || playback_.musicXml() != std::optional<QString>(next->musicXml))
        fireAndForget(playback_.loadScore(next->musicXml, next->id), "Playback");
    // A page that is not ready gets nothing here; onWebViewReady hands it the score once it is.
    if (changed && viewer_.state().isReady) {
        giveTranspositionToPage();
        fireAndForget(viewer_.loadScore(next->musicXml), "ScoreViewer");
    }
}

// Before a score: the page then engraves it in the key it plays in from its
// first systems, rather than in the stored key first and again after.
void ScoreViewerScreen::giveTranspositionToPage() {
    fireAndForget(viewer_.setTranspose(playback_.state().semitoneOffset), "ScoreViewer");
}

// The roll alone shows no score page, so the cursor is left as it is there; on the way back to
// score or combined it is moved to where playback stands.
void ScoreViewerScreen::changeMode(ViewMode mode) {
    viewer_.setViewMode(mode);
    if (mode != ViewMode::roll) playback_.syncCursor();
}

void ScoreViewerScreen::pickInstrument() {
    SheetOptions options;
    options.background = ViewerPalette::panel;
    options.shape = SheetShape{24, 24, 0, 0};
    const Instrument current = playback_.state().instrument;
    // The sheet's callback captures this pointer rather than the screen, so applying a pick does
    // not depend on the screen.
    PlaybackNotifier* playback = &playback_;
    // The pick is applied as the sheet closes with it; a dismissal brings none.
    auto builder = [current, playback](QWidget* parent, SheetClose close) {
        return new InstrumentSheet(
            current,
            [playback, close](QVariant value) {
                // Read before value is moved into close. A value that names no instrument leaves
                // playback unchanged but still closes the sheet.
                if (auto instrument = instrumentFromSheetValue(value))
                    playback->setInstrument(*instrument);
                close(std::move(value));
            },
            parent);
    };
    // The lambda captures nothing and takes its data as parameters, because parameters are kept in
    // the coroutine's frame. Captures would live in the temporary lambda object, which is gone
    // while the sheet is still open.
    fireAndForget(
        [](QWidget* context, SheetBuilder builder, SheetOptions options) -> Task<> {
            co_await showAdaptiveBottomSheet(context, std::move(builder), options);
        }(this, builder, options),
        "ScoreViewer");
}

// Returns true when the press was used up, which keeps it from the widget it was aimed at; a
// focused button is then not pressed by the same space.
bool ScoreViewerScreen::handleKey(QKeyEvent* e) {
    if (e->key() != Qt::Key_Space) return false;
    if (e->type() != QEvent::KeyPress) return false;
    // A held key toggles once; its repeats go on to whoever wants them.
    if (e->isAutoRepeat()) return false;
    if (playback_.state().isPlaying) {
        playback_.pause();
    } else {
        playback_.play();
    }
    return true;
}

// Sees the events of the whole application, so it lets everything pass except key presses for this
// screen or a widget inside it. isAncestorOf is false across window borders, so typing a space in
// a separate dialog window does not start playback.
bool ScoreViewerScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scoreBody_ && event->type() == QEvent::Resize) placeIndicator();
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !isVisible() || (w != this && !isAncestorOf(w))) return false;
    return handleKey(static_cast<QKeyEvent*>(event));
}

QWidget* makeScoreViewerScreen(QWidget* parent) {
    return new ScoreViewerScreen(parent);
}

}  // namespace md
