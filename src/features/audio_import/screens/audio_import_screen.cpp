/*
 * Shows the import flow's state as one view at a time and turns the user's taps into flow
 * operations. Each change of the flow reaches _onFlowChanged, which updates the choices and the
 * log and then lets _showState refresh or replace the view according to its key. The views call
 * back through lambdas that start the flow's tasks without waiting, and the results return as
 * further changes of state. Trim ranges and stem selection live in choices_, which the choice
 * views share by reference. Work that is queued or awaited holds a QPointer, because the screen
 * may be gone when it resumes.
 */
#include "features/audio_import/screens/audio_import_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "features/audio_import/providers/audio_import_notifier.h"
#include "features/audio_import/screens/choice_views.h"
#include "features/audio_import/screens/progress_views.h"
#include "features/audio_import/widgets/import_style.h"
#include "features/audio_import/widgets/view_switcher.h"
#include "features/omr/providers/omr_notifier.h"
#include "network/server_warm_up.h"
#include "routing/app_router.h"
#include "shared/widgets/dark_background.h"
#include "shared/widgets/snack_bar.h"

namespace md {

namespace st = importstyle;

namespace {

// The last line uses the progress content without a check, so a new state needs either a test here
// or content from progressContentFor. Progress states with the same title share a key and
// therefore one view.
QString keyFor(const AudioImportState& state) {
    if (holds<AudioImportIdle>(state)) return QStringLiteral("idle");
    if (holds<AudioImportPickingTrack>(state)) return QStringLiteral("trackPicker");
    if (holds<AudioImportPicked>(state)) return QStringLiteral("picked");
    if (holds<AudioImportSplit>(state)) return QStringLiteral("split");
    if (holds<AudioImportError>(state)) return QStringLiteral("error");
    return progressContentFor(state)->title;
}

class TopBar : public QWidget {
public:
    TopBar(std::function<void()> onBack, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 16, 8);
        row->setSpacing(4);
        auto* back = new QPushButton(this);
        back->setObjectName(QStringLiteral("backArrow"));
        back->setIcon(importIcon(ImportIcon::back, Qt::white, 22));
        back->setIconSize(QSize(22, 22));
        back->setFixedSize(44, 44);
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:0}"));
        connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
        row->addWidget(back);
        auto* title = st::label(QStringLiteral("Import Audio"), st::display(20), Qt::white, this);
        title->setObjectName(QStringLiteral("screenTitle"));
        row->addWidget(title, 1);
        // Fits the 44 px button and the row's margins of 8 above and below: 8 + 44 + 8 = 60.
        setFixedHeight(60);
    }
};

}  // namespace

// Dependencies the caller left empty are filled with the app's own. flow_ and scores_ are bound
// from deps_, not from the moved-from parameter, so deps_ must stay declared before them in the
// class.
AudioImportScreen::AudioImportScreen(QVariant routeArguments, AudioImportScreenDeps deps,
                                     QWidget* parent)
    : QWidget(parent)
    , arguments_(std::move(routeArguments))
    , deps_(std::move(deps))
    , flow_(deps_.flow ? *deps_.flow : AudioImportNotifier::instance())
    , scores_(deps_.scores ? *deps_.scores : OmrNotifier::instance()) {
    setObjectName(QStringLiteral("AudioImportScreen"));
    if (!deps_.warmUp)
        deps_.warmUp = [] {
            fireAndForget(warmUpServer(QStringLiteral("AudioImport")), "AudioImport");
        };
    if (!deps_.argumentsFromQuery)
        deps_.argumentsFromQuery = [](const QWidget* w) {
            return AppRouter::instance().settingsOf(w).argumentsFromQuery;
        };
    if (!deps_.replaceRoute)
        deps_.replaceRoute = [](QString route) {
            AppRouter::instance().pushReplacementNamed(std::move(route));
        };
    if (!deps_.back) deps_.back = [](const QWidget* w) { appBack(w); };
    if (!deps_.thumbnails) deps_.thumbnails = defaultThumbnailLoader();
    if (!deps_.record)
        deps_.record = [](QWidget* over) { return AudioRecorderSheet::open(over, kMaxRecording); };

    // A file handed over just before the screen opened is kept; whatever an
    // earlier visit left behind makes way for the start view.
    if (!flow_.takeHandOver() && !holds<AudioImportIdle>(flow_.state())) flow_.reset();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TopBar([this] { deps_.back(this); }, this));
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    switcher_ = new ViewSwitcher(this);
    switcher_->setMaximumWidth(800);
    centre->addWidget(switcher_, 1);
    column->addLayout(centre, 1);
    // The choice of view follows the state from the start; the listeners
    // attach after the first frame.
    log_.onState(flow_.state());
    _showState(flow_.state());
    // Connected last, because a change such as the reset above would otherwise reach _showState
    // while switcher_ is still null.
    connect(&flow_, &NotifierBase::changed, this, [this] { _onFlowChanged(); });
}

AudioImportScreen::~AudioImportScreen() = default;

QWidget* AudioImportScreen::currentView() const {
    return switcher_->current();
}

void AudioImportScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A widget gets a show event each time it is shown again. The flag keeps the warm-up and the
    // link import to the first one.
    if (started_) return;
    started_ = true;
    QPointer<AudioImportScreen> self(this);
    // A zero delay runs the call once control is back in the event loop, after this show event has
    // been handled.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_afterFirstFrame();
    });
}

void AudioImportScreen::_afterFirstFrame() {
    deps_.warmUp();
    const RouteLink link = routeLinkFrom(arguments_, deps_.argumentsFromQuery(this));
    if (!link.url.isEmpty()) {
        // Kept even if the start view is not on screen, since the next StartView is built with
        // this text. The cast below relies on the "idle" key belonging to a StartView, as
        // _buildView arranges.
        linkText_ = link.url;
        if (key_ == QLatin1String("idle") && currentView())
            static_cast<StartView*>(currentView())->linkField()->setText(link.url);
    }
    // A link alone only fills the field. The import starts by itself only when the route asks for
    // it, after linkImportDelay, 100 ms unless set otherwise.
    if (!link.startImport) return;
    QPointer<AudioImportScreen> self(this);
    const QString url = link.url;
    QTimer::singleShot(int(deps_.linkImportDelay.count()), this, [self, url] {
        if (self) fireAndForget(self->flow_.importFromUrl(url), "AudioImport");
    });
}

void AudioImportScreen::_onFlowChanged() {
    const AudioImportState state = flow_.state();
    // 1. Trim ranges end with the views that set them.
    choices_.onFlowState(state);
    // 2. The log.
    log_.onState(state);
    _showState(state);
    // 3. A finished import opens its score after the "Opening Score" frame.
    if (const auto* done = std::get_if<AudioImportDone>(&state)) {
        // The done state may be announced again before the timer fires; the flag keeps a second
        // opening from being queued.
        if (opening_) return;
        opening_ = true;
        QPointer<AudioImportScreen> self(this);
        // A copy for the timer, since the local state is gone when it fires. It also lets
        // _openScoreViewer reset the flow while still reading the result.
        const AudioImportDone finished = *done;
        QTimer::singleShot(0, this, [self, finished] {
            if (!self) return;
            // Cleared before the check on the next line, so an import that finishes while another
            // route is shown does not block the opening of a later one.
            self->opening_ = false;
            if (AppRouter::instance().isShown(self)) self->_openScoreViewer(finished);
        });
    }
}

// Takes one of three ways. With the same key, a progress state updates the present view, so going
// from 40 to 41 percent builds nothing, and an equal state is ignored. Everything else gets a new
// view: picking another file keeps the key "picked" but changes the state, so the view is rebuilt.
void AudioImportScreen::_showState(const AudioImportState& state) {
    const QString key = keyFor(state);
    const bool sameKey = key == key_ && currentView();
    if (sameKey) {
        if (auto content = progressContentFor(state)) {
            static_cast<ImportProgressView*>(currentView())->present(*content, log_.lines());
            shown_ = state;
            return;
        }
        if (shown_ && *shown_ == state) return;
    }
    key_ = key;
    shown_ = state;
    QWidget* view = _buildView(state);
    view->setProperty("viewKey", key);
    // The second argument is true only when the key changed, which sets a move to another kind of
    // view apart from a rebuild of the same one.
    switcher_->switchTo(view, !sameKey);
}

// Progress states are taken first, then the error, track, picked and split states. What matches
// none of them gets the start view, so that last return also serves the idle state.
QWidget* AudioImportScreen::_buildView(const AudioImportState& state) {
    if (auto content = progressContentFor(state)) {
        auto* view = new ImportProgressView([this] { flow_.reset(); });
        view->present(*content, log_.lines());
        return view;
    }
    if (const auto* error = std::get_if<AudioImportError>(&state))
        return new ImportErrorView(*error, [this] { flow_.retry(); });
    if (const auto* picking = std::get_if<AudioImportPickingTrack>(&state))
        return new TrackPickerView(
            *picking,
            [this](YouTubeCandidate c) {
                fireAndForget(flow_.selectCandidate(std::move(c)), "AudioImport");
            },
            [this] { flow_.reset(); }, deps_.thumbnails);
    ChoiceViewActions actions;
    actions.splitStems = [this](StemModel model, CropRange range) {
        fireAndForget(flow_.splitStems(model, range.start, range.end), "AudioImport");
    };
    actions.transcribeFullAudio = [this](CropRange range) {
        fireAndForget(flow_.transcribeFullAudio(range.start, range.end), "AudioImport");
    };
    actions.transcribeStems = [this](QList<StemType> stems, CropRange range) {
        fireAndForget(flow_.transcribeStems(std::move(stems), range.start, range.end),
                      "AudioImport");
    };
    if (const auto* picked = std::get_if<AudioImportPicked>(&state))
        return new PickedView(*picked, choices_, actions, deps_.cropper);
    if (const auto* split = std::get_if<AudioImportSplit>(&state))
        return new SplitView(*split, choices_, actions, deps_.cropper);
    StartViewActions start;
    start.chooseFile = [this] { fireAndForget(flow_.pickAudio(), "AudioImport"); };
    start.startRecording = [this] { _startRecording(); };
    start.fetchLink = [this](QString link) {
        fireAndForget(flow_.importFromUrl(std::move(link)), "AudioImport");
    };
    // Keeps what the user typed outside the view, so a StartView built later opens with the same
    // text.
    start.linkEdited = [this](QString text) { linkText_ = std::move(text); };
    return new StartView(linkText_, start);
}

void AudioImportScreen::_startRecording() {
    fireAndForget(_record(QPointer<AudioImportScreen>(this)), "AudioImport");
}

// Static with a QPointer because the sheet can outlast the screen: a member coroutine would resume
// with a dangling this, whereas self turns null and is tested after the co_await.
Task<> AudioImportScreen::_record(QPointer<AudioImportScreen> self) {
    auto recording = self->deps_.record(self);
    const std::optional<QByteArray> bytes = co_await std::move(recording);
    // A sheet that closes after the screen was left changes nothing.
    if (!self || !AppRouter::instance().isShown(self)) co_return;
    if (bytes && !bytes->isEmpty()) self->flow_.pickRecorded(*bytes);
}

// Hands the score over before the route changes, so the score page finds it already set. Without a
// key or MusicXML it returns before changing anything.
void AudioImportScreen::_openScoreViewer(const AudioImportDone& done) {
    if (!done.scanId || !done.result.musicXml) return;
    OmrResult result;
    result.musicXml = *done.result.musicXml;
    result.provider = OmrProvider::audiveris;
    result.processingMs = done.result.processingMs;
    result.id = *done.scanId;
    scores_.setResult(result);
    flow_.reset();
    choices_.selectedStems.clear();
    // Fetched before the route is replaced, because this screen may no longer belong to the window
    // afterwards, and the message below needs the window.
    QWidget* window = this->window();
    // The key is percent-encoded so that it stays a single query value: "a&b" becomes "a%26b". The
    // characters !*'() are left as they are.
    deps_.replaceRoute(QStringLiteral("/score?id=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(*done.scanId, "!*'()")));
    if (!done.recordingSaved && window)
        SnackBar::show(window,
                       QStringLiteral("Your score was saved, but its recording could not be "
                                      "stored."),
                       SnackKind::failure);
}

void AudioImportScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDarkRadialBackground(p, rect());
}

}  // namespace md
