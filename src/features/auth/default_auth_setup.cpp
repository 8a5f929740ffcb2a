/*
 * Gives an AuthService its back end, Apple provider and Google provider for this run. The first
 * choice is whether FirebaseApp is initialised, so that has to happen before this call for the
 * cloud path to be taken. On the cloud path a second choice, whether a Google client id is set,
 * picks the Google provider.
 */
#include "features/auth/default_auth_setup.h"

#include "core/cloud/firebase_app.h"
#include "core/cloud/keychain_secret_store.h"
#include "core/log.h"
#include "features/auth/local_auth_backend.h"
#include "features/auth/loopback_google_sign_in.h"
#include "features/auth/rest_auth_backend.h"
#include "features/auth/unavailable_sign_in.h"

namespace md {

void installDefaultAuth(AuthService& auth, const AppSettings& settings,
                        std::shared_ptr<SecretStore> secrets) {
    if (!FirebaseApp::isInitialized()) {
        auth.setAppleProvider(std::make_shared<UnavailableAppleSignIn>(
            QStringLiteral("Sign in with Apple is not available on Linux, and there is no "
                           "connection to a sign-in service: none is set up on this computer.")));
        log::write(QStringLiteral("Auth"),
                   QStringLiteral("cloud back end unavailable; using a local guest session"));
        auth.setBackend(std::make_shared<LocalAuthBackend>());
        auth.setGoogleProvider(std::make_shared<UnavailableGoogleSignIn>(
            QStringLiteral("There is no connection to a sign-in service: none is set up on this "
                           "computer.")));
        return;
    }
    auth.setAppleProvider(std::make_shared<UnavailableAppleSignIn>());
    // Resolved after the local path has returned, so a guest-only run constructs no keychain store
    // and ignores the secrets argument.
    if (!secrets) secrets = std::make_shared<KeychainSecretStore>();
    auto client = std::make_shared<IdentityToolkitClient>(IdentityToolkitClient::Endpoints{
        settings.identityToolkitBase, settings.secureTokenBase, FirebaseApp::options().apiKey});
    auth.setBackend(std::make_shared<RestAuthBackend>(client, std::move(secrets)));
    if (settings.googleClientId.isEmpty()) {
        auth.setGoogleProvider(std::make_shared<UnavailableGoogleSignIn>(
            QStringLiteral("Google sign-in is not set up: no Google client id is configured.")));
    } else {
        // The client id is not part of Config, because the provider takes it through initialize().
        // The URLs and the five-minute timeout keep their defaults.
        LoopbackGoogleSignIn::Config config;
        config.clientSecret = settings.googleClientSecret;
        auth.setGoogleProvider(std::make_shared<LoopbackGoogleSignIn>(config));
    }
}

}  // namespace md
