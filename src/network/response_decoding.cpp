/*
 * Turns response bytes into a JSON value and a JSON value into text. decodeResponseBody picks by
 * content type: a non-JSON body becomes a string value, a JSON one goes through parseJsonValue,
 * whose empty result becomes an exception.
 */
#include "network/response_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace md {

bool isJsonContentType(const QString& contentType) {
    // Parameters are cut off first: "Application/Problem+JSON; charset=utf-8" becomes
    // "application/problem+json", which the suffix test accepts.
    const QString mime = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return mime == QLatin1String("application/json") || mime == QLatin1String("text/json") ||
           (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
}

std::optional<QJsonValue> parseJsonValue(const QByteArray& bytes) {
    // QJsonDocument only takes containers: wrap to accept any value.
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The size test turns down input that is valid only because of the wrapping: "1,2" gives two
    // elements, and empty input gives none.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QJsonValue decodeResponseBody(const HttpResponse& response) {
    if (!isJsonContentType(response.contentType)) return QJsonValue(QString::fromUtf8(response.body));
    // Must come before the parse, which would report an empty body as invalid.
    if (response.body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
    const auto value = parseJsonValue(response.body);
    if (!value)
        throw HttpClientError(HttpFailureKind::unknown,
                              QStringLiteral("The server's response is not valid JSON."));
    return *value;
}

QString jsonValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The shortest form has just enough digits to read back as the same double, so 0.1 gives
    // "0.1".
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return {};
}

}  // namespace md
