/*
 * Holds the score page's view state and keeps the web page in step with it. Setters change the
 * state first and then, if the page can be called, send the new value to it; what was set earlier
 * is sent again when the page reports ready. A load goes from loadScore to the page and comes back
 * through onScoreLoaded and onWholeScoreDrawn, while a page that dies leaves its text behind to
 * block a repeat until a retry. Counters for attachments and loads let deferred work notice that
 * it has been overtaken.
 */
#include "features/score_viewer/providers/score_viewer_notifier.h"

#include <QMetaObject>
#include <utility>

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/score_viewer/bridge/js_bridge.h"
#include "hive/hive_service.h"
#include "shared/utils/engraved_measures.h"
#include "shared/utils/engraving_text.h"

namespace md {
namespace {
const QString kZoomKey = QStringLiteral("score_zoom_multiplier");
const QString kComponent = QStringLiteral("ScoreViewer");

// What the page's loadScore is given: the text it engraves and, when that
// was cut short, how many measures the score has, for its note under the sheet.
QVariantList loadScoreArguments(const QString& musicXml) {
    // Long scores run this on a worker thread, so it must depend on the text alone and touch no
    // notifier state.
    EngravedMeasures engraved = engravedMeasuresOf(musicXml);
    QVariantList args{scoreTextForEngraving(engraved.text)};
    if (engraved.isCut()) args.append(engraved.measuresInScore);
    return args;
}
}  // namespace

ZoomPreference ZoomPreference::fromHive() {
    ZoomPreference p;
    p.read = [] {
        HiveService& hive = HiveService::instance();
        // A closed store gives an invalid QVariant, which initialZoom turns into the default zoom.
        return hive.isOpen() ? hive.getPrefValue(kZoomKey) : QVariant();
    };
    p.write = [](double value) { return HiveService::instance().setPref(kZoomKey, value); };
    return p;
}

double ScoreViewerNotifier::initialZoom(const ZoomPreference& preference) {
    try {
        const QVariant v = preference.read ? preference.read() : QVariant();
        // Only a stored floating-point number counts: an integer or a string falls through to the
        // default, as does a read that throws.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return v.toDouble();
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("zoom preference unreadable: ") + errorText(e));
    }
    return kDefaultZoomMultiplier;
}

ScoreViewerNotifier::ScoreViewerNotifier(ZoomPreference preference, QObject* parent)
    : Notifier<ScoreViewerState>(ScoreViewerState{}, parent), preference_(std::move(preference)) {
    // The base class starts with a plain state, so the stored zoom is put in here. It is read
    // through preference_ because the parameter has already been moved from.
    ScoreViewerState initial;
    initial.zoomMultiplier = initialZoom(preference_);
    setState(initial);
}

ScoreViewerNotifier& ScoreViewerNotifier::instance() {
    static auto* notifier = new ScoreViewerNotifier();  // never disposed
    return *notifier;
}

// Starts the call without waiting for it and does not check that the page is ready; callers test
// that first.
void ScoreViewerNotifier::callPageNow(const QString& function, QVariantList args) {
    fireAndForget(callWebViewFunction(state().controller, function, std::move(args)),
                  "ScoreViewer");
}

Task<> ScoreViewerNotifier::callPage(QString function, QVariantList args) {
    auto call = callWebViewFunction(state().controller, std::move(function), std::move(args));
    co_await std::move(call);
}

void ScoreViewerNotifier::attach(WebViewControllerPtr controller) {
    ++attachments_;
    const ScoreViewerState& old = state();
    // Building from a fresh state drops the earlier page's readiness, load flags and lit keys;
    // only the layout, mode and zoom choices are carried over. The old state is read by reference,
    // so setState has to come last.
    ScoreViewerState next;
    next.controller = std::move(controller);
    next.isPianoVisible = old.isPianoVisible;
    next.isLandscape = old.isLandscape;
    next.isPlayerMinimized = old.isPlayerMinimized;
    next.viewMode = old.viewMode;
    next.zoomMultiplier = old.zoomMultiplier;
    // With no page before it, a title is one its own cover set meanwhile
    // (a kept picture shown before the page was made), already on screen.
    if (!old.controller) next.scoreTitle = old.scoreTitle;
    setState(std::move(next));
}

void ScoreViewerNotifier::detach() {
    // Deferred by one turn of the event loop: readers right after detach
    // still see the old state. A screen that replaces the leaving one
    // attaches its page before that turn; its attachment must survive.
    const quint64 detachedFrom = attachments_;
    QMetaObject::invokeMethod(
        this,
        [this, detachedFrom] {
            // For example, detach notes attachment 1 and a new screen attaches as 2 before this
            // runs: 2 differs from 1, so the new page's state is left alone.
            if (attachments_ != detachedFrom) return;
            sentXml_.clear();
            failedXml_.reset();
            // Only the zoom survives a detach; the controller goes with the old state.
            ScoreViewerState defaults;
            defaults.zoomMultiplier = state().zoomMultiplier;
            setState(std::move(defaults));
        },
        Qt::QueuedConnection);
}

void ScoreViewerNotifier::onReady() {
    // A page that has just become ready holds no score, so the loaded flag falls too. Readiness is
    // set before the updates below because they send nothing to a page that cannot be called.
    setState(state().copyWith({.isReady = true, .isScoreLoaded = false}));
    _updateWebViewPiano();
    _updateWebViewActive();
    _updateWebViewZoomMultiplier();
    fireAndForget(setLandscapeMode(state().isLandscape), "ScoreViewer");
}

void ScoreViewerNotifier::onScoreLoaded() {
    // The page also reports redraws that no load started: those have no time to tell.
    if (_loadStopwatch)
        log::write(kComponent,
                   QStringLiteral("Score sheet loaded in: %1ms").arg(_loadStopwatch->elapsed()));
    else
        log::write(kComponent, QStringLiteral("Score sheet loaded (no load was being timed)"));
    // Cleared so that a later redraw is not logged with this load's time.
    _loadStopwatch.reset();
    QMetaObject::invokeMethod(
        this, [this] { setState(state().copyWith({.isScoreLoaded = true})); },
        Qt::QueuedConnection);
}

void ScoreViewerNotifier::onWholeScoreDrawn() {
    setState(state().copyWith({.isWholeScoreDrawn = true}));
}

Task<> ScoreViewerNotifier::loadScore(QString musicXml) {
    // Only the same text is held back; a different score clears the failure and loads normally.
    if (state().hasPageFailed && failedXml_ == musicXml) {
        log::write(kComponent, QStringLiteral("the score that ended the page waits for a retry"));
        co_return;
    }
    failedXml_.reset();
    setState(state().copyWith(
        {.isScoreLoaded = false, .isWholeScoreDrawn = false, .hasPageFailed = false}));
    if (!state().isAttached()) co_return;
    // Remembered before the page is called, so that onPageTerminated can name this text if the
    // page dies while working on it.
    sentXml_ = musicXml;
    // Short loads take a number too, so they also overtake a long one still being prepared.
    const long long load = ++loads_;
    _loadStopwatch.emplace();
    _loadStopwatch->start();
    if (musicXml.size() <= kScoreTextMadeReadyOnWorker) {
        auto call = callPage(QStringLiteral("loadScore"), loadScoreArguments(musicXml));
        co_await std::move(call);
        co_return;
    }
    // Reading, rewriting and quoting a long score's text held the window's
    // thread 0.3 s for 8 MB: it is done on a worker, the page called after.
    const WebViewControllerPtr controller = state().controller;
    auto preparing = inBackground([xml = musicXml] {
        return buildJsCall(QStringLiteral("loadScore"), loadScoreArguments(xml));
    });
    QString source = co_await std::move(preparing);
    // If load 3 is still on the worker when load 4 starts, 3 no longer equals loads_ and its
    // result is dropped. A changed controller means the text was prepared for a page that has
    // since been replaced.
    if (load != loads_ || state().controller != controller || !controller) co_return;
    auto evaluation = evaluateJsCall(controller, QStringLiteral("loadScore"), std::move(source));
    co_await std::move(evaluation);
}

void ScoreViewerNotifier::onPageTerminated() {
    _loadStopwatch.reset();
    failedXml_ = sentXml_;
    setState(state().copyWith({.isReady = false,
                               .isScoreLoaded = false,
                               .isWholeScoreDrawn = false,
                               .hasPageFailed = true}));
}

void ScoreViewerNotifier::retryAfterPageFailure() {
    // The text is taken out whether or not the page can be called. If it cannot, the retry merely
    // lifts the block, and a later loadScore has to bring the score.
    const std::optional<QString> failed = std::exchange(failedXml_, std::nullopt);
    setState(state().copyWith({.hasPageFailed = false}));
    if (failed && canCallPage()) fireAndForget(loadScore(*failed), "ScoreViewer");
}

void ScoreViewerNotifier::setTitle(const QString& title) {
    const QString shown = title.isEmpty() ? kUntitledScore : title;
    if (shown != state().scoreTitle) log::write(kComponent, QStringLiteral("title: ") + shown);
    setState(state().copyWith({.scoreTitle = shown}));
}

Task<> ScoreViewerNotifier::setCursor(int measure, int step) {
    if (!canCallPage()) co_return;
    auto call = callPage(QStringLiteral("setCursor"), QVariantList{measure, step});
    co_await std::move(call);
}

Task<> ScoreViewerNotifier::highlightKey(int midi, bool on) {
    if (state().viewMode != ViewMode::score || !state().isPianoVisible) co_return;
    // A set counts a key once: two starts of 60 followed by one end leave it unlit. The state is
    // updated even when the page cannot be called.
    std::set<int> keys = state().activeKeys;
    if (on)
        keys.insert(midi);
    else
        keys.erase(midi);
    setState(state().copyWith({.activeKeys = std::move(keys)}));
    if (!canCallPage()) co_return;
    auto call = callPage(QStringLiteral("highlightKey"), QVariantList{midi, on});
    co_await std::move(call);
}

void ScoreViewerNotifier::resetViewSilent() {
    if (state().isAttached()) callPageNow(QStringLiteral("reset"));
}

Task<> ScoreViewerNotifier::setTranspose(int semitones) {
    if (!canCallPage()) co_return;
    auto call = callPage(QStringLiteral("setTranspose"), QVariantList{semitones});
    co_await std::move(call);
}

void ScoreViewerNotifier::setViewMode(ViewMode mode) {
    setState(state().copyWith({.viewMode = mode}));
    // Runs after the mode is stored, since it and the updates below read the mode from the state.
    putOutUnreachableKeys();
    _updateWebViewPiano();
    _updateWebViewActive();
    // Sent again although the orientation is unchanged, because the call also tells the page
    // whether the mode is combined.
    fireAndForget(setLandscapeMode(state().isLandscape), "ScoreViewer");
}

Task<> ScoreViewerNotifier::setLandscapeMode(bool landscape) {
    setState(state().copyWith({.isLandscape = landscape}));
    if (!canCallPage()) co_return;
    const bool combined = state().viewMode == ViewMode::combined;
    auto call = callPage(QStringLiteral("setLandscapeMode"), QVariantList{landscape, combined});
    co_await std::move(call);
}

void ScoreViewerNotifier::setPianoVisible(bool visible) {
    setState(state().copyWith({.isPianoVisible = visible}));
    putOutUnreachableKeys();
    _updateWebViewPiano();
}

// highlightKey reaches only a shown keyboard, so the ends of the notes lit
// before it was hidden would never arrive: they are put out now.
void ScoreViewerNotifier::putOutUnreachableKeys() {
    if ((state().viewMode == ViewMode::score && state().isPianoVisible) ||
        state().activeKeys.empty())
        return;
    // A copy, because the next line replaces the set in the state while the loop still needs the
    // keys.
    const std::set<int> lit = state().activeKeys;
    setState(state().copyWith({.activeKeys = std::set<int>{}}));
    if (!canCallPage()) return;
    for (int midi : lit) callPageNow(QStringLiteral("highlightKey"), {midi, false});
}

void ScoreViewerNotifier::setPlayerMinimized(bool minimized) {
    setState(state().copyWith({.isPlayerMinimized = minimized}));
}

Task<> ScoreViewerNotifier::setZoomMultiplier(double value) {
    setState(state().copyWith({.zoomMultiplier = value}));
    try {
        if (preference_.write) {
            auto write = preference_.write(value);
            co_await std::move(write);
        }
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("zoom not stored: ") + errorText(e));
    }
    // Reached even when storing failed. The zoom is read from the state at this point, so if 0.9
    // is set while 0.8 is still being written, both calls send 0.9.
    _updateWebViewZoomMultiplier();
}

void ScoreViewerNotifier::_updateWebViewActive() {
    if (canCallPage())
        callPageNow(QStringLiteral("setViewActive"), {state().viewMode != ViewMode::roll});
}

void ScoreViewerNotifier::_updateWebViewPiano() {
    if (!canCallPage()) return;
    // The page draws its keyboard in score mode only; in the other modes it is told false even
    // while isPianoVisible stays true, so the choice returns with score mode.
    const bool shown = state().viewMode == ViewMode::score && state().isPianoVisible;
    callPageNow(QStringLiteral("setPianoVisible"), {shown});
}

void ScoreViewerNotifier::_updateWebViewZoomMultiplier() {
    if (canCallPage()) callPageNow(QStringLiteral("setZoomMultiplier"), {state().zoomMultiplier});
}

}  // namespace md
