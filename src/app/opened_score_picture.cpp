#include "app/opened_score_picture.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/outside_file.h"
#include "features/library/data/import_service.h"
#include "features/score_viewer/data/engraved_page_cache.h"
#include "features/score_viewer/data/engraved_page_store.h"
#include "shared/utils/file_extension.h"

namespace md {
namespace {
// The file is read again by its import; a large one is not read twice
// on the window's thread before anything is on screen.
constexpr qint64 kLookAheadLimit = 4LL << 20;
}  // namespace

bool openedScoreHasKeptPicture(const QStringList& opened, const QString& pagesFolder) {
    // The opened set is handled by its first file's kind; of scores, the
    // first is the one shown.
    if (opened.isEmpty() || fileGroupOf(extensionOf(opened.first())) != FileGroup::score)
        return false;
    const QString& path = opened.first();
    try {
        const QByteArray bytes = readOutsideFile(path, kLookAheadLimit);
        const QString xml = ImportService::musicXmlFromBytes(bytes, path);
        const EngravedPageStore pages(pagesFolder, EngravedPageStore::kDefaultCapBytes);
        return pages.holdsRevision(EngravedPageKey::revisionOf(xml));
    } catch (const std::exception& e) {
        // Its import reports what is wrong with the file; here it only
        // means the page starts as for any first open.
        log::write(QStringLiteral("Startup"),
                   QStringLiteral("the opened score was not looked at ahead: ") + errorText(e));
        return false;
    }
}

}  // namespace md
