// The failure of a request that was never sent: no host is set for its
// service, so retrying cannot help until the settings name one. Derives from
// NetworkException, so callers that show a NetworkException's message show
// the remedy; screens that keep their own texts for a failing server test for
// this type and show its message instead, with no retry.
#pragma once
#include "network/network_exception.h"

namespace md {

QString serverNotSetUpMessage();

class ServerNotSetUpError : public NetworkException {
public:
    ServerNotSetUpError() : NetworkException(serverNotSetUpMessage()) {}
};

bool isServerNotSetUp(const std::exception& e);
bool isServerNotSetUp(const std::exception_ptr& e);

}  // namespace md
