// The score page in a web view, attached to the score view state, covered
// until the score's first systems are on screen: by the kept picture of the
// same score at the same width (until the whole score is drawn), else by the
// loading placeholder. It keeps a picture of each score it draws. It does not
// detach the score view state when it goes; its owner does.
#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/data/engraved_page_cache.h"
#include "features/score_viewer/providers/score_page_services.h"
#include "features/score_viewer/widgets/renderer_restarts.h"

class QWebEngineView;

namespace md {

class EngravedPagePicture;
class OmrNotifier;
class ScoreViewerNotifier;
class ScoreLoadingShimmer;
class ScorePageErrorOverlay;
class EngineWebViewController;
struct ScorePageHandlerContext;

inline const QString kScorePageAsset = QStringLiteral("assets/web/score_viewer.html");

class MusicWebview : public QWidget {
    Q_OBJECT
public:
    explicit MusicWebview(QWidget* parent = nullptr);
    // The score view state to attach to, and the holder of the current score.
    MusicWebview(ScoreViewerNotifier& viewer, OmrNotifier& scores, ScorePageServices services,
                 QWidget* parent = nullptr);
    // A practice page ignores the page's play, measure and add-page requests
    // and hides its add-page control: the session owns time and the cursor.
    enum class PageMode { score, practice };
    MusicWebview(ScoreViewerNotifier& viewer, OmrNotifier& scores, ScorePageServices services,
                 PageMode mode, QWidget* parent = nullptr);
    PageMode pageMode() const { return mode_; }
    ~MusicWebview() override;

    QWebEngineView* webView() const { return view_; }
    bool isPlaceholderShown() const;
    bool isErrorOverlayShown() const;
    bool isKeptPictureShown() const;
    EngravedPagePicture* keptPicture() const { return picture_; }
    std::shared_ptr<EngineWebViewController> controller() const { return controller_; }
    // True once the renderer ended too often without getting ready; Retry tries again.
    bool gaveUpStarting() const { return gaveUp_; }
    QString errorTitle() const;

    // Tests: the page asset to open (empty: the score page) and the waits
    // between restarts.
    static void setPageAssetForTesting(const QString& asset);
    static void setRestartDelaysForTesting(std::vector<int> delaysMs);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // A new page with its controller, attached and with the handlers on it.
    // The page started early is taken when there is one for this view.
    void createPage();
    // The same once the window has shown its first frame (the engine is held
    // back for it); the view stays hidden meanwhile.
    void createPageAfterFirstFrame();
    // A page taken ready (or getting ready after) is reported ready once it
    // has the view's width; past the wait, at any width.
    void reportReadyOnceSized();
    static Task<> readyOnceSized(QPointer<MusicWebview> self,
                                 std::shared_ptr<EngineWebViewController> controller);
    static constexpr int kSizeWaitMs = 1000;
    static constexpr int kSizeCheckMs = 10;
    // The renderer of the page ended: the page is made anew behind the
    // error overlay, so the next score (or a retry) loads normally.
    void replaceEndedPage(int status, int exitCode);
    void restartPage();
    void retry();
    void syncPlaceholder();
    // The key of the current score as this page would show it now.
    std::optional<EngravedPageKey> currentKey() const;
    // Whether a kept picture of the current score is ready to show.
    bool hasKeptPicture();
    void showStoredTitle();
    void onWholeScoreDrawn();
    void keepSettledPicture(EngravedPageKey key, bool covered, int run, QImage previous, int looks);
    static constexpr int kSettleMs = 250;
    static constexpr int kSettleLooks = 6;
    void afterFrameShown(std::function<void()> then);
    static constexpr int kFrameWaitMs = 400;
    // Runs `then` once the view's frame shows the first systems (see
    // FirstSystemsWatch); past the wait, all the same.
    void afterSystemsShown(std::function<void()> then);
    static constexpr int kSystemsWaitMs = 8000;
    // A score page whose place was taken by another page (a practice
    // session over the score screen) takes it back once that one lets go.
    void reclaimIfFree();

    ScoreViewerNotifier& viewer_;
    OmrNotifier& scores_;
    PageMode mode_ = PageMode::score;
    bool wasReady_ = false;
    bool gaveUp_ = false;
    bool pageHeld_ = false;
    RendererRestarts restarts_;
    QWebEngineView* view_ = nullptr;
    ScoreLoadingShimmer* placeholder_ = nullptr;
    EngravedPagePicture* picture_ = nullptr;
    std::optional<EngravedPageKey> lookedUp_;
    // The record's title, read once while a load of that score is covered.
    std::optional<QString> storedTitleOf_;
    QString storedTitle_;
    // The current score's revision, worked out once per score.
    mutable QString revisionXml_;
    mutable QByteArray revision_;
    // A long score being hashed on a worker: no key until it is done.
    mutable QString hashingXml_;
    void hashOnAWorker(const QString& xml) const;
    bool wholeScoreDrawn_ = false;
    // Counts whole-score drawings: a newer one ends the wait for an older.
    int settleRun_ = 0;
    ScorePageErrorOverlay* errorOverlay_ = nullptr;
    std::shared_ptr<EngineWebViewController> controller_;
    std::shared_ptr<ScorePageHandlerContext> handlers_;
    UnregisterJsHandlers _unregisterHandlers;
};

}  // namespace md
