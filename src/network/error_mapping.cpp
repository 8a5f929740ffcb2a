/*
 * Builds the exception in two steps: a non-empty text from the server's JSON wins, and otherwise
 * the status, then the client's own description, decides the wording. The status goes along either
 * way and stays empty when no answer arrived.
 */
#include "network/error_mapping.h"

#include <QJsonObject>

#include "network/response_decoding.h"

namespace md {
namespace {

// Empty for a body that is not a JSON object or lacks the key, which sends the caller on to its
// own texts.
QString serverMessage(const HttpResponse& response) {
    const auto value = parseJsonValue(response.body);
    if (!value || !value->isObject()) return {};
    const QJsonObject object = value->toObject();
    if (!object.contains(QLatin1String("message"))) return {};
    return jsonValueText(object.value(QLatin1String("message")));
}

}  // namespace

NetworkException toNetworkException(const HttpClientError& error) {
    std::optional<int> status;
    QString message;
    if (const auto& response = error.response()) {
        status = response->status;
        message = serverMessage(*response);
    }
    if (message.isEmpty()) {
        const int s = status.value_or(0);
        if (status && (s == 401 || s == 403)) {
            message = QStringLiteral("Access denied.");
        } else if (status && s == 404) {
            message = QStringLiteral("Not found.");
        } else if (status && s >= 500) {
            message = QStringLiteral("Server error (%1). Please try again later.").arg(s);
        } else {
            message = error.message().isEmpty() ? QStringLiteral("Unknown network error") : error.message();
            // A 400 without a server message arrives as "The server answered with status code
            // 400." and leaves as "Request failed with status code 400."
            if (message.contains(QLatin1String("validateStatus")) ||
                message.contains(QLatin1String("status code")))
                message = QStringLiteral("Request failed with status code %1.")
                              .arg(status ? QString::number(s) : QStringLiteral("null"));
        }
    }
    return NetworkException(message, status);
}

}  // namespace md
