// How the REST client reads a response body: JSON for a JSON content type
// (any top-level value; an empty body reads as null), text otherwise.
#pragma once
#include <QJsonValue>
#include <optional>

#include "network/http_types.h"

namespace md {

bool isJsonContentType(const QString& contentType);
// Any JSON value, scalars included; nothing when the bytes are not JSON.
std::optional<QJsonValue> parseJsonValue(const QByteArray& bytes);
// Throws HttpClientError (unknown) when a JSON body does not parse.
QJsonValue decodeResponseBody(const HttpResponse& response);
// Text form of a JSON value as shown to a user: strings as they are, numbers
// in their shortest form, null as empty, containers as compact JSON.
QString jsonValueText(const QJsonValue& value);

}  // namespace md
