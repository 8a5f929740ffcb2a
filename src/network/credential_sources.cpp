#include "network/credential_sources.h"

#include "features/auth/auth_service.h"
#include "hive/hive_service.h"

namespace md {
namespace {

class HiveClientIdSource final : public ClientIdSource {
public:
    QString clientId() override { return HiveService::instance().getOrCreateClientId(); }
};

class AuthServiceTokenSource final : public IdTokenSource {
public:
    Task<std::optional<QString>> idToken() override {
        auto task = AuthService::instance().idToken(false);
        co_return co_await std::move(task);
    }
};

}  // namespace

std::shared_ptr<ClientIdSource> defaultClientIdSource() {
    static auto source = std::make_shared<HiveClientIdSource>();
    return source;
}

std::shared_ptr<IdTokenSource> defaultIdTokenSource() {
    static auto source = std::make_shared<AuthServiceTokenSource>();
    return source;
}

}  // namespace md
