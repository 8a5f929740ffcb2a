// Chooses the sign-in back end and providers for this run: over the identity
// REST API with the system keychain when the cloud back end is initialised,
// otherwise a local guest session (logged), so the guest flow works offline.
#pragma once
#include <memory>

#include "core/app_settings.h"
#include "core/cloud/secret_store.h"
#include "features/auth/auth_service.h"

namespace md {

// secrets: where the session is kept; null means the system keychain.
void installDefaultAuth(AuthService& auth, const AppSettings& settings,
                        std::shared_ptr<SecretStore> secrets = nullptr);

}  // namespace md
