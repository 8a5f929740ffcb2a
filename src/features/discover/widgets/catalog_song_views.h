// One catalogue song as a list row or a grid card: thumbnail placeholder,
// title and facts, the bookmark mark (or a progress circle while its save
// runs) and, on cards, the mark that tells how the song opens.
#pragma once
#include <functional>

#include "features/discover/data/catalog_models.h"
#include "shared/widgets/tappable.h"

namespace md {

// Filled when bookmarked, outlined otherwise; a spinner while saving.
class BookmarkMark : public Tappable {
    Q_OBJECT
public:
    BookmarkMark(bool bookmarked, bool saving, QColor color, bool disc, QWidget* parent = nullptr);
    bool isBookmarked() const { return bookmarked_; }
    bool isSaving() const { return saving_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool bookmarked_;
    bool saving_;
    QColor color_;
    bool disc_;
};

// "play" (hosted), "cloud" (hosted on demand) or "audio" (transcribe).
QString openingKind(const CatalogSong& song);

struct SongViewActions {
    std::function<void()> open;
    std::function<void()> bookmark;
};

class CatalogSongRow : public Tappable {
    Q_OBJECT
public:
    CatalogSongRow(const CatalogSong& song, bool bookmarked, bool saving, bool last,
                   SongViewActions actions, QWidget* parent = nullptr);
    const CatalogSong& song() const { return song_; }
    BookmarkMark* mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CatalogSong song_;
    bool last_;
    BookmarkMark* mark_;
};

class CatalogSongCard : public Tappable {
    Q_OBJECT
public:
    CatalogSongCard(const CatalogSong& song, bool bookmarked, bool saving, SongViewActions actions,
                    QWidget* parent = nullptr);
    const CatalogSong& song() const { return song_; }
    BookmarkMark* mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    CatalogSong song_;
    BookmarkMark* mark_;
    QWidget* cover_;
    QWidget* openMark_;
};

// The small facts of a list row (key, bars, tempo only when known, time)
// and the one line of a card (bars, tempo or 120, time joined by " · ").
QStringList listFacts(const CatalogSong& song);
QString cardFactsLine(const CatalogSong& song);

}  // namespace md
