// Where the REST client gets the client id and the user's ID token. The
// defaults read the local store and the sign-in service; tests hand in fakes.
// The ID token is a secret: it goes into a header and nowhere else.
#pragma once
#include <QString>
#include <memory>
#include <optional>

#include "core/async.h"

namespace md {

class ClientIdSource {
public:
    virtual ~ClientIdSource() = default;
    // The installation's id, made at first use.
    virtual QString clientId() = 0;
};

class IdTokenSource {
public:
    virtual ~IdTokenSource() = default;
    // The current user's ID token without forced refresh; nothing without a user.
    virtual Task<std::optional<QString>> idToken() = 0;
};

// HiveService::getOrCreateClientId.
std::shared_ptr<ClientIdSource> defaultClientIdSource();
// AuthService::idToken.
std::shared_ptr<IdTokenSource> defaultIdTokenSource();

}  // namespace md
