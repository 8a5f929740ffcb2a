#include "features/score_viewer/widgets/hands_overlay.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

#include "core/assets.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/after_first_frame.h"

namespace md {
namespace {
QByteArray readHandModel() {
    QFile file(assetPath(kHandModelAsset));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read ") + kHandModelAsset + QStringLiteral(": ") +
                       file.errorString());
    return file.readAll();
}
}  // namespace

HandsOverlay::HandsOverlay(PlaybackNotifier& playback, const HandsOverlayParams& params,
                           QWidget* parent, const ScoreViewerNotifier* scorePage)
    : HandsLayer(parent), scorePage_(scorePage) {
    setObjectName(QStringLiteral("hands-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("hands-overlay-webview-key"));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAttribute(Qt::WA_TranslucentBackground);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setStyleSheet(QStringLiteral("background: transparent;"));
    // A shown view starts a renderer for its page at once, loaded or not: it
    // stays hidden (and draws nothing) until its page has loaded.
    view_->hide();
    controller_ = new HandsOverlayController(playback, readHandModel, params, this);
    if (scorePage_) {
        connect(scorePage_, &NotifierBase::changed, this, [this] { openPageWhenDue(); });
        QTimer::singleShot(kScoreWaitMs, this, [this] {
            waitedLongEnough_ = true;
            openPageWhenDue();
        });
    }
    wanted_ = params.visible;
    // Making a page starts the web engine, which the score page holds back
    // until the window's first frame: so does this one.
    if (PrestartedScorePage::isHeldForFirstFrame()) {
        const QPointer<HandsOverlay> self(this);
        afterFirstFrame(window()->windowHandle(), [self] {
            if (self) self->makePage();
        });
    } else {
        makePage();
    }
}

void HandsOverlay::makePage() {
    auto* page = new AppWebPage(view_);
    page->setLogComponent(QStringLiteral("HandsOverlay"));
    page->settings()->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, true);
    view_->setPage(page);
    view_->setZoomFactor(1.0);
    page_ = std::make_shared<EngineWebViewController>(page);
    controller_->attach(page_);
    // The engine draws into an inner widget made with the page; stacked on
    // top with alpha, it lets the painted roll show through around the hands.
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        composeOverRoll();
        if (!ok) return;
        // Shown once its page has loaded: shown before, the view painted one
        // blank white frame over the roll first.
        view_->show();
        fireAndForget(askWhetherItCanDraw(), "HandsOverlay");
    });
    composeOverRoll();
    openPageWhenDue();
}

// The page (a renderer process, a 3D engine and the model) is loaded the
// first time the hands are to be seen, and not while the score page draws
// (its view is shown once it has loaded):
// on a busy machine the two renderers would share the cores and the score
// would come later. A page made anew after its renderer ended is waited for
// too: started beside it, the hands page kept it from ever getting ready.
void HandsOverlay::openPageWhenDue() {
    if (!page_ || opened_ || !wanted_ || scoreStillDrawing()) return;
    opened_ = true;
    static_cast<AppWebPage*>(view_->page())->openAppPage(kHandsPageAsset);
}

bool HandsOverlay::scoreStillDrawing() const {
    if (!scorePage_ || waitedLongEnough_) return false;
    // Held back, the score page is not attached yet but is still to draw.
    if (PrestartedScorePage::isHeldForFirstFrame()) return true;
    const ScoreViewerState& s = scorePage_->state();
    return s.isAttached() && !s.isWholeScoreDrawn;
}

// Without WebGL the page answers every call but draws nothing; the roll
// then keeps its keyboard strip rather than an empty band.
Task<> HandsOverlay::askWhetherItCanDraw() {
    QPointer<HandsOverlay> self(this);
    std::shared_ptr<EngineWebViewController> page = page_;
    auto asking = page->evaluateJavascriptForResult(QStringLiteral("window.handsHaveWebGL()"));
    const QVariant answer = co_await std::move(asking);
    if (!self || !answer.isValid() || canDraw_ == answer.toBool()) co_return;
    canDraw_ = answer.toBool();
    if (!*canDraw_)
        log::write(QStringLiteral("HandsOverlay"),
                   QStringLiteral("no WebGL for the hands; the keyboard strip stays"));
    if (drawingChanged) drawingChanged();
}

void HandsOverlay::composeOverRoll() {
    for (QWidget* inner : view_->findChildren<QWidget*>()) {
        composeAboveWindow(inner);
        inner->setAttribute(Qt::WA_TranslucentBackground);
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

HandsOverlay::~HandsOverlay() = default;

void HandsOverlay::setParams(const HandsOverlayParams& params) {
    controller_->setParams(params);
    wanted_ = params.visible;
    openPageWhenDue();
}

void HandsOverlay::reserveHeight(int tallest) {
    if (tallest == tallest_) return;
    tallest_ = tallest;
    placeView();
}

void HandsOverlay::resizeEvent(QResizeEvent*) {
    placeView();
}

// The page draws its keys and hands up from its bottom edge, so a view
// taller than the layer, its top cut off, shows the same picture. Made at
// the tallest the roll gives it, the view keeps its size as the roll
// changes height with the view mode: resized, it reallocates its buffers
// and its page draws again, in the click that changed the mode.
void HandsOverlay::placeView() {
    const int h = std::max(height(), tallest_);
    view_->setGeometry(0, height() - h, width(), h);
}

HandsLayerFactory defaultHandsLayerFactory(PlaybackNotifier& playback,
                                           const ScoreViewerNotifier* scorePage) {
    return
        [&playback, scorePage](QWidget* parent, const HandsOverlayParams& params) -> HandsLayer* {
            return new HandsOverlay(playback, params, parent, scorePage);
        };
}

}  // namespace md
