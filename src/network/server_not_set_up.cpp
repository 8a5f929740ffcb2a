/*
 * Supplies the message for a server that is not set up and recognises that failure by type, from a
 * caught exception or a stored pointer.
 */
#include "network/server_not_set_up.h"

namespace md {

QString serverNotSetUpMessage() {
    return QStringLiteral(
        "This needs the Melodrift server, which is not set up on this computer. "
        "Your library and the scores you import work without it.");
}

bool isServerNotSetUp(const std::exception& e) {
    return dynamic_cast<const ServerNotSetUpError*>(&e) != nullptr;
}

bool isServerNotSetUp(const std::exception_ptr& e) {
    // Rethrowing a null pointer is undefined behaviour, so it is answered first.
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const ServerNotSetUpError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace md
