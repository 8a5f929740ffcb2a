#include "app/app_main.h"

#include <QTimer>

#include "app/crashlytics.h"
#include "app/errors.h"
#include "app/log.h"
#include "app/startup_steps.h"
#include "hive/hive_service.h"

namespace md {
namespace {
void initFirebaseGuarded() {
    try {
        startup::initCloudBackend();
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Firebase"), QStringLiteral("init skipped — unavailable: ") + errorText(e));
    }
}

Task<> ensureSessionGuarded() {
    try {
        co_await startup::ensureAnonymousSession();
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Auth"),
                   QStringLiteral("anonymous session fallback failed: ") + errorText(e));
    }
}

void runFirstFrameTasks(QWidget* root) {
    if (root) startup::afterFirstFrameWithNavigator(root);
    startup::initNotificationsIfPermitted();
}
}  // namespace

Task<> appMain(HostEmbedding host) {
    initFirebaseGuarded();
    co_await ensureSessionGuarded();
    try {
        co_await HiveService::instance().init();
        co_await startup::initAudioSession();
        co_await startup::seedDefaultScores();
        co_await startup::checkPendingOpenedFiles();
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
    QWidget* root = startup::buildRootView();
    if (host.showRootView) host.showRootView(root);
    // The first frame has been drawn once the event loop has painted the
    // shown view; a zero timer runs after that paint.
    QPointer<QWidget> guard(root);
    QTimer::singleShot(0, root, [guard] { runFirstFrameTasks(guard.data()); });
}

}  // namespace md
