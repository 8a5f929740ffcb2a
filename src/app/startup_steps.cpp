#include "app/startup_steps.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/log.h"

namespace md::startup {

// Each step below is filled in by the subsystem that owns it.

void initCloudBackend() {}

Task<> ensureAnonymousSession() { co_return; }

Task<> initAudioSession() { co_return; }

Task<> seedDefaultScores() { co_return; }

Task<> checkPendingOpenedFiles() { co_return; }

QWidget* buildRootView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("MelodriftApp"));
    auto* layout = new QVBoxLayout(root);
    auto* label = new QLabel(QStringLiteral("Melodrift"), root);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return root;
}

void afterFirstFrameWithNavigator(QWidget*) {}

void initNotificationsIfPermitted() {}

}  // namespace md::startup
