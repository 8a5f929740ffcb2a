// What the score page view answers when its page calls: readiness and load
// reports to the score view state, the title and the stored thumbnail, the
// page's diagnostics and the user's actions. The handlers keep their own
// shared context, so a thumbnail request outlives the view that made it.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/score_viewer/bridge/web_view_controller.h"
#include "features/score_viewer/providers/score_page_services.h"

namespace md {

class ScoreViewerNotifier;

// Thumbnails shorter than this are replaced; longer ones stay.
inline constexpr int kShortThumbnailLength = 5000;
inline constexpr int kThumbnailWidth = 400;

struct ScorePageHandlerContext {
    ScoreViewerNotifier* viewer = nullptr;
    ScorePageServices services;
    WebViewControllerPtr controller;
    // Whether the view is still shown.
    std::function<bool()> mounted;
    // The id of the current score, none while nothing is open.
    std::function<std::optional<QString>()> currentScoreId;
    // Opens the add-page sheet (after the next frame).
    std::function<void()> openAddPage;
    // The whole score is drawn and on screen.
    std::function<void()> wholeScoreDrawn;
    // Runs `then` once the view's own frame shows the page's first systems;
    // unset, the page's word is taken at once.
    std::function<void(std::function<void()> then)> afterSystemsShown;
    // While the view waits to show the first systems, the report that the
    // whole score is drawn waits too: it comes after them.
    bool awaitingFirstSystems = false;
    std::function<void()> afterFirstSystems;
    // A practice page: play, measure and add-page requests are ignored.
    bool practiceMode = false;

    std::optional<QString> _pendingThumbnailId;
};

// The handler table, in the order the page view registers it.
JsHandlerTable _buildJsHandlers(std::shared_ptr<ScorePageHandlerContext> context);

}  // namespace md
