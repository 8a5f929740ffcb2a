// How the open score is shown, and the link to its page. Immutable: every
// change builds a new value; copyWith keeps the controller, which only
// attach and detach replace.
#pragma once
#include <QString>
#include <optional>
#include <set>

#include "features/score_viewer/bridge/web_view_controller.h"

namespace md {

// Declaration order is read as an ordinal by the video export.
enum class ViewMode { score = 0, combined = 1, roll = 2 };

inline constexpr double kDefaultZoomMultiplier = 0.8;
inline const QString kUntitledScore = QStringLiteral("Untitled Score");

struct ScoreViewerState {
    bool isReady = false;
    bool isScoreLoaded = false;
    // The last slice of the score is drawn too (isScoreLoaded comes with the first).
    bool isWholeScoreDrawn = false;
    WebViewControllerPtr controller;
    QString scoreTitle = kUntitledScore;
    bool isPianoVisible = true;
    bool isLandscape = false;
    bool isPlayerMinimized = false;
    ViewMode viewMode = ViewMode::combined;
    std::set<int> activeKeys;
    double zoomMultiplier = kDefaultZoomMultiplier;
    // The page's renderer ended (out of memory, crashed, killed): the error
    // overlay is up and the score is not loaded again until a retry or
    // another score.
    bool hasPageFailed = false;

    struct Changes {
        std::optional<bool> isReady;
        std::optional<bool> isScoreLoaded;
        std::optional<bool> isWholeScoreDrawn;
        std::optional<QString> scoreTitle;
        std::optional<bool> isPianoVisible;
        std::optional<bool> isLandscape;
        std::optional<bool> isPlayerMinimized;
        std::optional<ViewMode> viewMode;
        std::optional<std::set<int>> activeKeys;
        std::optional<double> zoomMultiplier;
        std::optional<bool> hasPageFailed;
    };
    ScoreViewerState copyWith(Changes c) const {
        ScoreViewerState s = *this;
        if (c.isReady) s.isReady = *c.isReady;
        if (c.isScoreLoaded) s.isScoreLoaded = *c.isScoreLoaded;
        if (c.isWholeScoreDrawn) s.isWholeScoreDrawn = *c.isWholeScoreDrawn;
        if (c.scoreTitle) s.scoreTitle = *c.scoreTitle;
        if (c.isPianoVisible) s.isPianoVisible = *c.isPianoVisible;
        if (c.isLandscape) s.isLandscape = *c.isLandscape;
        if (c.isPlayerMinimized) s.isPlayerMinimized = *c.isPlayerMinimized;
        if (c.viewMode) s.viewMode = *c.viewMode;
        if (c.activeKeys) s.activeKeys = std::move(*c.activeKeys);
        if (c.zoomMultiplier) s.zoomMultiplier = *c.zoomMultiplier;
        if (c.hasPageFailed) s.hasPageFailed = *c.hasPageFailed;
        return s;
    }

    bool isAttached() const { return controller != nullptr; }
    bool operator==(const ScoreViewerState&) const = default;
};

}  // namespace md
