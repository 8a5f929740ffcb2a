// Bookmarking and opening catalogue songs from the section. After every
// wait the section may be gone (or its route left): nothing is touched,
// shown or opened then.
#include "core/log.h"
#include "features/discover/data/score_loader.h"
#include "features/discover/providers/discover_providers.h"
#include "features/discover/widgets/catalog_section.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"
#include "network/server_not_set_up.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"

namespace md {
namespace {
const QString kLog = QStringLiteral("Discover");

// The route's result is not awaited, so the caller goes on as soon as the navigation has been
// started.
void push(const QString& route) {
    Task<QVariant> pushing = AppRouter::instance().pushNamed(route);
    Q_UNUSED(pushing);
}

// A null messenger means the window was destroyed during a wait; the message is then dropped.
// Messages last 4 seconds unless the caller passes another time.
void snack(const QPointer<QWidget>& messenger, const QString& text, SnackTone tone, int ms = 4000) {
    if (messenger) SnackBar::show(messenger, text, tone, ms);
}

void clearSnacks(const QPointer<QWidget>& messenger) {
    if (messenger) SnackBar::removeAll(messenger);
}

// The null test must come first: the QPointer empties itself when the section is deleted, and only
// a living section can be asked about its route.
bool alive(const QPointer<CatalogSection>& self) {
    return self && AppRouter::instance().isShown(self);
}

// The last field has the form "catalog:" + slug, the same key openCatalogSong looks up first among
// the cached scans.
OmrResult catalogResult(const QString& musicXml, const QString& slug) {
    return OmrResult{musicXml, OmrProvider::cache, 0, std::nullopt,
                     QStringLiteral("catalog:") + slug};
}

// Turns an empty address into "none", so callers need only one test before downloading.
std::optional<QString> nonEmpty(std::optional<QString> url) {
    if (url && url->isEmpty()) return std::nullopt;
    return url;
}
}  // namespace

// Both arguments are taken by value because the coroutine outlives the caller's statement;
// references could dangle after the first wait.
Task<> CatalogSection::toggleBookmark(CatalogSong song, QSet<QString> bookmarked) {
    // A slug held here turns away taps on every song, not just on the one being saved.
    if (savingSlug_) co_return;
    // A song already in the library is left as it is: this path only adds.
    if (bookmarked.contains(song.slug)) {
        savingSlug_.reset();
        co_return;
    }
    // Taken before the first wait, since afterwards "this" may be gone. The window is held
    // separately because messages are shown on it, not on the section.
    QPointer<CatalogSection> self(this);
    QPointer<QWidget> messenger(window());
    const QString slug = song.slug;
    setSaving(slug);
    try {
        std::optional<QString> url;
        // Hosting on demand is tried first and gives the address directly; an already hosted song
        // needs its detail fetched. A song with neither leaves url empty and ends in the "No score
        // available" message.
        if (song.canHostOnDemand()) {
            Task<std::optional<CatalogScoreVersion>> hosting =
                sharedDiscoverRepository()->hostScore(slug);
            const std::optional<CatalogScoreVersion> version = co_await std::move(hosting);
            if (version) url = nonEmpty(version->musicXmlUrl());
        } else if (song.hasHostedScore) {
            Task<std::optional<CatalogSongDetail>> fetching = songDetailProvider().detail(slug);
            const std::optional<CatalogSongDetail> detail = co_await std::move(fetching);
            if (detail) url = detail->firstMusicXmlUrl();
        }
        if (!alive(self)) co_return;
        if (!url) {
            snack(messenger, QStringLiteral("No score available to save."), SnackTone::error);
            self->setSaving(std::nullopt);
            co_return;
        }
        ScoreLoader loader;
        Task<QString> loading = loader.fetchMusicXml(*url);
        const QString musicXml = co_await std::move(loading);
        Task<QString> saving = HiveService::instance().saveCatalogSong(slug, musicXml, song.title);
        co_await std::move(saving);
        // Checked again because the download and the save both suspend. If the user left
        // meanwhile, the song is still stored, only without a message.
        if (!alive(self)) co_return;
        self->setSaving(std::nullopt);
        snack(messenger, song.title + QStringLiteral(" added to library."), SnackTone::success);
    } catch (const std::exception& e) {
        // Logged before the check below, so a failure is recorded even when the section is gone.
        log::write(kLog, QStringLiteral("saving a catalogue song failed: ") + errorText(e));
        if (!alive(self)) co_return;
        self->setSaving(std::nullopt);
        snack(messenger,
              isServerNotSetUp(e) ? serverNotSetUpMessage()
                                  : QStringLiteral("Could not save score to library."),
              SnackTone::error);
    }
}

// Tries the cheapest source first: local copies, then hosting on demand, then the hosted score
// named in the song's detail. Songs with no source end on the audio import page.
Task<> CatalogSection::openCatalogSong(CatalogSong song) {
    QPointer<CatalogSection> self(this);
    QPointer<QWidget> messenger(window());
    const QString slug = song.slug;
    HiveService& hive = HiveService::instance();

    std::optional<QString> local = hive.getCachedScan(QStringLiteral("catalog:") + slug);
    // An empty cached text counts as a miss in both stores, so it leads to a download instead of
    // an empty score.
    if (!local || local->isEmpty()) local = hive.getCachedCatalogScore(slug);
    if (local && !local->isEmpty()) {
        // The result is set before the route is pushed, so the new page can already find it.
        OmrNotifier::instance().setResult(catalogResult(*local, slug));
        push(scoreRoute(slug));
        co_return;
    }
    // Neither hosted nor hostable: no request could give an address, so go to audio import at
    // once.
    if (!song.hasHostedScore && !song.canHostOnDemand()) {
        push(QStringLiteral("/audio-import"));
        co_return;
    }

    std::optional<QString> url;
    if (song.canHostOnDemand()) {
        // Shown for 15 seconds rather than the usual 4 because hosting can take long; it is
        // cleared as soon as the answer arrives.
        snack(messenger, QStringLiteral("Preparing score… this takes a moment."),
              SnackTone::neutral, 15000);
        std::optional<CatalogScoreVersion> version;
        bool failed = false;
        bool noServer = false;
        try {
            Task<std::optional<CatalogScoreVersion>> hosting =
                sharedDiscoverRepository()->hostScore(slug);
            version = co_await std::move(hosting);
        } catch (const std::exception& e) {
            log::write(kLog, QStringLiteral("hosting a catalogue song failed: ") + errorText(e));
            // The handler only records what happened, so success and failure share the one check
            // for a living section below.
            failed = true;
            noServer = isServerNotSetUp(e);
        }
        if (!alive(self)) co_return;
        clearSnacks(messenger);
        if (noServer) {
            // Transcribing needs the server as well: no point in offering it.
            snack(messenger, serverNotSetUpMessage(), SnackTone::error);
            co_return;
        }
        if (failed) {
            snack(messenger, QStringLiteral("Could not prepare score. Try transcribing instead."),
                  SnackTone::error);
            push(QStringLiteral("/audio-import"));
            co_return;
        }
        if (version) url = nonEmpty(version->musicXmlUrl());
    }
    // Reached without an address when the song is not hosted on demand, or when hosting gave no
    // version or an empty address.
    if (!url) {
        std::optional<CatalogSongDetail> detail;
        try {
            Task<std::optional<CatalogSongDetail>> fetching = songDetailProvider().detail(slug);
            detail = co_await std::move(fetching);
        } catch (const std::exception& e) {
            log::write(kLog, QStringLiteral("detail of a catalogue song failed: ") + errorText(e));
            if (isServerNotSetUp(e) && alive(self)) {
                clearSnacks(messenger);
                snack(messenger, serverNotSetUpMessage(), SnackTone::error);
            }
            co_return;
        }
        if (!alive(self)) co_return;
        if (detail) url = detail->firstMusicXmlUrl();
    }
    if (!url) {
        snack(messenger, QStringLiteral("No downloadable score for this song yet."),
              SnackTone::error);
        if (alive(self)) push(QStringLiteral("/audio-import"));
        co_return;
    }

    snack(messenger, QStringLiteral("Loading score…"), SnackTone::neutral);
    try {
        ScoreLoader loader;
        Task<QString> loading = loader.fetchMusicXml(*url);
        const QString musicXml = co_await std::move(loading);
        // Caching sits in the same try as the download: if the write throws, the result is not set
        // and the page is not opened.
        Task<> caching = hive.cacheCatalogScore(slug, musicXml);
        co_await std::move(caching);
        OmrNotifier::instance().setResult(catalogResult(musicXml, slug));
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("loading a catalogue score failed: ") + errorText(e));
        if (!alive(self)) co_return;
        clearSnacks(messenger);
        snack(messenger, QStringLiteral("Could not load that score. Try transcribing instead."),
              SnackTone::error);
        co_return;
    }
    if (!alive(self)) co_return;
    clearSnacks(messenger);
    push(scoreRoute(slug));
}

Task<> CatalogSection::openSlug(QString slug) {
    // Allows one link lookup at a time; a second call during the wait does nothing.
    if (openingSlug_) co_return;
    openingSlug_ = true;
    QPointer<CatalogSection> self(this);
    QPointer<QWidget> messenger(window());
    std::optional<CatalogSongDetail> detail;
    bool noServer = false;
    try {
        Task<std::optional<CatalogSongDetail>> fetching = songDetailProvider().detail(slug);
        detail = co_await std::move(fetching);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("opening a catalogue link failed: ") + errorText(e));
        noServer = isServerNotSetUp(e);
    }
    // Tests only that the section exists, not that its route is shown: the flag must be cleared
    // even when the user has moved on, or later links would be ignored.
    if (!self) co_return;
    self->openingSlug_ = false;
    if (noServer && alive(self)) snack(messenger, serverNotSetUpMessage(), SnackTone::error);
    // The flag is already cleared here, so it guards the lookup but not the opening that follows.
    // A lookup without a detail opens nothing.
    if (!alive(self) || !detail) co_return;
    Task<> opening = self->openCatalogSong(detail->song);
    co_await std::move(opening);
}

}  // namespace md
