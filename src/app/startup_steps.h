// The steps of start-up that belong to later subsystems, called by appMain in
// its fixed order. Each is a small function so the order stays readable in
// one place (app_main.cpp); each subsystem fills in its own step.
#pragma once
#include <QWidget>

#include "core/async.h"

namespace md::startup {

// Installs the cloud back end's services (analytics, crash reports, the
// background push handler). Throws when the back end is unavailable.
void initCloudBackend();
// Makes sure a user session exists (anonymous when nobody is signed in).
Task<> ensureAnonymousSession();
Task<> initAudioSession();
Task<> seedDefaultScores();
// Starts reading the library facts of the long scores kept in the store on
// a worker, so that they are likely known by the library's first listing;
// the window is not kept waiting for them. Never throws.
void startReadingLongScoreFacts();
Task<> checkPendingOpenedFiles();
// Builds the root view (the navigator on its first route).
QWidget* buildRootView();
// After the first frame, not awaited: opened-files handler, update check.
void afterFirstFrameWithNavigator(QWidget* root);
// After the first frame, always.
void initNotificationsIfPermitted();

}  // namespace md::startup
