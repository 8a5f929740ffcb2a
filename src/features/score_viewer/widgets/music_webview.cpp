#include "features/score_viewer/widgets/music_webview.h"

#include <QStackedLayout>
#include <QWebEngineView>

#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_page_handlers.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/score_loading_shimmer.h"

namespace md {

MusicWebview::MusicWebview(QWidget* parent)
    : MusicWebview(ScoreViewerNotifier::instance(), OmrNotifier::instance(),
                   ScorePageServices::defaults(), parent) {}

MusicWebview::MusicWebview(ScoreViewerNotifier& viewer, OmrNotifier& scores,
                           ScorePageServices services, QWidget* parent)
    : QWidget(parent), viewer_(viewer) {
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);

    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("music-webview-key"));
    // The browser's own menu (Back, Reload, View page source) has no place here.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* page = new AppWebPage(view_);
    view_->setPage(page);
    placeholder_ = new ScoreLoadingShimmer(this);
    stack->addWidget(placeholder_);
    stack->addWidget(view_);
    stack->setCurrentWidget(placeholder_);

    controller_ = std::make_shared<EngineWebViewController>(page);
    viewer_.attach(controller_);

    handlers_ = std::make_shared<ScorePageHandlerContext>();
    handlers_->viewer = &viewer_;
    const QPointer<MusicWebview> self(this);
    handlers_->services = std::move(services);
    handlers_->controller = controller_;
    // A page being torn down (its screen replaced by a new one) still sends
    // its last calls; only the attached page speaks to the view state.
    handlers_->mounted = [self, &viewer, page = controller_.get()] {
        return !self.isNull() && viewer.state().controller.get() == page;
    };
    handlers_->currentScoreId = [&scores]() -> std::optional<QString> {
        const OmrState& s = scores.state();
        return s.hasResult() ? s.result->id : std::nullopt;
    };
    handlers_->openAddPage = [self, open = handlers_->services.openAddPageSheet] {
        if (self && open) open(self);
    };
    _unregisterHandlers = registerJsHandlers(controller_, _buildJsHandlers(handlers_));

    connect(&viewer_, &NotifierBase::changed, this, &MusicWebview::syncPlaceholder);
    syncPlaceholder();
    page->openAppPage(kScorePageAsset);
}

MusicWebview::~MusicWebview() {
    if (_unregisterHandlers) _unregisterHandlers();
}

bool MusicWebview::isPlaceholderShown() const {
    return placeholder_->isVisibleTo(this);
}

void MusicWebview::syncPlaceholder() {
    const bool loaded = viewer_.state().isScoreLoaded;
    placeholder_->setVisible(!loaded);
    if (!loaded) placeholder_->raise();
}

}  // namespace md
