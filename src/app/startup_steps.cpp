/*
 * Connects the start-up sequence to the subsystems behind it: cloud services, user session, audio,
 * default scores, root view and the work after the first frame. Steps that return a Task finish
 * when their subsystem's work does, and its errors reach whoever awaits them. Work that must not
 * hold up the window goes through fireAndForget, where an escaping exception is logged.
 */
#include "app/startup_steps.h"

#include <QApplication>
#include <QVBoxLayout>

#include "app/feature_views.h"
#include "core/analytics.h"
#include "core/analytics_local_sink.h"
#include "core/app_settings.h"
#include "core/cloud/firebase_app.h"
#include "core/cloud/json_lines_file.h"
#include "core/cloud/push_messaging.h"
#include "core/crashlytics.h"
#include "core/crashlytics_local_sink.h"
#include "core/log.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/auth/auth_service.h"
#include "features/auth/default_auth_setup.h"
#include "features/library/data/import_service.h"
#include "features/library/data/score_metadata.h"
#include "features/library/data/sharing_intent_service.h"
#include "features/playback/audio_session_service.h"
#include "features/training/notification_service.h"
#include "features/update/update_checker.h"
#include "hive/hive_service.h"
#include "network/app_config.h"
#include "routing/app_router.h"
#include "shared/utils/scratch_folders.h"

namespace md::startup {

// Each step below is filled in by the subsystem that owns it.

void initCloudBackend() {
    // Comes first: if it throws, no sink is attached and the analytics calls go on doing nothing.
    FirebaseApp::initializeApp(AppSettings::current().firebase);
    AppConfig::reportServerSetUp();
    // Both sinks write into this one directory.
    const QString directory = diagnosticsDirectory();
    Analytics::instance().attach(std::make_shared<LocalAnalyticsSink>(directory));
    Crashlytics::instance().attach(std::make_shared<LocalCrashReportSink>(directory));
    PushMessaging::onBackgroundMessage(backgroundMessageHandler);
}

Task<> ensureAnonymousSession() {
    AuthService& auth = AuthService::instance();
    // A back end that is already installed is kept; the default one is added only when there is
    // none, since the next line dereferences it.
    if (!auth.backend()) installDefaultAuth(auth, AppSettings::current());
    // The task is a named local that is then moved into the co_await, as in the other steps here,
    // because a temporary inside the co_await can be destroyed twice (see inBackground).
    auto first = auth.backend()->firstAuthState();
    const std::optional<AuthUser> user = co_await std::move(first);
    // Any existing user counts, anonymous or not, so a restored session is not replaced by a new
    // one.
    if (user) co_return;
    auto signIn = auth.signInAnonymously();
    co_await std::move(signIn);
    log::write(QStringLiteral("Auth"), QStringLiteral("anonymous session started"));
}

Task<> initAudioSession() {
    auto starting = AudioSessionService::instance().init();
    co_await std::move(starting);
}

Task<> seedDefaultScores() {
    auto seeding = ImportService::seedDefaultScores();
    co_await std::move(seeding);
}

void startReadingLongScoreFacts() {
    HiveService& hive = HiveService::instance();
    // The store has to be open before this step; otherwise it does nothing.
    if (!hive.isOpen()) return;
    // The texts are collected here, on the calling thread, so the reading ahead gets its own list
    // and needs no access to the store.
    QStringList texts;
    for (const QVariantMap& r : hive.getAllScans())
        texts << r.value(QStringLiteral("musicXml")).toString();
    fireAndForget(ScoreMetadata::readLongTextsAhead(std::move(texts)), "Startup");
}

Task<> checkPendingOpenedFiles() {
    auto checking = SharingIntentService::checkPendingOnStartup();
    co_await std::move(checking);
}

QWidget* buildRootView() {
    AppFonts::load();
    registerFeatureViews();
    // The cast gives null under an application object without widgets, and the theme is then left
    // out.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::install(*app, AppTheme::current());
    // Has no parent, so the caller owns it; the layout and the navigator are destroyed with it.
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("MelodriftApp"));
    root->setWindowTitle(QStringLiteral("Melodrift"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AppRouter::instance().createNavigator(root, QStringLiteral("/")));
    return root;
}

void afterFirstFrameWithNavigator(QWidget*) {
    // Folders that killed runs left behind; never those of a running instance.
    removeStaleScratchFolders();
    QWidget* navigator = AppRouter::instance().navigatorWidget();
    // Without a navigator both the opened-files handler and the update check are skipped, but the
    // scratch folders are already cleared.
    if (!navigator) return;
    SharingIntentService::installHandler(navigator);
    // Not awaited: a forced update offer never completes.
    fireAndForget(UpdateChecker::checkAndPrompt(navigator), "Update");
}

void initNotificationsIfPermitted() {
    fireAndForget(NotificationService::instance().initIfPermissionGranted(), "NotificationService");
}

}  // namespace md::startup
