#include "features/score_viewer/widgets/music_webview.h"

#include <QQuickWidget>
#include <QQuickWindow>
#include <QStackedLayout>
#include <QTimer>
#include <QWebEngineView>
#include <cmath>

#include "core/async.h"
#include "core/log.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/bridge/app_web_pages.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/providers/score_page_handlers.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/engraved_page_picture.h"
#include "features/score_viewer/widgets/first_systems_watch.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "features/score_viewer/widgets/score_loading_shimmer.h"
#include "features/score_viewer/widgets/score_page_error_overlay.h"
#include "shared/widgets/after_first_frame.h"

namespace md {
namespace {
QString& pageAssetOverride() {
    static QString asset;
    return asset;
}
std::optional<std::vector<int>>& restartDelaysOverride() {
    static std::optional<std::vector<int>> delays;
    return delays;
}
QString pageAsset() {
    return pageAssetOverride().isEmpty() ? kScorePageAsset : pageAssetOverride();
}
// The same text, without reading a long one through when both share it.
bool sameText(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
}  // namespace

void MusicWebview::setPageAssetForTesting(const QString& asset) {
    pageAssetOverride() = asset;
}
void MusicWebview::setRestartDelaysForTesting(std::vector<int> delaysMs) {
    restartDelaysOverride() = std::move(delaysMs);
}

MusicWebview::MusicWebview(QWidget* parent)
    : MusicWebview(ScoreViewerNotifier::instance(), OmrNotifier::instance(),
                   ScorePageServices::defaults(), parent) {}

MusicWebview::MusicWebview(ScoreViewerNotifier& viewer, OmrNotifier& scores,
                           ScorePageServices services, QWidget* parent)
    : MusicWebview(viewer, scores, std::move(services), PageMode::score, parent) {}

MusicWebview::MusicWebview(ScoreViewerNotifier& viewer, OmrNotifier& scores,
                           ScorePageServices services, PageMode mode, QWidget* parent)
    : QWidget(parent), viewer_(viewer), scores_(scores), mode_(mode) {
    if (restartDelaysOverride()) restarts_ = RendererRestarts(*restartDelaysOverride());
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);

    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("music-webview-key"));
    // The browser's own menu (Back, Reload, View page source) has no place here.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    placeholder_ = new ScoreLoadingShimmer(this);
    picture_ = new EngravedPagePicture(this);
    picture_->hide();
    errorOverlay_ = new ScorePageErrorOverlay(this);
    stack->addWidget(placeholder_);
    stack->addWidget(picture_);
    stack->addWidget(errorOverlay_);
    stack->addWidget(view_);
    stack->setCurrentWidget(placeholder_);

    handlers_ = std::make_shared<ScorePageHandlerContext>();
    handlers_->viewer = &viewer_;
    handlers_->practiceMode = mode == PageMode::practice;
    const QPointer<MusicWebview> self(this);
    handlers_->services = std::move(services);
    // A page being torn down (its screen replaced by a new one) still sends
    // its last calls; only the attached page speaks to the view state.
    handlers_->mounted = [self, &viewer] {
        return !self.isNull() && self->controller_ &&
               viewer.state().controller.get() == self->controller_.get();
    };
    handlers_->currentScoreId = [&scores]() -> std::optional<QString> {
        const OmrState& s = scores.state();
        return s.hasResult() ? s.result->id : std::nullopt;
    };
    handlers_->openAddPage = [self, open = handlers_->services.openAddPageSheet] {
        if (self && open) open(self);
    };
    handlers_->wholeScoreDrawn = [self] {
        if (self) self->onWholeScoreDrawn();
    };
    handlers_->afterSystemsShown = [self](std::function<void()> then) {
        if (self)
            self->afterSystemsShown(std::move(then));
        else
            then();
    };

    connect(&viewer_, &NotifierBase::changed, this, &MusicWebview::syncPlaceholder);
    if (mode_ == PageMode::score)
        connect(&viewer_, &NotifierBase::changed, this, &MusicWebview::reclaimIfFree);
    // A page that got ready has a renderer that starts.
    connect(&viewer_, &NotifierBase::changed, this, [this] {
        const ScoreViewerState& s = viewer_.state();
        if (s.isReady && controller_ && s.controller.get() == controller_.get()) restarts_.ready();
    });
    connect(errorOverlay_, &ScorePageErrorOverlay::retryRequested, this, &MusicWebview::retry);
    if (mode_ == PageMode::score && PrestartedScorePage::isHeldForFirstFrame())
        createPageAfterFirstFrame();
    else
        createPage();
    syncPlaceholder();
}

void MusicWebview::createPageAfterFirstFrame() {
    // A view shown with no page makes one of its own, which starts the
    // engine before the frame: it stays hidden until its page is set.
    pageHeld_ = true;
    view_->hide();
    const QPointer<MusicWebview> self(this);
    afterFirstFrame(window()->windowHandle(), [self] {
        if (!self) return;
        self->pageHeld_ = false;
        // Started here, so that the host's own start after the first frame
        // finds it begun rather than loading a second page nobody takes.
        PrestartedScorePage::start(pageAsset());
        self->createPage();
        self->syncPlaceholder();
    });
}

void MusicWebview::createPage() {
    const QString asset = pageAsset();
    // A practice page loads with its own fragment; the early page has none.
    std::optional<PrestartedPage> early;
    if (mode_ == PageMode::score) early = PrestartedScorePage::take(asset);
    AppWebPage* page = early ? early->page : new AppWebPage(view_);
    if (early) page->setParent(view_);
    view_->setPage(page);
    controller_ = early ? early->controller : std::make_shared<EngineWebViewController>(page);
    viewer_.attach(controller_);
    handlers_->controller = controller_;
    _unregisterHandlers = registerJsHandlers(controller_, _buildJsHandlers(handlers_));
    // Queued: the page is replaced, which must not happen inside its own signal.
    connect(
        page, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            replaceEndedPage(int(status), exitCode);
        },
        Qt::QueuedConnection);
    if (!early) {
        page->openAppPage(asset,
                          mode_ == PageMode::practice ? QStringLiteral("practice") : QString());
        return;
    }
    const QPointer<MusicWebview> self(this);
    controller_->addJavaScriptHandler(QStringLiteral("onReady"),
                                      syncJsHandler([self](const QVariantList&) {
                                          if (self) self->reportReadyOnceSized();
                                          return QVariant();
                                      }));
    if (early->ready) reportReadyOnceSized();
}

void MusicWebview::reportReadyOnceSized() {
    fireAndForget(readyOnceSized(QPointer<MusicWebview>(this), controller_), "WebView");
}

Task<> MusicWebview::readyOnceSized(QPointer<MusicWebview> self,
                                    std::shared_ptr<EngineWebViewController> controller) {
    const auto current = [&] { return self && self->controller_ == controller; };
    // A page loaded without a view has no width of its own: a score handed
    // to it before it has the view's would be engraved twice.
    for (int waited = 0; waited < kSizeWaitMs; waited += kSizeCheckMs) {
        if (!current()) co_return;
        if (self->view_->isVisible() && self->view_->width() > 0) {
            auto reading =
                controller->evaluateJavascriptForResult(QStringLiteral("window.innerWidth"));
            const QVariant width = co_await std::move(reading);
            if (!current()) co_return;
            const double wanted = self->view_->width() / self->view_->zoomFactor();
            if (std::abs(width.toDouble() - wanted) <= 1) break;
        }
        auto wait = delay(kSizeCheckMs);
        co_await std::move(wait);
    }
    if (!current() || self->viewer_.state().controller.get() != controller.get()) co_return;
    self->viewer_.onReady();
}

void MusicWebview::replaceEndedPage(int status, int exitCode) {
    if (_unregisterHandlers) _unregisterHandlers();
    _unregisterHandlers = {};
    viewer_.onPageTerminated();
    const std::optional<int> wait = restarts_.afterEnd();
    if (!wait) {
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("the score page's renderer ended (status %1, exit code %2) %3 "
                                  "times without getting ready; it is not started again")
                       .arg(status)
                       .arg(exitCode)
                       .arg(restarts_.endsInARow() + 1));
        gaveUp_ = true;
        errorOverlay_->setCouldNotStart(true);
        syncPlaceholder();
        return;
    }
    log::write(QStringLiteral("WebView"),
               QStringLiteral("the score page's renderer ended (status %1, exit code %2); "
                              "the page is made anew in %3 ms")
                   .arg(status)
                   .arg(exitCode)
                   .arg(*wait));
    if (*wait <= 0) {
        restartPage();
        return;
    }
    QTimer::singleShot(*wait, this, [this] { restartPage(); });
}

void MusicWebview::restartPage() {
    QWebEnginePage* old = view_->page();
    const bool failed = viewer_.state().hasPageFailed;
    const QString title = viewer_.state().scoreTitle;  // attaching starts afresh
    createPage();
    if (failed) viewer_.onPageTerminated();
    viewer_.setTitle(title);
    if (old) old->deleteLater();
}

void MusicWebview::retry() {
    if (gaveUp_) {
        gaveUp_ = false;
        restarts_.ready();
        errorOverlay_->setCouldNotStart(false);
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("starting the score page again on request"));
        restartPage();
    }
    viewer_.retryAfterPageFailure();
}

QString MusicWebview::errorTitle() const {
    return errorOverlay_->titleText();
}

MusicWebview::~MusicWebview() {
    if (_unregisterHandlers) _unregisterHandlers();
}

bool MusicWebview::isPlaceholderShown() const {
    return placeholder_->isVisibleTo(this);
}

bool MusicWebview::isErrorOverlayShown() const {
    return errorOverlay_->isVisibleTo(this);
}

void MusicWebview::reclaimIfFree() {
    const ScoreViewerState& s = viewer_.state();
    if (s.controller.get() == controller_.get() && s.isReady) wasReady_ = true;
    if (s.controller || !controller_) return;
    viewer_.attach(controller_);
    if (!wasReady_) return;  // the page reports its own readiness when it gets there
    viewer_.onReady();
    const OmrState& scores = scores_.state();
    if (scores.hasResult()) fireAndForget(viewer_.loadScore(scores.result->musicXml), "WebView");
}

void MusicWebview::afterFrameShown(std::function<void()> then) {
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    auto run = [once] {
        if (!*once) return;
        std::exchange(*once, nullptr)();
    };
    // The view renders the page's frames in a scene of its own: the next
    // render after this call holds the page's latest frame.
    auto* quick = qobject_cast<QQuickWidget*>(view_->focusProxy());
    if (quick && quick->quickWindow()) {
        connect(quick->quickWindow(), &QQuickWindow::afterRendering, this, run,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        quick->quickWindow()->update();
    }
    // A view that renders nothing (hidden, or made otherwise) is not waited for.
    QTimer::singleShot(kFrameWaitMs, this, run);
}

void MusicWebview::afterSystemsShown(std::function<void()> then) {
    // In roll mode the page is drawn hidden: there is nothing to wait for.
    if (viewer_.state().viewMode == ViewMode::roll) {
        then();
        return;
    }
    FirstSystemsWatch::start(view_, std::move(then), kSystemsWaitMs);
}

bool MusicWebview::isKeptPictureShown() const {
    return picture_->isVisibleTo(this);
}

void MusicWebview::resizeEvent(QResizeEvent*) {
    syncPlaceholder();
}

std::optional<EngravedPageKey> MusicWebview::currentKey() const {
    const OmrState& scores = scores_.state();
    if (!scores.hasResult()) return std::nullopt;
    const auto& services = handlers_->services;
    const int transposition = services.transposition ? services.transposition() : 0;
    // The view fills this widget, and has no size of its own while hidden.
    const int width = qRound(this->width() * devicePixelRatioF());
    const QString& xml = scores.result->musicXml;
    if (revision_.isEmpty() || !sameText(revisionXml_, xml)) {
        if (xml.size() >= EngravedPageKey::kHashedOnAWorkerFrom) {
            if (!sameText(hashingXml_, xml)) hashOnAWorker(xml);
            return std::nullopt;
        }
        revisionXml_ = xml;
        revision_ = EngravedPageKey::revisionOf(revisionXml_);
    }
    return EngravedPageKey{revision_, width, transposition};
}

void MusicWebview::hashOnAWorker(const QString& xml) const {
    hashingXml_ = xml;
    fireAndForget(
        [](QPointer<MusicWebview> self, QString xml) -> Task<> {
            auto hashing = inBackground([xml] { return EngravedPageKey::revisionOf(xml); });
            const QByteArray revision = co_await std::move(hashing);
            // Another score may have come meanwhile; its own hashing answers for it.
            if (!self || !sameText(self->hashingXml_, xml)) co_return;
            self->hashingXml_.clear();
            self->revisionXml_ = xml;
            self->revision_ = revision;
            self->syncPlaceholder();
        }(QPointer<MusicWebview>(const_cast<MusicWebview*>(this)), xml),
        "WebView");
}

bool MusicWebview::hasKeptPicture() {
    const auto& services = handlers_->services;
    if (mode_ != PageMode::score || !services.keptPage) return false;
    const std::optional<EngravedPageKey> key = currentKey();
    if (!key) return false;
    if (lookedUp_ != key) {
        lookedUp_ = key;
        picture_->setPicture(services.keptPage(*key).value_or(QImage()));
    }
    return !picture_->picture().isNull();
}

void MusicWebview::syncPlaceholder() {
    const bool failed = viewer_.state().hasPageFailed;
    const bool loaded = viewer_.state().isScoreLoaded;
    if (!loaded) wholeScoreDrawn_ = false;
    // A kept picture stays until the live page has drawn all it shows, so
    // no system goes and comes back as the page takes over.
    const bool pictured = !failed && !wholeScoreDrawn_ && hasKeptPicture();
    errorOverlay_->setVisible(failed);
    // Nothing of the page (its add-page button) may draw over the overlay.
    view_->setVisible(!failed && !pageHeld_);
    const bool newlyPictured = pictured && !picture_->isVisibleTo(this);
    if (newlyPictured)
        log::write(QStringLiteral("WebView"), QStringLiteral("kept picture of the page shown"));
    picture_->setVisible(pictured);
    placeholder_->setVisible(!loaded && !failed && !pictured);
    if (failed) {
        errorOverlay_->raise();
    } else if (pictured) {
        picture_->raise();
    } else if (!loaded) {
        placeholder_->raise();
    }
    if (!failed && (pictured || !loaded)) showStoredTitle();
    // Read again for the next load: the record may be renamed meanwhile.
    if (loaded && !pictured) storedTitleOf_.reset();
}

// The record's title is the one the live page ends with: shown with the
// picture or the placeholder, the header does not change when the page
// takes over.
void MusicWebview::showStoredTitle() {
    const auto& services = handlers_->services;
    const std::optional<QString> id = handlers_->currentScoreId();
    if (!id || !services.storedTitle) return;
    if (storedTitleOf_ != id) {
        storedTitleOf_ = id;
        storedTitle_ = services.storedTitle(*id);
    }
    if (!storedTitle_.isEmpty() && storedTitle_ != viewer_.state().scoreTitle)
        viewer_.setTitle(storedTitle_);
}

void MusicWebview::onWholeScoreDrawn() {
    wholeScoreDrawn_ = true;
    // How many systems a score takes, and so how long it engraves, goes with
    // the size it was laid out for.
    log::write(QStringLiteral("WebView"), QStringLiteral("page view %1x%2")
                                              .arg(view_->width())
                                              .arg(view_->height()));
    const std::optional<EngravedPageKey> key = currentKey();
    const bool covered = picture_->isVisible();
    syncPlaceholder();
    // A transposed score is drawn again after its first systems: its picture
    // could hold both, so only untransposed pages are kept.
    if (mode_ == PageMode::score && handlers_->services.keepPage && key && key->transposition == 0)
        keepSettledPicture(*key, covered, ++settleRun_, QImage(), 0);
}

// The page says it is drawn once its own frames are out, but on a busy
// machine the view can still be showing an older one (a shorter scroll bar, a
// slice missing): a picture is kept only once two looks at the view, a while
// apart, agree.
void MusicWebview::keepSettledPicture(EngravedPageKey key, bool covered, int run, QImage previous,
                                      int looks) {
    afterFrameShown([self = QPointer<MusicWebview>(this), key, covered, run, previous, looks] {
        if (!self || run != self->settleRun_) return;
        if (!self->view_->isVisible() || !self->viewer_.state().isScoreLoaded ||
            self->currentKey() != key)
            return;
        // Out of sight in the roll view the page hides its sheet: a look then
        // would keep an empty page, and cost the window a grab meanwhile.
        if (self->viewer_.state().viewMode == ViewMode::roll) {
            QTimer::singleShot(kSettleMs, self, [self, key, covered, run, previous, looks] {
                if (self) self->keepSettledPicture(key, covered, run, previous, looks);
            });
            return;
        }
        QImage shot = self->view_->grab().toImage();
        if (shot != previous) {
            if (looks + 1 >= kSettleLooks) {
                log::write(QStringLiteral("WebView"),
                           QStringLiteral("the page kept changing: no picture of it kept"));
                return;
            }
            QTimer::singleShot(kSettleMs, self, [self, key, covered, run, shot, looks] {
                if (self) self->keepSettledPicture(key, covered, run, shot, looks + 1);
            });
            return;
        }
        if (!covered || self->lookedUp_ != key || self->picture_->picture() != shot) {
            self->lookedUp_ = key;
            self->picture_->setPicture(shot);
            self->handlers_->services.keepPage(key, std::move(shot));
        }
    });
}

}  // namespace md
