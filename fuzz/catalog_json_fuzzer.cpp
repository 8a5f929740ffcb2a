// Any bytes as each answer of the catalogue: a search page, a song with its
// versions, one version, a practice section. A wrong shape is the
// catalogue's type error, never a crash.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "features/discover/data/catalog_models.h"
#include "network/response_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (md::log::setQuiet(true), true);
    (void)quiet;
    const auto body =
        md::parseJsonValue(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!body) return 0;
    try {
        (void)md::CatalogSearchPage::fromResponse(*body);
    } catch (const md::AppError&) {
    }
    try {
        const auto detail = md::CatalogSongDetail::fromJson(*body);
        (void)detail.firstMusicXmlUrl();
        (void)detail.song.subtitle();
    } catch (const md::AppError&) {
    }
    try {
        (void)md::CatalogScoreVersion::fromJson(*body).musicXmlUrl();
    } catch (const md::AppError&) {
    }
    try {
        (void)md::PracticeSectionPage::fromResponse(*body);
    } catch (const md::AppError&) {
    }
    return 0;
}
