// The score page started before any screen asks for it: the web engine, the
// page's renderer and its script come up while the app starts its services
// and paints its splash, and the first score view takes the loaded page
// over instead of loading one of its own.
#pragma once
#include <QString>
#include <memory>
#include <optional>

namespace md {

class AppWebPage;
class EngineWebViewController;

struct PrestartedPage {
    // Owned by the taker from then on.
    AppWebPage* page = nullptr;
    std::shared_ptr<EngineWebViewController> controller;
    // The page has said it is ready; a page still loading says so later,
    // through the handlers its taker registers.
    bool ready = false;
};

class PrestartedScorePage {
public:
    // Starts loading `asset` (the score page unless a test names another)
    // once; later calls do nothing. Needs the QApplication.
    static void start(const QString& asset);
    // A score opened at start whose kept picture will cover its page: the
    // engine starts once the window has shown that picture, not before it,
    // since starting it holds the window's thread. Until start() is called,
    // the score view shows the picture with no page behind it and calls
    // start() itself after the window's first frame.
    static void holdUntilFirstFrame();
    static bool isHeldForFirstFrame();
    // The started page, if it was started for `asset` and is still sound;
    // once only. A page whose load failed or whose renderer ended before it
    // was taken has been dropped (with a log line), and the taker loads its
    // own page as it would have without it.
    static std::optional<PrestartedPage> take(const QString& asset);
    // The started page while nobody has taken it, and whether it has said
    // it is ready (tests and diagnostics).
    static AppWebPage* waitingPage();
    static bool isReady();
    // Tests: drops a page nobody took, and allows another start.
    static void resetForTesting();
};

}  // namespace md
