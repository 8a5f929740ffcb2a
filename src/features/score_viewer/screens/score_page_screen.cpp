/*
 * Switches between a loading shimmer, a message and the web page according to the score notifier,
 * and hands the score text on once the page can take it. Both notifiers report to one method,
 * sync, which derives what is shown from their current states and so may run as often as they
 * change. The text last handed over and a flag for the page's current ready period keep those
 * repeated runs from loading the same score twice.
 */
#include "features/score_viewer/screens/score_page_screen.h"
#include "features/score_viewer/providers/score_page_services.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/theme/app_fonts.h"
#include "app/theme/app_theme.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/bridge/engine_web_view_controller.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/score_loading_shimmer.h"

namespace md {

ScorePageScreen::ScorePageScreen(QWidget* parent)
    : ScorePageScreen(OmrNotifier::instance(), ScoreViewerNotifier::instance(),
                      ScorePageServices::defaults(), parent) {}

ScorePageScreen::ScorePageScreen(OmrNotifier& scores, ScoreViewerNotifier& viewer,
                                 ScorePageServices services, QWidget* parent)
    : QWidget(parent), scores_(scores), viewer_(viewer) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The page sits on the dark scaffold; its header takes the dark theme's
    // text colour so the title reads on it.
    const ThemeData dark = AppTheme::dark();
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, dark.scaffoldBackground);
    back.setColor(QPalette::WindowText, dark.style(TextRole::titleLarge).color);
    setPalette(back);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("score-title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(AppFonts::font(AppFonts::display, 18, QFont::DemiBold));
    title_->setContentsMargins(12, 10, 12, 6);
    column->addWidget(title_);

    body_ = new QStackedWidget(this);
    webview_ = new MusicWebview(viewer_, scores_, std::move(services), body_);
    loading_ = new ScoreLoadingShimmer(body_);
    empty_ = new QLabel(QStringLiteral("No score is open."), body_);
    empty_->setAlignment(Qt::AlignCenter);
    body_->addWidget(webview_);
    body_->addWidget(loading_);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);

    connect(&scores_, &NotifierBase::changed, this, &ScorePageScreen::sync);
    connect(&viewer_, &NotifierBase::changed, this, &ScorePageScreen::sync);
    // States that were set before the screen opened send no signal, so they are read here, once
    // the widgets and connections exist.
    sync();
}

// The child widgets are deleted after this body, in the base class destructor, so webview_ can
// still be asked for its controller.
ScorePageScreen::~ScorePageScreen() {
    // A screen that replaced this one (the same route opened again) has
    // attached its own page already; that one stays.
    if (viewer_.state().controller == webview_->controller()) viewer_.detach();
}

QString ScorePageScreen::shownTitle() const {
    return title_->text();
}

void ScorePageScreen::sync() {
    const OmrState& omr = scores_.state();
    const ScoreViewerState& view = viewer_.state();
    if (omr.isLoading()) {
        body_->setCurrentWidget(loading_);
    } else if (!omr.hasResult()) {
        body_->setCurrentWidget(empty_);
        if (omr.kind == OmrState::Kind::error) empty_->setText(omr.error);
    } else {
        body_->setCurrentWidget(webview_);
    }
    title_->setText(omr.hasResult() ? view.scoreTitle : QString());

    // A page that became ready again (a reload) needs the score once more.
    if (!view.isReady) loadedIntoReadyPage_ = false;
    if (!omr.hasResult() || !view.isReady) return;
    const QString& xml = omr.result->musicXml;
    // Title and other view changes come through here too. With score A loaded, a new title finds
    // the flag set and the text equal and returns; score B differs and loads; after a reload the
    // flag is false, so A loads again.
    if (loadedIntoReadyPage_ && xml == loadedXml_) return;
    // Both are noted before the load: if it changes the view state, sync runs again inside it and
    // must already see this text as handed over.
    loadedIntoReadyPage_ = true;
    loadedXml_ = xml;
    fireAndForget(viewer_.loadScore(xml), "ScoreViewer");
    if (auto load = ScorePageServices::defaults().loadPlayback) load(xml, omr.result->id);
}

QWidget* makeScorePageScreen(QWidget* parent) {
    return new ScorePageScreen(parent);
}

}  // namespace md
