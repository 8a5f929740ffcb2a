// The library's entry point. The host calls appMain on the Qt event loop once
// its window exists; appMain brings the services up in a fixed order, each
// step awaited, then hands the root view to the host.
#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

#include "core/async.h"

namespace md {

struct HostEmbedding {
    // Places the library's root view in the host window and shows it.
    std::function<void(QWidget* root)> showRootView;
    // Places the root view in the window and draws it once without putting
    // the window on screen; showRootView later shows it. A host without it
    // shows the root view at once.
    std::function<void(QWidget* root)> placeRootView;
    // Called when start-up cannot go on (the local store did not open),
    // after the fatal report; the host tells the user and ends the process.
    std::function<void(const QString& userMessage)> fatalStartupError;
};

// What start-up may be handed instead of its defaults (tests).
struct StartupOverrides {
    // Opens the local store; default HiveService::instance().init().
    std::function<Task<>()> openLocalStore;
};

Task<> appMain(HostEmbedding host, StartupOverrides overrides = {});

// Starts the score page ahead of the screens that show it: the web engine,
// the page's renderer and its script come up beside the services and the
// splash, and the first score screen takes the loaded page. Call once the
// QApplication exists, in the process that shows the window.
void prestartScorePage();
// The same for a start on files: when the score shown first has a kept
// picture, the page is held back until the window has shown it instead.
void prestartScorePageFor(const QStringList& opened);

}  // namespace md
