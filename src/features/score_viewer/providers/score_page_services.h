// What the score page view needs of its neighbours, as replaceable hooks:
// the score records (title, thumbnail), the catalogue (song titles),
// playback (play, pause, skip) and the add-page sheet. defaults() is what
// the app uses; tests and the app frame may replace parts of it.
#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/score_viewer/data/engraved_page_cache.h"

class QWidget;

namespace md {

struct ScorePageServices {
    // "title" of the first score record whose "id" or "hash" is the id; empty
    // when none matches.
    std::function<QString(const QString& scoreId)> storedTitle;
    std::function<std::optional<QString>(const QString& scoreId)> storedThumbnail;
    std::function<Task<>(QString scoreId, QString base64Image)> updateThumbnail;
    // The catalogue song title of a slug (the cached detail, else fetched);
    // none when the catalogue has no such song; throws when the fetch fails.
    std::function<Task<std::optional<QString>>(QString slug)> catalogTitle;

    std::function<bool()> isPlaying;
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void(int measure)> skipToMeasure;
    // Hands the shown score to playback so it plays what the page shows.
    std::function<void(QString musicXml, std::optional<QString> scoreId)> loadPlayback;

    // Opens the add-page sheet over the given view.
    std::function<void(QWidget* over)> openAddPageSheet;

    int thumbnailDelayMs = 2500;

    // The kept picture of an engraved page (none when missing), and keeping
    // one; unset, nothing is kept and the live page is always waited for.
    std::function<std::optional<QImage>(const EngravedPageKey& key)> keptPage;
    std::function<void(EngravedPageKey key, QImage picture)> keepPage;
    // The transposition the score will be shown in.
    std::function<int()> transposition;

    // The process-wide services: the score records come from HiveService;
    // playback, the catalogue and the add-page sheet are wired by the app
    // frame through setDefaults (unset hooks log and do nothing).
    static ScorePageServices defaults();
    static void setDefaults(ScorePageServices services);
};

}  // namespace md
