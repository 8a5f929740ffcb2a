// The viewer screen around a real score page, its view made as the app makes
// it and shown at once.
#pragma once
#include <QSize>
#include <memory>

#include "features/score_viewer/screens/score_viewer_screen.h"
#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/music_webview.h"

namespace md::test {

// No stored title, and a thumbnail already kept, so the screen asks nothing
// more of the store.
inline ScorePageServices quietPageServices() {
    ScorePageServices services;
    services.storedTitle = [](const QString&) { return QString(); };
    services.storedThumbnail = [](const QString&) -> std::optional<QString> {
        return QString(6000, 'x');
    };
    return services;
}

// The screen's parts as the program gives them, around the rig's real page;
// further parts (a roll) may be set on `deps` before the screen is made.
struct RealPageParts {
    ScorePageServices services;
    ScoreViewerScreenDeps deps;
    explicit RealPageParts(ViewerRig& v) {
        services.storedTitle = [](const QString&) { return QString(); };
        services.storedThumbnail = [](const QString&) {
            return std::optional<QString>(QStringLiteral("x"));
        };
        deps.controls = v.deps();
        deps.makePage = [this, &v](QWidget* parent) {
            return new MusicWebview(v.viewer, v.scores, services, parent);
        };
        deps.back = [](const QWidget*) {};
    }
    RealPageParts(const RealPageParts&) = delete;
    RealPageParts& operator=(const RealPageParts&) = delete;
};

struct RealPageScreen {
    MusicWebview* webview = nullptr;
    std::unique_ptr<ScoreViewerScreen> screen;

    RealPageScreen(ViewerRig& rig, ScorePageServices services, QSize size = {900, 700}) {
        ScoreViewerScreenDeps deps;
        deps.controls = rig.deps();
        deps.makePage = [this, &rig, services](QWidget* parent) {
            webview = new MusicWebview(rig.viewer, rig.scores, services, parent);
            return webview;
        };
        screen = std::make_unique<ScoreViewerScreen>(deps);
        screen->resize(size);
        screen->show();
    }
    RealPageScreen(const RealPageScreen&) = delete;
    RealPageScreen& operator=(const RealPageScreen&) = delete;
};

}  // namespace md::test
