// Settings that are not preferences: the REST hosts, the cloud back end's
// options and the sign-in client identifiers. Read from "settings.json" in the
// app's XDG config folder (or the file named by MELODRIFT_CLOUD_CONFIG), each
// overridable by an environment variable. Nothing here is built in.
#pragma once
#include <QString>

namespace md {

struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
    // The options a REST back end needs: an API key and a project.
    bool isConfigured() const { return !apiKey.isEmpty() && !projectId.isEmpty(); }
};

struct AppSettings {
    QString goApiHost;       // MELODRIFT_GO_API_HOST, "goApiHost"
    QString mlApiHost;       // MELODRIFT_ML_API_HOST, "mlApiHost"
    FirebaseOptions firebase;  // MELODRIFT_FIREBASE_<FIELD>, "firebase": {...}
    QString googleClientId;        // MELODRIFT_GOOGLE_CLIENT_ID
    QString googleServerClientId;  // MELODRIFT_GOOGLE_SERVER_CLIENT_ID
    QString googleClientSecret;    // MELODRIFT_GOOGLE_CLIENT_SECRET (desktop OAuth)
    QString appleServiceId;        // MELODRIFT_APPLE_SERVICE_ID
    QString releaseManifestUrl;    // MELODRIFT_RELEASE_MANIFEST_URL
    QString updatePlatform = QStringLiteral("linux");  // MELODRIFT_UPDATE_PLATFORM
    // Overrides of the identity endpoints (tests point them at 127.0.0.1).
    QString identityToolkitBase = QStringLiteral("https://identitytoolkit.googleapis.com");
    QString secureTokenBase = QStringLiteral("https://securetoken.googleapis.com");
    QString firestoreBase = QStringLiteral("https://firestore.googleapis.com");

    // Loaded once per process on first use.
    static const AppSettings& current();
    // Replaces the process's settings (tests).
    static void overrideForTesting(const AppSettings& settings);
    static AppSettings load();
};

}  // namespace md
