// Any bytes as a job document from the document store: its typed fields are
// unwrapped into plain JSON, whatever their nesting or types.
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

#include "jobs/firestore_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) return 0;
    const QJsonObject fields = md::fromFirestoreFields(doc.object().value(QLatin1String("fields")).toObject());
    (void)QJsonDocument(fields).toJson(QJsonDocument::Compact);
    return 0;
}
