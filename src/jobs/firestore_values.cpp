/*
 * Strips the type wrappers from wire values by mutual recursion: a set of fields converts each
 * member, and a map or array value leads back into the same two functions, so nesting is kept. A
 * value with no known type member becomes null instead of an error.
 */
#include "jobs/firestore_values.h"

#include <QJsonArray>

namespace md {

QJsonValue fromFirestoreValue(const QJsonObject& value) {
    if (value.contains(QLatin1String("stringValue"))) return value.value(QLatin1String("stringValue")).toString();
    if (value.contains(QLatin1String("integerValue"))) {
        // Sent as text (64-bit); a number is accepted too.
        const QJsonValue v = value.value(QLatin1String("integerValue"));
        // Goes through a double, so integers are exact only up to 2^53: "9007199254740993" reads
        // as 9007199254740992. Text that is no number gives 0.
        return v.isString() ? QJsonValue(v.toString().toDouble()) : QJsonValue(v.toDouble());
    }
    if (value.contains(QLatin1String("doubleValue"))) {
        const QJsonValue v = value.value(QLatin1String("doubleValue"));
        return v.isString() ? QJsonValue(v.toString().toDouble()) : QJsonValue(v.toDouble());
    }
    if (value.contains(QLatin1String("booleanValue"))) return value.value(QLatin1String("booleanValue")).toBool();
    if (value.contains(QLatin1String("timestampValue"))) return value.value(QLatin1String("timestampValue")).toString();
    if (value.contains(QLatin1String("referenceValue"))) return value.value(QLatin1String("referenceValue")).toString();
    if (value.contains(QLatin1String("bytesValue"))) return value.value(QLatin1String("bytesValue")).toString();
    if (value.contains(QLatin1String("geoPointValue"))) return value.value(QLatin1String("geoPointValue")).toObject();
    if (value.contains(QLatin1String("mapValue")))
        return fromFirestoreFields(value.value(QLatin1String("mapValue")).toObject().value(QLatin1String("fields")).toObject());
    if (value.contains(QLatin1String("arrayValue"))) {
        QJsonArray out;
        // A missing "values" gives an empty array, as a missing "fields" above gives an empty
        // object. An element that is not an object becomes null, so the others keep their
        // positions.
        const QJsonArray values = value.value(QLatin1String("arrayValue")).toObject().value(QLatin1String("values")).toArray();
        for (const auto& v : values) out.append(fromFirestoreValue(v.toObject()));
        return out;
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonObject fromFirestoreFields(const QJsonObject& fields) {
    QJsonObject out;
    for (auto it = fields.begin(); it != fields.end(); ++it) out.insert(it.key(), fromFirestoreValue(it.value().toObject()));
    return out;
}

}  // namespace md
