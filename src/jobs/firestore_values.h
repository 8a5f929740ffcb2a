// The typed values of the document store's REST wire format, read into
// plain JSON ("stringValue" -> string, "integerValue" -> number, ...).
#pragma once
#include <QJsonObject>
#include <QJsonValue>

namespace md {

QJsonValue fromFirestoreValue(const QJsonObject& value);
// The "fields" object of a document.
QJsonObject fromFirestoreFields(const QJsonObject& fields);

}  // namespace md
