// Placeholder until the sign-in service lands.
#include "features/auth/auth_service.h"

namespace md {
struct AuthService::Impl {};
AuthService& AuthService::instance() {
    static AuthService a;
    return a;
}
AuthService::AuthService() : d(std::make_unique<Impl>()) {}
AuthService::~AuthService() = default;
Task<std::optional<QString>> AuthService::idToken(bool) { co_return std::nullopt; }
}  // namespace md
