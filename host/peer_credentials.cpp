/*
 * Reads the peer's user id through SO_PEERCRED; a negative descriptor, a failed call or an answer
 * of unexpected size gives none.
 */
#include "peer_credentials.h"

#include <sys/socket.h>

namespace md::host {

std::optional<uid_t> peerUserId(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

}  // namespace md::host
