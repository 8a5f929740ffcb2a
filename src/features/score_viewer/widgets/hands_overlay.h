// The hands page in a transparent web view over the roll, kept supplied by
// a HandsOverlayController. The page is one of the app's own (no file or
// network access); the hand model reaches it as base64 through the bridge.
#pragma once
#include <memory>
#include <optional>

#include "core/async.h"
#include "features/score_viewer/widgets/hands_layer.h"

class QWebEngineView;

namespace md {

class EngineWebViewController;
class PlaybackNotifier;
class ScoreViewerNotifier;

class HandsOverlay : public HandsLayer {
public:
    // With `scorePage`, the hands page waits while that page draws its score.
    HandsOverlay(PlaybackNotifier& playback, const HandsOverlayParams& params,
                 QWidget* parent = nullptr, const ScoreViewerNotifier* scorePage = nullptr);
    ~HandsOverlay() override;
    void setParams(const HandsOverlayParams& params) override;
    // Not before the page has said it can: until then the roll keeps its strip.
    bool drawsHands() const override { return canDraw_.value_or(false); }
    void reserveHeight(int tallest) override;

    QWebEngineView* webView() const { return view_; }
    // Made (which starts the engine) before it is opened (which loads it).
    bool isPageMade() const { return page_ != nullptr; }
    bool isPageOpened() const { return opened_; }
    // Longest wait for the score page before the hands page opens anyway.
    static constexpr int kScoreWaitMs = 5000;
    HandsOverlayController* controller() const { return controller_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void makePage();
    void composeOverRoll();
    void placeView();
    Task<> askWhetherItCanDraw();
    void openPageWhenDue();
    bool scoreStillDrawing() const;

    QWebEngineView* view_ = nullptr;
    std::shared_ptr<EngineWebViewController> page_;
    HandsOverlayController* controller_ = nullptr;
    const ScoreViewerNotifier* scorePage_ = nullptr;
    bool wanted_ = false;
    bool waitedLongEnough_ = false;
    bool opened_ = false;
    std::optional<bool> canDraw_;
    int tallest_ = 0;
};

// The factory the roll uses outside tests; with `scorePage`, see the constructor.
HandsLayerFactory defaultHandsLayerFactory(PlaybackNotifier& playback,
                                           const ScoreViewerNotifier* scorePage = nullptr);

}  // namespace md
