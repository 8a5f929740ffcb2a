#include "network/endpoint_limits.h"

namespace md {

using std::chrono::minutes;
using std::chrono::seconds;

EndpointLimits restEndpointLimits(const QByteArray& method, const QString& path) {
    // The audio of a link is fetched by the server first.
    if (path.startsWith(QLatin1String("/api/v1/audio/link-import")))
        return {minutes(6), kLinkImportReplyLimit};
    // A job submission carries pages or audio up, on a slow line too.
    if (method == "POST" && path == QLatin1String("/api/v1/jobs"))
        return {minutes(15), kJsonReplyLimit};
    // Hosting on demand waits for the server to fetch the score.
    if (method == "POST" && path.startsWith(QLatin1String("/api/v1/scores/")) &&
        path.endsWith(QLatin1String("/host")))
        return {minutes(3), kJsonReplyLimit};
    return {seconds(90), kJsonReplyLimit};
}

}  // namespace md
