// What features need of the REST client: GET and POST by path against the
// two services of the back end. Bodies come back decoded (JSON value for a
// JSON response, else a string value). Every failure is a NetworkException.
#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

#include "core/async.h"

namespace md {

// A request body: nothing, a JSON value, or JSON text already encoded (when
// member order matters).
class JsonBody {
public:
    JsonBody() = default;
    JsonBody(const QJsonObject& object) : bytes_(QJsonDocument(object).toJson(QJsonDocument::Compact)) {}
    JsonBody(const QJsonArray& array) : bytes_(QJsonDocument(array).toJson(QJsonDocument::Compact)) {}
    static JsonBody encoded(QByteArray json) {
        JsonBody body;
        body.bytes_ = std::move(json);
        return body;
    }
    const std::optional<QByteArray>& bytes() const { return bytes_; }

private:
    std::optional<QByteArray> bytes_;
};

class RestClient {
public:
    virtual ~RestClient() = default;
    virtual Task<QJsonValue> get(QString path, QVariantMap queryParams = {},
                                 std::optional<std::chrono::milliseconds> receiveTimeout = {}) = 0;
    virtual Task<QJsonValue> post(QString path, JsonBody data = {},
                                  std::optional<std::chrono::milliseconds> receiveTimeout = {}) = 0;
};

}  // namespace md
