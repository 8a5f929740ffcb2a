// Where the REST client gets the client id and the user's ID token. The
// defaults read the local store and the token source the app installs (the
// sign-in service sits above this layer); tests hand in fakes.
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
// Asks the source given to installIdTokenSource at the time of each request,
// so clients made before the app installs it still send the token; nothing
// while none is installed.
std::shared_ptr<IdTokenSource> defaultIdTokenSource();
void installIdTokenSource(std::shared_ptr<IdTokenSource> source);

}  // namespace md
