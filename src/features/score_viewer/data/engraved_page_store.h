// The pictures of engraved pages kept in a folder of the cache, as PNG files
// named by their key; the folder never holds more than its cap.
#pragma once
#include <QImage>
#include <QString>
#include <optional>

#include "features/score_viewer/data/engraved_page_cache.h"

namespace md {

class EngravedPageStore {
public:
    EngravedPageStore(QString folder, qint64 capBytes);

    // None when the picture is missing or unreadable.
    std::optional<QImage> find(const EngravedPageKey& key) const;
    // Writes the picture whole or not at all, then evicts the oldest
    // pictures beyond the cap. Safe to call from a worker thread.
    bool keep(const EngravedPageKey& key, const QImage& picture) const;
    // Whether an untransposed picture of this revision is kept, at any width.
    bool holdsRevision(const QByteArray& revision) const;

    const QString& folder() const { return folder_; }
    // The "engraved_pages" folder of the user's cache.
    static QString defaultFolder();
    static constexpr qint64 kDefaultCapBytes = 48ll * 1024 * 1024;

private:
    void evict() const;

    QString folder_;
    qint64 capBytes_;
};

}  // namespace md
