// The one door to the score page (scoreViewerProvider): screens, playback and
// practice change the view through these operations, which turn into page
// calls only when a page is attached (and, for most, ready). Lives for the
// whole process; detach resets everything but the zoom.
#pragma once
#include <QElapsedTimer>
#include <functional>
#include <optional>

#include "core/async.h"
#include "core/notifier.h"
#include "features/score_viewer/providers/score_viewer_state.h"

namespace md {

// Score texts longer than this (in characters) are made ready for the page
// on a worker; shorter ones on the spot, in order with the calls after them.
inline constexpr qsizetype kScoreTextMadeReadyOnWorker = 1 << 20;

// The stored zoom preference "score_zoom_multiplier".
struct ZoomPreference {
    // The stored value, or an invalid QVariant (absent, store closed).
    std::function<QVariant()> read;
    std::function<Task<>(double value)> write;
    static ZoomPreference fromHive();
};

class ScoreViewerNotifier : public Notifier<ScoreViewerState> {
public:
    explicit ScoreViewerNotifier(ZoomPreference preference = ZoomPreference::fromHive(),
                                 QObject* parent = nullptr);
    static ScoreViewerNotifier& instance();

    // A fresh page state for this page; the view choices stay, and so does a
    // title set while no page was attached.
    void attach(WebViewControllerPtr controller);
    void detach();
    void onReady();
    void onScoreLoaded();
    void onWholeScoreDrawn();
    // The page is handed the text without its document type declaration.
    Task<> loadScore(QString musicXml);
    // The page's renderer ended; the page has been made anew and attached.
    // The score it was drawing is not handed to the new page again until a
    // retry: it may be what ended the renderer. Another score loads at once.
    void onPageTerminated();
    // The user asked for the score again after a page failure: a ready page
    // gets it now, a page still starting gets it from the screen when ready.
    void retryAfterPageFailure();
    void setTitle(const QString& title);
    Task<> setCursor(int measure, int step);
    Task<> highlightKey(int midi, bool on);
    void resetViewSilent();
    Task<> setTranspose(int semitones);
    void setViewMode(ViewMode mode);
    Task<> setLandscapeMode(bool landscape);
    void setPianoVisible(bool visible);
    void setPlayerMinimized(bool minimized);
    Task<> setZoomMultiplier(double value);

private:
    static double initialZoom(const ZoomPreference& preference);
    bool canCallPage() const { return state().isAttached() && state().isReady; }
    // Issued without waiting for the page.
    void callPageNow(const QString& function, QVariantList args = {});
    Task<> callPage(QString function, QVariantList args);
    void _updateWebViewActive();
    void _updateWebViewPiano();
    void putOutUnreachableKeys();
    void _updateWebViewZoomMultiplier();

    ZoomPreference preference_;
    std::optional<QElapsedTimer> _loadStopwatch;
    // Counts attach calls, so a pending detach can tell that it is stale.
    quint64 attachments_ = 0;
    // The text last handed to a page, and the one an ended page was drawing.
    QString sentXml_;
    // Counts the loads, so a long score's text made ready late is dropped
    // when a newer load came meanwhile.
    long long loads_ = 0;
    std::optional<QString> failedXml_;
};

}  // namespace md
