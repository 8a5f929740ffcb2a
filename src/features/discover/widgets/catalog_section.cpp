/*
 * Draws the catalogue section by tearing down its whole column and building it anew when the
 * results, query, page, stored scans, grid mode, saving mark or pager width change. A level, text
 * or page choice does not alter the views directly: it sets the query or page holder, whose
 * signals lead to a new search and a rebuild. Replaced views are marked stale, hidden and deleted
 * later, so for a while old and new ones are both children; the lookup methods at the end skip the
 * stale ones. Bookmarked songs are known from the stored records and taken out before drawing.
 */
#include "features/discover/widgets/catalog_section.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "features/discover/providers/discover_providers.h"
#include "features/discover/widgets/catalog_song_views.h"
#include "features/discover/widgets/discover_loading_shimmer.h"
#include "features/discover/widgets/pagination_bar.h"
#include "features/discover/widgets/ratio_grid.h"
#include "features/library/data/library_hooks.h"
#include "features/library/screens/library_screen.h"
#include "features/library/widgets/promo_cards.h"
#include "hive/hive_service.h"
#include "network/server_not_set_up.h"
#include "routing/app_router.h"
#include "shared/widgets/horizontal_strip.h"
#include "shared/widgets/toggle_pill.h"

namespace md {
namespace {

// What went wrong, and what still works without the catalogue.
QString catalogFailureText(const QString& error) {
    // The error stands between two fixed sentences with only a space after it, so it should bring
    // its own full stop: "Timed out." gives "The search failed. Timed out. Your library ...".
    return QStringLiteral("The search failed. ") + error +
           QStringLiteral(
               " Your library and the scores you import still work offline; "
               "Retry searches again.");
}

// Empties the layout from the front until takeAt returns null. The caller of takeAt owns the item,
// and deleting an item does not delete its widget, so the two are released separately; nested
// layouts are emptied first.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Later: a tapped view may be the one that asked for the rebuild.
            w->setProperty("stale", true);
            // Deletion waits for the event loop, so the old view is hidden now to keep it from
            // showing beside its replacement.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

QToolButton* chip(const QString& label, bool selected, QWidget* parent) {
    // levelChip searches for this same prefix and label, such as "Level_Easy", so both must change
    // together.
    QToolButton* b = togglePill(QStringLiteral("Level_") + label, label, parent);
    b->setChecked(selected);
    b->setFixedHeight(32);
    return b;
}

}  // namespace

// Not part of a view that a rebuild has already replaced.
bool CatalogSection::isCurrent(const QWidget* w) const {
    // Only the view taken from the layout carries the mark, so a chip or row inside it is judged
    // by walking up its parents as far as this section.
    for (const QWidget* p = w; p && p != this; p = p->parentWidget())
        if (p->property("stale").toBool()) return false;
    return true;
}

CatalogSection::CatalogSection(QWidget* libraryScreen, QWidget* parent)
    : QWidget(parent), screen_(libraryScreen) {
    setObjectName(QStringLiteral("CatalogSection"));
    auto* library = qobject_cast<LibraryScreen*>(libraryScreen);
    if (library) {
        // The signal reports only later changes, so the present mode is read here first.
        isGrid_ = library->isGrid();
        connect(library, &LibraryScreen::gridChanged, this, [this](bool grid) {
            isGrid_ = grid;
            rebuild();
        });
        connect(library, &LibraryScreen::catalogSearchRequested, this, &CatalogSection::search);
    }
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(16);

    connect(&discoverPageResultsProvider(), &NotifierBase::changed, this, &CatalogSection::rebuild);
    connect(&discoverQueryProvider(), &NotifierBase::changed, this, &CatalogSection::rebuild);
    connect(&discoverPageProvider(), &NotifierBase::changed, this, &CatalogSection::rebuild);
    // The stored scans decide which songs count as bookmarked and are left out, so a change there
    // needs a rebuild too.
    connect(HiveService::instance().scansListenable(), &ScansListenable::changed, this,
            &CatalogSection::rebuild);
    rebuild();

    const QString slug = library ? library->initialSlug() : QString();
    if (!slug.isEmpty()) {
        // Runs after the constructor has returned, and not at all when the section is destroyed
        // before then.
        QTimer::singleShot(0, this, [this, slug] { fireAndForget(openSlug(slug), "Discover"); });
    }
}

CatalogSection::~CatalogSection() = default;

QSet<QString> CatalogSection::bookmarkedSlugs(const QList<QVariantMap>& records) {
    QSet<QString> out;
    for (const QVariantMap& r : records) {
        const QString hash = r.value(QStringLiteral("hash")).toString();
        // The prefix has 8 characters: "catalog:moon" gives "moon". A record without a hash yields
        // an empty string and is passed over.
        if (hash.startsWith(QStringLiteral("catalog:"))) out.insert(hash.mid(8));
    }
    return out;
}

QString CatalogSection::scoreRoute(const QString& slug) {
    // The listed extra characters stay as they are, as in encodeURIComponent; the colon does not,
    // so the slug "a b" gives "/score?id=catalog%3Aa%20b".
    return QStringLiteral("/score?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("catalog:") + slug, "!*'()"));
}

bool CatalogSection::isShown() const {
    return AppRouter::instance().isShown(this);
}

void CatalogSection::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A resize calls for new views only when the window crosses into another pager width;
    // otherwise the layout just stretches the ones it has.
    if (builtPager_ != pagerWidthFor(window()->width())) rebuild();
}

void CatalogSection::rebuild() {
    clearLayout(body_);
    const QList<QVariantMap> records = HiveService::instance().isOpen()
                                           ? HiveService::instance().getAllScans()
                                           : QList<QVariantMap>{};
    const QSet<QString> bookmarked = bookmarkedSlugs(records);
    const DiscoverPageResults& results = discoverPageResultsProvider().state();
    QList<CatalogSong> songs;
    if (results.value) {
        for (const CatalogSong& s : results.value->songs)
            if (!bookmarked.contains(s.slug)) songs.append(s);
    }
    const int totalPages = results.value ? results.value->totalPages : 1;

    body_->addWidget(buildLevelChips());
    const int streak =
        LibraryHooks::instance().practiceStreak ? LibraryHooks::instance().practiceStreak() : 0;
    auto* practice = new PracticePromoCard(streak, this);
    connect(practice, &PracticePromoCard::tapped, this, [] {
        Task<QVariant> pushing = AppRouter::instance().pushNamed(QStringLiteral("/practice"));
        Q_UNUSED(pushing);
    });
    body_->addWidget(practice);

    // A failed search says so; the songs of the last page that loaded stay below.
    // Without a server there is nothing to retry: that says only what is missing.
    const bool failed = !results.isLoading && results.error && !results.serverNotSetUp;
    if (failed) {
        auto* failure = new QLabel(catalogFailureText(*results.error), this);
        failure->setObjectName(QStringLiteral("CatalogFailed"));
        // A label would otherwise guess the format, and an error text holding tags could be drawn
        // as rich text.
        failure->setTextFormat(Qt::PlainText);
        failure->setWordWrap(true);
        failure->setAlignment(Qt::AlignCenter);
        failure->setStyleSheet(
            QStringLiteral("color: #FF4D4D; font-size: 14px; padding: 24px 24px 8px;"));
        body_->addWidget(failure);
        auto* retry = new QPushButton(QStringLiteral("Retry"), this);
        retry->setObjectName(QStringLiteral("CatalogRetry"));
        retry->setCursor(Qt::PointingHandCursor);
        retry->setStyleSheet(QStringLiteral(
            "QPushButton { background: #0A1422; color: #FFFFFF; border: 0; border-radius: 10px;"
            " padding: 8px 20px; font-size: 14px; font-weight: 600; }"));
        // Query and page are unchanged, so the search is asked for directly.
        connect(retry, &QPushButton::clicked, this,
                [] { discoverPageResultsProvider().refresh(); });
        body_->addWidget(retry, 0, Qt::AlignHCenter);
    }
    if (!songs.isEmpty()) {
        body_->addWidget(isGrid_ ? buildGrid(songs, bookmarked) : buildList(songs, bookmarked));
    } else if (!results.isLoading && !failed) {
        auto* none = new QLabel(
            results.serverNotSetUp ? serverNotSetUpMessage() : QStringLiteral("No scores found."),
            this);
        none->setWordWrap(true);
        none->setObjectName(QStringLiteral("CatalogEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #5C6470; font-size: 14px; padding: 24px;"));
        body_->addWidget(none);
    }
    if (results.isLoading) {
        // An empty section gets a fuller set of placeholders, 6 cells or 5 rows; below songs kept
        // from the last page, 2 cells or 1 row are added.
        const int count = isGrid_ ? (songs.isEmpty() ? 6 : 2) : (songs.isEmpty() ? 5 : 1);
        body_->addWidget(new DiscoverLoadingShimmer(isGrid_, count, this));
    }
    // Recorded even when no bar is drawn, because resizeEvent compares against it; left unset, it
    // would differ from each width and each resize would rebuild.
    builtPager_ = pagerWidthFor(window()->width());
    if (!results.isLoading && totalPages > 1) {
        body_->addWidget(new PaginationBar(
            discoverPageProvider().state(), totalPages, *builtPager_,
            [this](int page) { goToPage(page); }, this));
    }
}

QWidget* CatalogSection::buildLevelChips() {
    auto* scroll = new HorizontalStrip(this);
    scroll->setObjectName(QStringLiteral("LevelChips"));
    // The 32 is the height set in chip, so the two must change together.
    scroll->setFixedHeight(32 + 12);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const std::optional<QString> level = discoverQueryProvider().state().level;
    auto* all = chip(QStringLiteral("All"), !level, strip);
    connect(all, &QToolButton::clicked, this, [this] { selectLevel(std::nullopt); });
    row->addWidget(all);
    for (const char* name : {"easy", "intermediate", "professional"}) {
        const QString value = QString::fromLatin1(name);
        // The label gets a capital while the query keeps the plain value: "easy" shows as "Easy".
        // Without a chosen level no comparison holds, and only All is checked.
        auto* b = chip(value.left(1).toUpper() + value.mid(1), level == value, strip);
        connect(b, &QToolButton::clicked, this, [this, value] { selectLevel(value); });
        row->addWidget(b);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    return scroll;
}

QWidget* CatalogSection::buildList(const QList<CatalogSong>& songs,
                                   const QSet<QString>& bookmarked) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("CatalogList"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("#CatalogList { background: #FBF8F1; border: 1px solid #DDD3BA;"
                       " border-radius: 16px; }"));
    auto* column = new QVBoxLayout(panel);
    // Leaves room for the 1 px border, which the rows would otherwise cover.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    for (int i = 0; i < songs.size(); ++i) {
        // Copied, since the actions outlive the list, which is local to rebuild.
        const CatalogSong song = songs.at(i);
        SongViewActions actions;
        actions.open = [this, song] { fireAndForget(openCatalogSong(song), "Discover"); };
        // The set is a snapshot from this rebuild; a change of the stored scans builds new views
        // with a new one.
        actions.bookmark = [this, song, bookmarked] {
            fireAndForget(toggleBookmark(song, bookmarked), "Discover");
        };
        column->addWidget(new CatalogSongRow(song, bookmarked.contains(song.slug),
                                             savingSlug_ == song.slug, i + 1 == songs.size(),
                                             actions, panel));
    }
    return panel;
}

QWidget* CatalogSection::buildGrid(const QList<CatalogSong>& songs,
                                   const QSet<QString>& bookmarked) {
    auto* grid = new RatioGrid(0.72, catalogColumns, this);
    grid->setObjectName(QStringLiteral("CatalogGrid"));
    for (const CatalogSong& song : songs) {
        SongViewActions actions;
        actions.open = [this, song] { fireAndForget(openCatalogSong(song), "Discover"); };
        actions.bookmark = [this, song, bookmarked] {
            fireAndForget(toggleBookmark(song, bookmarked), "Discover");
        };
        grid->addCell(new CatalogSongCard(song, bookmarked.contains(song.slug),
                                          savingSlug_ == song.slug, actions));
    }
    return grid;
}

void CatalogSection::selectLevel(std::optional<QString> level) {
    DiscoverQueryNotifier& query = discoverQueryProvider();
    // Query and page are set in the same turn, so the results notifier searches once, for the new
    // level on page 1; staying on page 4 could run past the end of a shorter result.
    query.set(level ? query.state().copyWith(std::nullopt, level)
                    : query.state().copyWith(std::nullopt, std::nullopt, true));
    discoverPageProvider().set(1);
}

void CatalogSection::search(const QString& trimmedText) {
    DiscoverQueryNotifier& query = discoverQueryProvider();
    // Trims again, so callers may hand over raw text: " bach " searches for "bach".
    query.set(query.state().copyWith(trimmedText.trimmed()));
    discoverPageProvider().set(1);
}

void CatalogSection::goToPage(int page) {
    // A page below 1 becomes 1; the last page is left to the caller.
    discoverPageProvider().set(std::max(1, page));
    // The screen may be gone or of another type, so the cast is checked before the view is
    // scrolled back to the top.
    if (auto* library = qobject_cast<LibraryScreen*>(screen_.data());
        library && library->scrollArea())
        library->scrollArea()->verticalScrollBar()->setValue(0);
}

void CatalogSection::setSaving(std::optional<QString> slug) {
    savingSlug_ = std::move(slug);
    // Rows and cards take the saving mark when they are built, so a new mark needs new views.
    rebuild();
}

QList<CatalogSongRow*> CatalogSection::rows() const {
    QList<CatalogSongRow*> out;
    for (auto* r : findChildren<CatalogSongRow*>())
        if (isCurrent(r)) out.append(r);
    return out;
}

QList<CatalogSongCard*> CatalogSection::cards() const {
    QList<CatalogSongCard*> out;
    for (auto* c : findChildren<CatalogSongCard*>())
        if (isCurrent(c)) out.append(c);
    return out;
}

PaginationBar* CatalogSection::paginationBar() const {
    for (auto* p : findChildren<PaginationBar*>())
        if (isCurrent(p)) return p;
    return nullptr;
}

DiscoverLoadingShimmer* CatalogSection::loadingShimmer() const {
    for (auto* s : findChildren<DiscoverLoadingShimmer*>())
        if (isCurrent(s)) return s;
    return nullptr;
}

RatioGrid* CatalogSection::grid() const {
    for (auto* g : findChildren<RatioGrid*>(QStringLiteral("CatalogGrid")))
        if (isCurrent(g)) return g;
    return nullptr;
}

QToolButton* CatalogSection::levelChip(const QString& label) const {
    for (auto* b : findChildren<QToolButton*>(QStringLiteral("Level_") + label))
        if (isCurrent(b)) return b;
    return nullptr;
}

QString CatalogSection::failureText() const {
    for (auto* l : findChildren<QLabel*>(QStringLiteral("CatalogFailed")))
        if (isCurrent(l)) return l->text();
    return {};
}

bool CatalogSection::showsNoScores() const {
    // The message about a server that is not set up uses the same label name, so it counts here as
    // well.
    for (auto* l : findChildren<QLabel*>(QStringLiteral("CatalogEmpty")))
        if (isCurrent(l)) return true;
    return false;
}

}  // namespace md
