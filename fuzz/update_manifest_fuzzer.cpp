// Any bytes as the release manifest: an offer or none, never a crash; an
// offer always names an address the policy allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "features/update/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const qint64 own : {qint64(0), qint64(41)}) {
        const auto offer = md::readUpdateManifest(body, QStringLiteral("linux"), own, [](const QString& a) {
            return a.startsWith(QLatin1String("https://"));
        });
        if (offer && !offer->url.startsWith(QLatin1String("https://"))) std::abort();
    }
    return 0;
}
