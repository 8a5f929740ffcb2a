// Turns a failure of the HTTP client into the NetworkException that screens
// show: the server's "message" when it sent one, else a text by status.
#pragma once
#include "network/http_types.h"
#include "network/network_exception.h"

namespace md {

NetworkException toNetworkException(const HttpClientError& error);

}  // namespace md
