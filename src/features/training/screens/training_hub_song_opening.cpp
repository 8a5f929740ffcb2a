// The hub's opening of a catalogue song for practice: hosting its score on demand
// or finding it in the song's detail, downloading it and starting the session,
// with a snack bar at each step; a newer opening supersedes an older one.
#include "features/training/screens/training_hub_screen.h"

#include <QPointer>

#include "core/errors.h"
#include "core/log.h"
#include "features/discover/data/score_loader.h"
#include "features/discover/providers/discover_providers.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/training/data/course_path.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "shared/widgets/snack_bar.h"

namespace md {

namespace {

void logOpen(const QString& text) {
    log::write(QStringLiteral("_openCatalogSong"), text);
}

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The hub can be gone after any co_await, and it can also still exist while another page is in
// front. Both count as not alive. The pointer is tested first, so isShown is only asked about an
// existing hub.
bool alive(const QPointer<TrainingHubScreen>& self) {
    return self && AppRouter::instance().isShown(self);
}

void snack(const QPointer<QWidget>& messenger, const QString& text, SnackTone tone, int ms) {
    if (messenger) SnackBar::show(messenger, text, tone, ms);
}

void clearSnacks(const QPointer<QWidget>& messenger) {
    if (messenger) SnackBar::removeAll(messenger);
}

void showAudioImport() {
    Task<QVariant> pushing = AppRouter::instance().pushNamed(QStringLiteral("/audio-import"));
    Q_UNUSED(pushing);
}

// An empty URL is turned into no URL, so the plain `!url` test in openCatalogSong is enough to
// send the opening on to the song's detail.
std::optional<QString> nonEmpty(std::optional<QString> url) {
    if (url && url->isEmpty()) return std::nullopt;
    return url;
}

// Clears the hub's opening flag however the opening ends.
struct OpeningGuard {
    QPointer<TrainingHubScreen> hub;
    std::function<void()> release;
    // Runs on every way out of the coroutine, early co_return and exception alike. The hub is
    // tested first because release dereferences it.
    ~OpeningGuard() {
        if (hub && release) release();
    }
};

}  // namespace

// Runs apart from openCatalogSong, so the opening itself can finish while the practice session is
// still on screen. The wait can be long, hence the tracked pointer instead of `this` after the
// co_await.
Task<> TrainingHubScreen::awaitSessionEnd(Task<QVariant> session) {
    QPointer<TrainingHubScreen> self(this);
    co_await std::move(session);
    // The session may have unlocked the next song and moved the stats.
    if (alive(self)) self->rebuild();
}

Task<> TrainingHubScreen::openCatalogSong(CatalogSong song) {
    // A second start of the same song would open two sessions; another song
    // takes over from one still loading, so a stuck download holds nothing.
    if (opening_ && openingSlug_ == song.slug) co_return;
    // Each opening takes its own number and compares it with openGeneration_ after a wait. If song
    // A took 1 and song B then took 2, A finds 2 on resuming and knows it has been replaced.
    const quint64 generation = ++openGeneration_;
    opening_ = true;
    openingSlug_ = song.slug;
    QPointer<TrainingHubScreen> self(this);
    // Only the newest opening may lower the flag. When A (1) ends while B (2) is still loading,
    // the numbers differ and opening_ stays true for B.
    OpeningGuard guard{self, [self, generation] {
                           if (self->openGeneration_ == generation) self->opening_ = false;
                       }};
    // A destroyed hub does not count as superseded here: this asks only whether a newer song took
    // over. The stricter test, which also wants the hub alive and shown, is `current` below.
    const auto superseded = [self, generation] {
        return self && self->openGeneration_ != generation;
    };
    const auto current = [self, superseded] { return alive(self) && !superseded(); };
    const QString slug = song.slug;
    logOpen(QStringLiteral("Starting open for song: ") + slug +
            QStringLiteral(", hasHostedScore: ") + yesNo(song.hasHostedScore) +
            QStringLiteral(", canHostOnDemand: ") + yesNo(song.canHostOnDemand()));
    // Snack bars are shown on the top-level window rather than on the hub, and the window is
    // tracked too, since it may close during a download.
    QPointer<QWidget> messenger(window());
    std::shared_ptr<DiscoverRepository> repository = sharedDiscoverRepository();

    // With neither a hosted score nor a way to host one there is nothing to download, so the user
    // goes straight to audio import and no request is made.
    if (!song.hasHostedScore && !song.canHostOnDemand()) {
        logOpen(QStringLiteral(
            "Song has no hosted score and cannot host on demand. Routing to audioImport."));
        showAudioImport();
        co_return;
    }

    std::optional<QString> url;
    // Hosting on demand is tried first; the song's detail is asked only when this step leaves no
    // URL.
    if (song.canHostOnDemand()) {
        logOpen(QStringLiteral("Hosting score on demand..."));
        snack(messenger, QStringLiteral("Preparing score… this takes a moment."),
              SnackTone::neutral, 15000);
        std::optional<CatalogScoreVersion> version;
        bool failed = false;
        try {
            Task<std::optional<CatalogScoreVersion>> hosting = repository->hostScore(slug);
            version = co_await std::move(hosting);
        } catch (const std::exception& e) {
            logOpen(QStringLiteral("hostScore failed: ") + errorText(e));
            // The failure is only noted here, so that the check for a newer opening comes before
            // any snack bar or change of page.
            failed = true;
        }
        // This must come before clearSnacks, which removes all the window's snack bars and would
        // take away the message of the song opened meanwhile.
        if (!current()) co_return;
        clearSnacks(messenger);
        if (failed) {
            snack(messenger, QStringLiteral("Could not prepare score. Try transcribing instead."),
                  SnackTone::error, 4000);
            showAudioImport();
            co_return;
        }
        // No version, or a version with an empty URL, is not an error: url stays unset and the
        // detail lookup below gets its turn.
        if (version) url = nonEmpty(version->musicXmlUrl());
        logOpen(QStringLiteral("On demand hosted URL: ") + url.value_or(QStringLiteral("null")));
    }

    // Reached both by songs that were not hosted on demand and by those whose hosting gave no URL.
    if (!url) {
        logOpen(QStringLiteral("URL is null, fetching from detail provider..."));
        std::optional<CatalogSongDetail> detail;
        bool failed = false;
        try {
            Task<std::optional<CatalogSongDetail>> fetching = songDetailProvider().detail(slug);
            detail = co_await std::move(fetching);
        } catch (const std::exception& e) {
            logOpen(QStringLiteral("Failed to fetch song detail: ") + errorText(e));
            failed = true;
        }
        if (!current()) co_return;
        // Unlike a failed hosting, a failed detail lookup leaves the user on the hub with a
        // message and does not open audio import.
        if (failed) {
            clearSnacks(messenger);
            snack(messenger, QStringLiteral("Could not load that score. Try transcribing instead."),
                  SnackTone::error, 4000);
            co_return;
        }
        if (detail) url = detail->firstMusicXmlUrl();
        logOpen(QStringLiteral("Fetched detail URL: ") + url.value_or(QStringLiteral("null")));
    }

    if (!url) {
        logOpen(QStringLiteral("URL is still null. Showing snackbar."));
        snack(messenger, QStringLiteral("No downloadable score for this song yet."),
              SnackTone::error, 4000);
        co_return;
    }

    logOpen(QStringLiteral("Showing loading snackbar..."));
    snack(messenger, QStringLiteral("Loading score…"), SnackTone::neutral, 4000);
    try {
        logOpen(QStringLiteral("Fetching MusicXML from URL: ") + *url);
        ScoreLoader loader;
        Task<QString> loading = loader.fetchMusicXml(*url);
        const QString musicXml = co_await std::move(loading);
        // Deliberately weaker than `current`: if the user merely left the hub, the downloaded
        // score is still stored below. A replaced opening has to stop here, or its late download
        // would overwrite the score of the newer song.
        if (superseded()) {
            logOpen(QStringLiteral("Another song was opened meanwhile; ") + slug +
                    QStringLiteral(" is dropped."));
            co_return;
        }
        logOpen(QStringLiteral("Successfully fetched MusicXML, length: ") +
                QString::number(musicXml.size()) + QStringLiteral(". Setting setResult..."));
        // The result is set before the session page is pushed, so the score is in place when that
        // page opens. The last field ties it to the catalogue: slug "abc" gives "catalog:abc".
        OmrNotifier::instance().setResult(OmrResult{musicXml, OmrProvider::cache, 0, std::nullopt,
                                                    QStringLiteral("catalog:") + slug});
        // From here on the steps touch the screen, so the hub must also be alive and shown. The
        // score stored above stays either way.
        if (!current()) co_return;
        clearSnacks(messenger);
        logOpen(QStringLiteral("Saving pref and navigating to training..."));
        // The song is marked as opened before the session starts. A failing save lands in the
        // catch below, so the session is not opened and the load error is shown.
        Task<> saving =
            HiveService::instance().setPref(QLatin1String(kOpenedPrefPrefix) + slug, true);
        co_await std::move(saving);
        // The save was another wait, so the user may have left or picked another song; without
        // this check a session would open on top of that.
        if (!current()) co_return;
        Task<QVariant> session = AppRouter::instance().pushNamed(QStringLiteral("/training"));
        logOpen(QStringLiteral("Navigation call completed."));
        // Lowered as soon as the session is pushed, so the same song can be started again later.
        // The guard repeats this harmlessly when the coroutine ends.
        self->opening_ = false;
        // The session task is handed over and not awaited here; awaiting it would keep this
        // opening, and its guard, alive until practice ends.
        fireAndForget(self->awaitSessionEnd(std::move(session)), "TrainingHubScreen");
    } catch (const std::exception& e) {
        logOpen(QStringLiteral("Failed to fetch or parse MusicXML: ") + errorText(e));
        // A failure of a replaced or abandoned opening is logged but not shown, so it cannot
        // disturb the page or song the user is on now.
        if (!current()) co_return;
        clearSnacks(messenger);
        snack(messenger, QStringLiteral("Could not load that score. Try transcribing instead."),
              SnackTone::error, 4000);
    }
}

}  // namespace md
