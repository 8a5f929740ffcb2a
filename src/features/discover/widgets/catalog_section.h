// The library's "Discover" section: level chips, the practice card, one
// page of catalogue songs as a list or a grid (bookmarked songs left out),
// loading placeholders and the pagination bar. It bookmarks songs into the
// library and opens them as scores. Reads the catalogue holders; the grid
// toggle and the debounced search arrive from the library screen.
#pragma once
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "core/async.h"
#include "features/discover/data/catalog_layout.h"
#include "features/discover/data/catalog_models.h"

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace md {

class CatalogSongRow;
class CatalogSongCard;
class PaginationBar;
class DiscoverLoadingShimmer;
class RatioGrid;

class CatalogSection : public QWidget {
    Q_OBJECT
public:
    // `libraryScreen` is a LibraryScreen: its grid toggle, search, scroll
    // area and initial slug are followed.
    explicit CatalogSection(QWidget* libraryScreen, QWidget* parent = nullptr);
    ~CatalogSection() override;

    // "catalog:" records' slugs.
    static QSet<QString> bookmarkedSlugs(const QList<QVariantMap>& records);
    // "/score?id=" + the URI-component encoding of "catalog:" + slug.
    static QString scoreRoute(const QString& slug);

    void selectLevel(std::optional<QString> level);
    void search(const QString& trimmedText);
    void goToPage(int page);
    Task<> toggleBookmark(CatalogSong song, QSet<QString> bookmarked);
    Task<> openCatalogSong(CatalogSong song);
    Task<> openSlug(QString slug);

    bool isGrid() const { return isGrid_; }
    const std::optional<QString>& savingSlug() const { return savingSlug_; }
    QList<CatalogSongRow*> rows() const;
    QList<CatalogSongCard*> cards() const;
    PaginationBar* paginationBar() const;
    DiscoverLoadingShimmer* loadingShimmer() const;
    bool showsNoScores() const;
    // The failure shown for the last search, or nothing.
    QString failureText() const;
    RatioGrid* grid() const;
    QToolButton* levelChip(const QString& label) const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    QWidget* buildLevelChips();
    QWidget* buildList(const QList<CatalogSong>& songs, const QSet<QString>& bookmarked);
    QWidget* buildGrid(const QList<CatalogSong>& songs, const QSet<QString>& bookmarked);
    void setSaving(std::optional<QString> slug);
    bool isShown() const;
    bool isCurrent(const QWidget* w) const;

    QPointer<QWidget> screen_;
    bool isGrid_ = true;
    std::optional<QString> savingSlug_;
    bool openingSlug_ = false;
    std::optional<PagerWidth> builtPager_;
    QVBoxLayout* body_ = nullptr;
};

}  // namespace md
