/*
 * Sends one GET to /health with a client of its own and drops the answer; a standard exception is
 * logged, not passed on.
 */
#include "network/server_warm_up.h"

#include "core/errors.h"
#include "core/log.h"
#include "network/dio_network_client.h"

namespace md {

Task<> warmUpServer(QString component) {
    DioNetworkClient client;
    try {
        auto asking = client.get(QStringLiteral("/health"));
        co_await std::move(asking);
    } catch (const std::exception& e) {
        log::write(component, QStringLiteral("warm-up ignored: ") + errorText(e));
    }
}

}  // namespace md
