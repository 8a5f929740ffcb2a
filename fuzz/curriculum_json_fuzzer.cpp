// Any bytes as the served curriculum: a curriculum or its format error.
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

#include "features/practice/data/academy_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) return 0;
    try {
        (void)md::AcademyCurriculum::fromJson(doc.object());
    } catch (const md::AcademyFormatError&) {
    }
    return 0;
}
