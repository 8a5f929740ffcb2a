// Any bytes as a compressed score, through both readers: the import's
// (container, first rootfile) and the catalogue download's. Each ends in its
// text or its own error, within the entry limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "features/discover/data/catalog_archive.h"
#include "shared/utils/import_exception.h"
#include "shared/utils/mxl_reader.h"
#include "shared/utils/strict_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (md::log::setQuiet(true), true);
    (void)quiet;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString xml = md::extractMusicXmlFromMxl(bytes);
        if (xml.size() > md::kMxlEntryLimit) std::abort();
    } catch (const md::ImportException&) {
    } catch (const md::Utf8DecodeError&) {
    }
    try {
        const QString xml = md::catalogMusicXml(bytes);
        if (!md::looksLikeText(bytes) && xml.size() > md::kCatalogEntryLimit) std::abort();
    } catch (const md::ScoreFormatError&) {
    }
    return 0;
}
