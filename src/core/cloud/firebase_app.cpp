/*
 * Keeps one process-wide set of cloud options and a flag saying they were accepted; until then
 * options() returns a default-constructed set.
 */
#include "core/cloud/firebase_app.h"

namespace md {
namespace {
struct AppState {
    bool initialized = false;
    FirebaseOptions options;
};
AppState& state() {
    static AppState s;
    return s;
}
}  // namespace

void FirebaseApp::initializeApp(const FirebaseOptions& options) {
    // Checked before anything is stored, so a rejected call leaves the earlier state as it was.
    if (!options.isConfigured()) {
        throw FirebaseException(QStringLiteral("core/not-configured"),
                                QStringLiteral("No cloud options are configured."));
    }
    state().options = options;
    state().initialized = true;
}

bool FirebaseApp::isInitialized() {
    return state().initialized;
}
const FirebaseOptions& FirebaseApp::options() {
    return state().options;
}
void FirebaseApp::resetForTesting() {
    state() = AppState{};
}

}  // namespace md
