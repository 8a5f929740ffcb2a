/*
 * Runs the startup in a fixed order: layers, cloud backend and session first, then the local store
 * and what depends on it, and last the root view. A failed cloud step is logged and passed over,
 * while a failure from the store onwards is reported and ends the startup before a view is built.
 * Two further functions prepare the score page outside this sequence.
 */
#include "app/app_main.h"

#include <QTimer>

#include "app/layer_links.h"
#include "app/opened_file_reveal.h"
#include "app/opened_score_picture.h"
#include "app/set_aside_notice.h"
#include "app/startup_steps.h"
#include "core/crashlytics.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/library/data/sharing_intent_service.h"
#include "features/score_viewer/data/engraved_page_store.h"
#include "features/score_viewer/widgets/music_webview.h"
#include "features/score_viewer/widgets/prestarted_score_page.h"
#include "hive/hive_service.h"
#include "shared/widgets/keyboard_navigation.h"

namespace md {
namespace {
void initFirebaseGuarded() {
    try {
        startup::initCloudBackend();
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Firebase"), QStringLiteral("init skipped — unavailable: ") + errorText(e));
    }
}

// An exception from the awaited step surfaces here and goes no further, so appMain carries on
// without a session.
Task<> ensureSessionGuarded() {
    try {
        auto step = startup::ensureAnonymousSession();
        co_await std::move(step);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Auth"),
                   QStringLiteral("anonymous session fallback failed: ") + errorText(e));
    }
}

// root is null when the view was destroyed before the timer fired; the notifications are still set
// up then.
void runFirstFrameTasks(QWidget* root) {
    if (root) startup::afterFirstFrameWithNavigator(root);
    startup::initNotificationsIfPermitted();
}

// The reference outlives each suspension because appMain keeps overrides in its own frame and
// awaits this task.
Task<> openLocalStore(const StartupOverrides& overrides) {
    if (overrides.openLocalStore) {
        auto open = overrides.openLocalStore();
        co_await std::move(open);
    } else {
        auto open = HiveService::instance().init();
        co_await std::move(open);
    }
}
}  // namespace

Task<> appMain(HostEmbedding host, StartupOverrides overrides) {
    linkLayers();
    initFirebaseGuarded();
    auto session = ensureSessionGuarded();
    co_await std::move(session);
    try {
        auto store = openLocalStore(overrides);
        co_await std::move(store);
        auto audio = startup::initAudioSession();
        co_await std::move(audio);
        auto seed = startup::seedDefaultScores();
        co_await std::move(seed);
        auto pending = startup::checkPendingOpenedFiles();
        co_await std::move(pending);
        // The long records were decoded on a worker meanwhile: the first
        // listing converts none of them on this thread.
        auto listed = HiveService::instance().whenLongScansListed();
        co_await std::move(listed);
        // Reached only after the listing has been awaited, and skipped with the rest if an earlier
        // step throws.
        startup::startReadingLongScoreFacts();
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        log::write(QStringLiteral("Startup"), QStringLiteral("cannot continue: ") + text);
        Crashlytics::instance().recordFatal(text);
        if (host.fatalStartupError) {
            host.fatalStartupError(
                QStringLiteral("Melodrift could not open its library on this computer.\n\n%1")
                    .arg(text));
        }
        co_return;
    }
    installKeyboardNavigation();
    QWidget* root = startup::buildRootView();
    // Placing and showing apart needs both host functions; with only showRootView the view is
    // shown at once.
    if (SharingIntentService::pendingStartupFiles && host.placeRootView && host.showRootView) {
        // Drawn now (the root view's first frame), on screen once the opened
        // file's screen is ready to be seen.
        host.placeRootView(root);
        // The function is copied into the callback, which may run after this coroutine and its
        // host have gone.
        revealWhenOpenedFileShows(root, [show = host.showRootView, root] { show(root); });
    } else if (host.showRootView) {
        host.showRootView(root);
    }
    const HiveService& hive = HiveService::instance();
    tellAboutSetAsideData(root, hive.setAsideFiles(), hive.keptBesideDamage(), hive.lostToDamage());
    // The first frame has been drawn once the event loop has painted the
    // shown view; a zero timer runs after that paint.
    QPointer<QWidget> guard(root);
    // The guard turns null if the view is destroyed first, so the task never sees a dangling
    // pointer.
    QTimer::singleShot(0, root, [guard] { runFirstFrameTasks(guard.data()); });
}

void prestartScorePage() {
    PrestartedScorePage::start(kScorePageAsset);
}

// The choice rests on whether the page store's default folder holds a picture for the opened
// files.
void prestartScorePageFor(const QStringList& opened) {
    if (openedScoreHasKeptPicture(opened, EngravedPageStore::defaultFolder()))
        PrestartedScorePage::holdUntilFirstFrame();
    else
        prestartScorePage();
}

}  // namespace md
