// The hands page in a transparent web view over the roll, kept supplied by
// a HandsOverlayController. The page is one of the app's own (no file or
// network access); the hand model reaches it as base64 through the bridge.
#pragma once
#include <memory>

#include "core/async.h"
#include "features/score_viewer/widgets/hands_layer.h"

class QWebEngineView;

namespace md {

class EngineWebViewController;
class PlaybackNotifier;

class HandsOverlay : public HandsLayer {
public:
    HandsOverlay(PlaybackNotifier& playback, const HandsOverlayParams& params,
                 QWidget* parent = nullptr);
    ~HandsOverlay() override;
    void setParams(const HandsOverlayParams& params) override;
    bool drawsHands() const override { return canDraw_; }

    QWebEngineView* webView() const { return view_; }
    HandsOverlayController* controller() const { return controller_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void composeOverRoll();
    Task<> askWhetherItCanDraw();
    void openPageOnceShown(const HandsOverlayParams& params);

    QWebEngineView* view_ = nullptr;
    std::shared_ptr<EngineWebViewController> page_;
    HandsOverlayController* controller_ = nullptr;
    bool opened_ = false;
    bool canDraw_ = true;
};

// The factory the roll uses outside tests.
HandsLayerFactory defaultHandsLayerFactory(PlaybackNotifier& playback);

}  // namespace md
