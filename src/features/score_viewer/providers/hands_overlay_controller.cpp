/*
 * Feeds the hands page from a timer that compares the current state with what was last sent and
 * calls the page for the differences. The page's ready report opens the way: it loads the model,
 * sends the visibility and runs the first reconcile. Each pass takes its events, play state and
 * position from the handed-in source or, without one, from playback. The last-sent values are a
 * picture of what the page knows, so they must be forgotten whenever the page may have fallen
 * behind.
 */
#include "features/score_viewer/providers/hands_overlay_controller.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/playback/playback_notifier.h"

namespace md {

HandsOverlayController::HandsOverlayController(PlaybackNotifier& playback,
                                               std::function<QByteArray()> readModel,
                                               HandsOverlayParams params, QObject* parent)
    : QObject(parent)
    , playback_(playback)
    , readModel_(std::move(readModel))
    , params_(std::move(params)) {
    // The timer runs from construction on, but its passes return at once until the page has
    // reported ready.
    timer_.setInterval(kReconcileMs);
    connect(&timer_, &QTimer::timeout, this, &HandsOverlayController::reconcile);
    timer_.start();
}

HandsOverlayController::~HandsOverlayController() {
    timer_.stop();
    // The handlers hold this object's address, so they are removed before its members go.
    if (unregisterHandlers_) unregisterHandlers_();
}

void HandsOverlayController::attach(WebViewControllerPtr controller) {
    // A second attach first takes the handlers off the earlier controller, so just one page at a
    // time reports here.
    if (unregisterHandlers_) unregisterHandlers_();
    controller_ = std::move(controller);
    JsHandlerTable table;
    table.emplace_back(QStringLiteral("onHandsReady"), syncJsHandler([this](const QVariantList&) {
                           onHandsReady();
                           return QVariant();
                       }));
    table.emplace_back(QStringLiteral("onLog"), syncJsHandler([](const QVariantList& args) {
                           log::writeRaw(QStringLiteral("[Hands JS] ") +
                                         (args.isEmpty() ? QString() : args.first().toString()));
                           return QVariant();
                       }));
    unregisterHandlers_ = registerJsHandlers(controller_, std::move(table));
}

void HandsOverlayController::onHandsReady() {
    // Repeated reports are ignored; the model is read and sent once.
    if (ready_) return;
    // Set before the first call below, because callJs drops everything while this is false.
    ready_ = true;
    callJs(QStringLiteral("clearReadyInterval"));
    try {
        const QByteArray model = readModel_ ? readModel_() : QByteArray();
        if (model.isEmpty()) throw AppError(QStringLiteral("the hand model is empty"));
        // Base64 carries the binary model as plain text, at the cost of a third more length: 300
        // bytes become 400 characters.
        callJs(QStringLiteral("loadHandModel"), {QString::fromLatin1(model.toBase64())});
        callJs(QStringLiteral("setVisible"), {params_.visible});
    } catch (const std::exception& e) {
        log::write(QStringLiteral("HandsOverlay"),
                   QStringLiteral("hand model unreadable: ") + errorText(e));
    }
    reconcile();
}

// A call made before the page is ready is dropped, not queued. A visibility change made that early
// is not lost, since onHandsReady sends the value held by then.
void HandsOverlayController::callJs(const QString& name, QVariantList args) {
    if (!ready_ || !controller_) return;
    fireAndForget(callWebViewFunction(controller_, name, std::move(args)), "HandsOverlay");
}

// Makes the next reconcile send everything again. Both revisions go to -1, which also has a
// source's events read anew and playback's offset taken afresh.
void HandsOverlayController::forgetSent() {
    lastEventCount_ = -1;
    lastRevision_ = -1;
    lastPlaying_.reset();
    lastTranspose_.reset();
    lastLayout_.reset();
    sentSpan_.reset();
}

void HandsOverlayController::setParams(HandsOverlayParams params) {
    const bool wasVisible = params_.visible;
    params_ = std::move(params);
    if (params_.visible != wasVisible) {
        callJs(QStringLiteral("setVisible"), {params_.visible});
        // Reconcile sends nothing while the hands are hidden, so on their return the page may be
        // behind on every value.
        if (params_.visible) forgetSent();
    }
}

void HandsOverlayController::reconcile() {
    if (!ready_ || !params_.visible) return;
    const Layout layout{params_.octaves, params_.lowMidi, params_.areaHeight,
                        params_.keyboardHeight};
    // An empty optional differs from any value, so the first pass, and the first after forgetSent,
    // sends the layout. The transposition and play state below work the same way.
    if (lastLayout_ != layout) {
        lastLayout_ = layout;
        callJs(QStringLiteral("setKeyboardLayout"),
               {layout.lowMidi, layout.octaves, layout.areaHeight, layout.keyboardHeight});
    }

    bool playing = false;
    double position = 0;
    int transpose = 0;
    const std::vector<NoteEvent>* timeline = &ownEvents_;
    if (params_.timeline) {
        const HandsTimelineSource& src = *params_.timeline;
        // A source without a revision function counts as revision 0: its events are read on the
        // first pass and then kept until forgetSent.
        const long long revision = src.revision ? src.revision() : 0;
        if (revision != lastRevision_) {
            lastRevision_ = revision;
            ownEvents_ = src.events ? src.events() : std::vector<NoteEvent>{};
            if (!isSortedByOnset(ownEvents_)) sortByOnset(ownEvents_);
            // The span describes the replaced events; clearing it forces a new window below even
            // if the position has not moved.
            sentSpan_.reset();
        }
        playing = src.isPlaying && src.isPlaying();
        position = src.positionSeconds ? src.positionSeconds() : 0;
    } else {
        // Playback replaces its events on a tempo or transposition change
        // without changing their number, so its revision decides.
        const long long revision = playback_.eventsRevision();
        // Despite its name, lastEventCount_ holds playback's revision here.
        if (revision != lastEventCount_) {
            lastEventCount_ = revision;
            // If the events were taken at offset 2 and the offset then moves to 5, the page is
            // told to transpose by 3. Once playback replaces the events, this becomes 5 and the
            // page gets 0.
            loadedOffset_ = playback_.state().semitoneOffset;
            sentSpan_.reset();
        }
        // Read in place: both readers put playback's events in onset order,
        // and a tempo change keeps it; a pass to check would cost a large
        // score tens of milliseconds of the window's time.
        timeline = &playback_.noteEvents();
        playing = playback_.state().isPlaying;
        position = playback_.currentPositionSeconds();
        // Only what the sent events do not carry yet.
        transpose = playback_.state().semitoneOffset - loadedOffset_;
    }
    // Both ends belong to the span: with 10 to 40 sent, position 40 sends nothing, while 40.1 or a
    // seek back to 9 sends a new window.
    if (!sentSpan_ || position < sentSpan_->first || position > sentSpan_->second) {
        HandsWindow window = handsTimelineWindow(*timeline, position);
        sentSpan_.emplace(window.from, window.to);
        // One argument: the list itself (braces around a list would copy it).
        callJs(QStringLiteral("loadTimeline"), QVariantList{QVariant(std::move(window.entries))});
    }
    if (lastTranspose_ != transpose) {
        lastTranspose_ = transpose;
        callJs(QStringLiteral("setTranspose"), {transpose});
    }
    if (lastPlaying_ != playing) {
        lastPlaying_ = playing;
        callJs(QStringLiteral("setPlay"), {playing});
    }
    // Sent on every pass, paused or not, and after the timeline, transposition and play state it
    // relates to.
    callJs(QStringLiteral("syncPosition"), {position});
}

}  // namespace md
