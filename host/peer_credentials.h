// Who is at the other end of a local socket: the kernel's answer, which the
// peer cannot forge.
#pragma once
#include <sys/types.h>
#include <QtGlobal>
#include <optional>

namespace md::host {

// The user id of the peer of a connected local socket, or none.
std::optional<uid_t> peerUserId(qintptr socketDescriptor);

}  // namespace md::host
