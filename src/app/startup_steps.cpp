#include "app/startup_steps.h"

#include <QApplication>
#include <QVBoxLayout>

#include "app/feature_views.h"
#include "app/log.h"
#include "app/theme/app_fonts.h"
#include "app/theme/app_theme.h"
#include "routing/app_router.h"

namespace md::startup {

// Each step below is filled in by the subsystem that owns it.

void initCloudBackend() {}

Task<> ensureAnonymousSession() { co_return; }

Task<> initAudioSession() { co_return; }

Task<> seedDefaultScores() { co_return; }

Task<> checkPendingOpenedFiles() { co_return; }

QWidget* buildRootView() {
    AppFonts::load();
    registerFeatureViews();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::install(*app, AppTheme::current());
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("MelodriftApp"));
    root->setWindowTitle(QStringLiteral("Melodrift"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AppRouter::instance().createNavigator(root, QStringLiteral("/")));
    return root;
}

void afterFirstFrameWithNavigator(QWidget*) {}

void initNotificationsIfPermitted() {}

}  // namespace md::startup
