// The audio import's links: a pasted address checked and sent to the server,
// or downloaded here through the video-site client, with candidates for a
// streaming track, a stall timeout and a size cap on what arrives.
#include "features/audio_import/providers/audio_import_notifier.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QElapsedTimer>

#include "core/analytics.h"
#include "features/audio_import/data/link/link_rules.h"
#include "features/audio_import/data/link/yt_dlp_video_site_client.h"
#include "features/audio_import/providers/audio_import_lines.h"
#include "jobs/completion_signal.h"
#include "network/dio_network_client.h"
#include "network/network_exception.h"

namespace md {

using namespace audio_import_lines;

namespace {

// The download was given up because the flow moved on.
class DownloadAborted : public AppError {
public:
    // Both link entry points catch this type ahead of their general handler and log their own
    // line, so this text never becomes an error state.
    DownloadAborted() : AppError(QStringLiteral("download aborted")) {}
};

// Raised by the stall timer in _receive; its text tells a download that stopped midway from one
// that never delivered a byte.
class StallTimeoutError : public AppError {
public:
    using AppError::AppError;
    std::chrono::milliseconds duration() const { return AudioImportNotifier::kStallTimeout; }
};

// Joined with + rather than arg(), so a title containing something like "%1" is shown as it
// stands.
QString readingMessage(const QString& title) {
    return QStringLiteral("Reading \u201C") + title + QStringLiteral("\u201D\u2026");
}

}  // namespace

// Sorts the link into one of three routes: a recognised platform goes through the backend, a music
// service link leads to a choice of videos, and the rest is treated as a video address. Failures
// on these routes end in the handlers below. _begin comes first, so even an address refused here
// ends a download that was running.
Task<> AudioImportNotifier::importFromUrl(QString text) {
    const quint64 generation = _begin();
    const QString address = normalizeYouTubeUrl(text.trimmed());
    if (!address.startsWith(QLatin1String("http://")) &&
        !address.startsWith(QLatin1String("https://"))) {
        _set(generation,
             AudioImportError(
                 QStringLiteral("Please enter a valid URL starting with http:// or https://"),
                 AudioImportIdle{}));
        co_return;
    }
    logLine(QStringLiteral("importFromUrl start \u2014 url=") + address);
    const std::optional<QString> platform = platformForLink(address);
    // A recognised platform wins: the music check is skipped once platformForLink has an answer.
    // An address matched by neither is reported as "youtube" in the event and takes the video
    // route.
    const bool music = !platform && isMusicServiceLink(address);
    Analytics::instance().logEvent(
        QStringLiteral("link_import_started"),
        {{QStringLiteral("platform"),
          platform ? *platform : (music ? QStringLiteral("spotify") : QStringLiteral("youtube"))}});
    _set(generation, AudioImportDownloading{QStringLiteral("Resolving link\u2026"), std::nullopt, 0,
                                            std::nullopt});
    try {
        if (platform) {
            logLine(*platform + QStringLiteral(" link detected, downloading via backend"));
            auto downloading = _downloadViaBackend(generation, address, *platform);
            co_await std::move(downloading);
            logLine(QStringLiteral("importFromUrl done"));
        } else if (music) {
            logLine(QStringLiteral("Spotify link detected, resolving candidates"));
            auto resolving = _resolveSpotifyCandidates(generation, address);
            co_await std::move(resolving);
        } else {
            auto downloading = _downloadYouTubeAudio(generation, address);
            co_await std::move(downloading);
            logLine(QStringLiteral("importFromUrl done"));
        }
    } catch (const DownloadAborted&) {
        // Leaving quietly matters here: a newer operation owns the state by now, so there is
        // nothing to report on screen.
        logLine(QStringLiteral("importFromUrl left: the flow moved on"));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("importFromUrl ERROR: ") + errorText(e));
        // The idle state stored with the error is what retry() goes back to, so the user lands on
        // the empty import screen rather than in the failed download.
        _set(generation,
             AudioImportError(QStringLiteral("Could not read audio from the provided link.\n\n") +
                                  errorMessageOf(e),
                              AudioImportIdle{}));
    }
}

// Second half of the music service route: takes one of the candidates offered by
// _resolveSpotifyCandidates and downloads it like a pasted video link. It starts its own
// generation, as the search that produced the list has already finished.
Task<> AudioImportNotifier::selectCandidate(YouTubeCandidate candidate) {
    const quint64 generation = _begin();
    logLine(QStringLiteral("candidate selected: ") + candidate.title + QStringLiteral(" (") +
            candidate.videoId + QStringLiteral(")"));
    _set(generation,
         AudioImportDownloading{readingMessage(candidate.title), std::nullopt, 0, std::nullopt});
    try {
        auto downloading = _downloadYouTubeAudio(generation, candidate.watchUrl());
        co_await std::move(downloading);
    } catch (const DownloadAborted&) {
        logLine(QStringLiteral("selectCandidate left: the flow moved on"));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("selectCandidate ERROR: ") + errorText(e));
        _set(generation,
             AudioImportError(QStringLiteral("Could not read audio from the selected video.\n\n") +
                                  errorMessageOf(e),
                              AudioImportIdle{}));
    }
}

// Has no abort hook, so a newer operation does not interrupt the request. The answer is still
// awaited, and _set then drops it because the generation is old.
Task<> AudioImportNotifier::_downloadViaBackend(quint64 generation, QString address,
                                                QString platform) {
    _set(generation, AudioImportDownloading{QStringLiteral("Fetching audio from ") +
                                                platformLabel(platform) + QStringLiteral("\u2026"),
                                            std::nullopt, 0, std::nullopt});
    auto importing = _repo->importLink(address, platform);
    LinkImportAudio audio = co_await std::move(importing);
    logLine(QStringLiteral("backend download complete \u2014 \"") + audio.title +
            QStringLiteral("\" (") + QString::number(audio.bytes.size()) +
            QStringLiteral(" bytes)"));
    _set(generation, AudioImportPicked{audio.title, std::move(audio.bytes), true});
}

// Turns a track link into at most three videos to choose from and downloads nothing itself. The
// flow pauses in AudioImportPickingTrack until selectCandidate is called.
Task<> AudioImportNotifier::_resolveSpotifyCandidates(quint64 generation, QString address) {
    _set(generation,
         AudioImportDownloading{QStringLiteral("Spotify detected \u2014 reading track\u2026"),
                                std::nullopt, 0, std::nullopt});
    auto looking = deps_.music->trackInfo(address);
    const TrackInfo track = co_await std::move(looking);
    // Stops before a video client is created, so an abandoned flow does not start a search.
    if (!_isCurrent(generation)) throw DownloadAborted();
    // The search text puts the artist first and the label puts the title first: artist "Ann" with
    // title "Blue" searches for "Ann Blue" and shows "Blue — Ann". Without an artist both are just
    // the title.
    const QString query =
        track.artist ? *track.artist + QLatin1Char(' ') + track.title : track.title;
    const QString label =
        track.artist ? track.title + QStringLiteral(" \u2014 ") + *track.artist : track.title;
    logLine(QStringLiteral("Spotify track=\"") + track.title + QStringLiteral("\" artist=\"") +
            track.artist.value_or(QString()) + QStringLiteral("\" query=\"") + query +
            QStringLiteral("\""));
    _set(generation, AudioImportDownloading{QStringLiteral("Searching YouTube for \u201C") + label +
                                                QStringLiteral("\u201D\u2026"),
                                            std::nullopt, 0, std::nullopt});
    std::unique_ptr<VideoSiteClient> client = deps_.videoSites();
    try {
        auto searching = client->search(query);
        const QList<VideoSearchHit> hits = co_await std::move(searching);
        QList<YouTubeCandidate> candidates;
        for (const VideoSearchHit& hit : hits) {
            // Live entries are skipped before counting, so they take up no place among the three.
            // With five hits of which the second is live, the first, third and fourth are offered.
            if (hit.isLive) continue;
            candidates.append({hit.videoId, hit.title, hit.author, formatDuration(hit.duration),
                               thumbnailUrlFor(hit.videoId)});
            if (candidates.size() == 3) break;
        }
        // Reached when the search found nothing and also when it found live entries alone. Thrown
        // inside the try so the client is closed on the way out.
        if (candidates.isEmpty())
            throw VideoSiteError(QStringLiteral("No YouTube results found for \u201C") + label +
                                 QStringLiteral("\u201D"));
        logLine(QStringLiteral("Spotify candidates: ") + QString::number(candidates.size()) +
                QStringLiteral(", first=\"") + candidates.first().title + QStringLiteral("\""));
        _set(generation, AudioImportPickingTrack{label, candidates});
    } catch (...) {
        // close() is called by hand on both paths; an early exit added to this function has to
        // call it too.
        client->close();
        throw;
    }
    client->close();
}

// Reads the video's details, picks one audio stream and receives it whole before setting the
// picked state. Used for pasted links and for chosen candidates; errors are passed on to those
// callers after the client is closed.
Task<> AudioImportNotifier::_downloadYouTubeAudio(quint64 generation, QString address) {
    std::unique_ptr<VideoSiteClient> client = deps_.videoSites();
    try {
        _set(generation, AudioImportDownloading{QStringLiteral("Reading video info\u2026"),
                                                std::nullopt, 0, std::nullopt});
        auto reading = client->video(address);
        const VideoDetails video = co_await std::move(reading);
        // The abort hook exists only once _receive has started, so until then these generation
        // checks after each wait are what ends an abandoned flow.
        if (!_isCurrent(generation)) throw DownloadAborted();
        logLine(QStringLiteral("video=\"") + video.title + QStringLiteral("\" id=") +
                video.videoId);
        auto listing = client->audioStreams(video.videoId, kVideoPlayerClients);
        const QList<AudioStreamInfo> streams = co_await std::move(listing);
        if (!_isCurrent(generation)) throw DownloadAborted();
        QList<AudioStreamInfo> candidates;
        for (const auto& s : streams)
            if (s.container.compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0)
                candidates.append(s);
        // MP4 is a preference, not a requirement: a video without such a stream falls back to the
        // full list, and only an empty list is an error. That check also guarantees that
        // max_element below has an element to return.
        if (candidates.isEmpty()) candidates = streams;
        if (candidates.isEmpty())
            throw VideoSiteError(QStringLiteral("This video has no audio stream."));
        // The highest bitrate wins; among equal bitrates max_element returns the first in the
        // list.
        const AudioStreamInfo best =
            *std::max_element(candidates.begin(), candidates.end(),
                              [](const AudioStreamInfo& a, const AudioStreamInfo& b) {
                                  return a.bitrate < b.bitrate;
                              });
        logLine(QStringLiteral("audio stream: ") + QString::number(best.bitrate) +
                QLatin1Char(' ') + best.container + QStringLiteral(" total=") +
                formatBytes(best.sizeBytes));
        auto receiving = _receive(generation, *client, best, readingMessage(video.title));
        QByteArray bytes = co_await std::move(receiving);
        logLine(QStringLiteral("download complete \u2014 ") + formatBytes(bytes.size()));
        _set(generation, AudioImportPicked{video.title, std::move(bytes), true});
    } catch (...) {
        client->close();
        throw;
    }
    client->close();
}

// Collects the stream's chunks in memory and returns them joined. Completion, a stream error, the
// size cap, the stall timer and the abort hook all end in Reception::finish, and the first of them
// decides the outcome. The coroutine waits for that one signal, closes the stream and then returns
// the bytes or rethrows the stored error.
Task<QByteArray> AudioImportNotifier::_receive(quint64 generation, VideoSiteClient& client,
                                               AudioStreamInfo stream, QString message) {
    // Owned by the coroutine through run; the handlers, the timer and the abort hook hold weak
    // pointers. A callback that comes after the coroutine has ended finds nothing to lock and does
    // nothing, and the timer stored inside does not keep its own owner alive.
    struct Reception {
        CompletionSignal signal;
        QList<QByteArray> chunks;
        qint64 received = 0;
        bool finished = false;
        std::exception_ptr error;
        std::unique_ptr<TimerHandle> stall;
        // Later calls are ignored, so an error arriving after completion cannot replace the
        // result. The fields are set before the signal goes out, because the waiting coroutine
        // reads error once it resumes; an empty error means success.
        void finish(std::exception_ptr e = {}) {
            if (finished) return;
            finished = true;
            error = e;
            stall.reset();
            Q_EMIT signal.completed();
        }
    };
    const qint64 total = stream.sizeBytes;
    // A size below 1 counts as unknown: progress then has no fraction, and the cap can be applied
    // only to the bytes as they arrive.
    const std::optional<qint64> knownTotal =
        total >= 1 ? std::optional<qint64>(total) : std::nullopt;
    const QString tooLarge = QStringLiteral(
        "The audio of this video is larger than 25 MB. Please choose a shorter video.");
    // With a known size the refusal comes before the download starts. A stream exactly at the
    // limit is let through.
    if (knownTotal && *knownTotal > kMaxImportAudioBytes) {
        logLine(QStringLiteral("audio stream refused: ") + formatBytes(*knownTotal));
        throw VideoSiteError(tooLarge);
    }
    auto run = std::make_shared<Reception>();
    std::weak_ptr<Reception> weak = run;
    std::shared_ptr<TimerSource> timers = deps_.timers;
    // Called once before the download and again for each accepted chunk. Storing the new handle
    // drops the previous one, so the 20 seconds are meant to run from the latest chunk and do not
    // limit the whole download.
    std::function<void()> armStall = [weak, timers]() {
        auto r = weak.lock();
        if (!r || r->finished) return;
        r->stall = timers->startSingleShot(kStallTimeout, [weak] {
            auto r = weak.lock();
            if (!r) return;
            const QString text =
                r->received > 0
                    ? QStringLiteral("Reading stalled after ") + formatBytes(r->received) +
                          QLatin1Char('.')
                    : QStringLiteral(
                          "Could not start reading audio (stream throttled by YouTube).");
            r->finish(std::make_exception_ptr(StallTimeoutError(text)));
        });
    };
    // The stopwatch and lastLogMs are captured by reference in onChunk and live in this coroutine,
    // so the download has to be closed before the function is left.
    QElapsedTimer stopwatch;
    stopwatch.start();
    qint64 lastLogMs = 0;
    _set(generation,
         AudioImportDownloading{message, knownTotal ? std::optional<double>(0.0) : std::nullopt, 0,
                                knownTotal});
    AudioStreamHandlers handlers;
    handlers.onChunk = [this, weak, armStall, generation, message, knownTotal, tooLarge, &stopwatch,
                        &lastLogMs](const QByteArray& chunk) {
        auto r = weak.lock();
        // Chunks can still come in between finish and the closing of the stream; they must not
        // change the byte count or set progress again.
        if (!r || r->finished) return;
        // Past the limit the download is ended, which stops the program.
        if (r->received + chunk.size() > kMaxImportAudioBytes) {
            logLine(QStringLiteral("download stopped past ") + formatBytes(kMaxImportAudioBytes));
            r->finish(std::make_exception_ptr(VideoSiteError(tooLarge)));
            return;
        }
        if (r->received == 0)
            logLine(QStringLiteral("first chunk received (") + formatBytes(chunk.size()) +
                    QLatin1Char(')'));
        r->chunks.append(chunk);
        r->received += chunk.size();
        armStall();
        // Capped at 1.0 because more bytes may arrive than the stream announced. For example,
        // 3,000,000 of 4,000,000 bytes gives 0.75, logged as 75%.
        const std::optional<double> fraction =
            knownTotal
                ? std::optional<double>(std::min(1.0, double(r->received) / double(*knownTotal)))
                : std::nullopt;
        const qint64 elapsed = stopwatch.elapsed();
        // Limits the log to one line per 750 ms, while the state is updated for each chunk. After
        // a line at 800 ms the next can come at 1550 ms at the earliest.
        if (elapsed - lastLogMs >= 750) {
            QString line = QStringLiteral("downloading ");
            if (fraction) line += QString::number(int(*fraction * 100)) + QStringLiteral("% ");
            line += formatBytes(r->received);
            if (knownTotal) line += QLatin1Char('/') + formatBytes(*knownTotal);
            // Average since the stopwatch started, including the wait for the first chunk: 512,000
            // bytes after 2000 ms is 500 KB in 2 s, so 250 KB/s.
            const double rate =
                elapsed < 1 ? 0.0 : double(r->received) / 1024.0 / (double(elapsed) / 1000.0);
            line += QLatin1Char(' ') + QString::number(rate, 'f', 0) + QStringLiteral(" KB/s");
            logLine(line);
            lastLogMs = elapsed;
        }
        _set(generation, AudioImportDownloading{message, fraction, r->received, knownTotal});
    };
    handlers.onDone = [weak] {
        if (auto r = weak.lock()) r->finish();
    };
    handlers.onError = [weak](const QString& error) {
        if (auto r = weak.lock()) r->finish(std::make_exception_ptr(VideoSiteError(error)));
    };
    // Armed before the download begins, so a stream that never sends a chunk also times out.
    armStall();
    std::unique_ptr<AudioStreamDownload> download = client.download(stream, handlers);
    abortDownload_ = [weak] {
        if (auto r = weak.lock()) r->finish(std::make_exception_ptr(DownloadAborted()));
    };
    // A handler may already have finished the run before this point. The signal would then have
    // gone out with nobody waiting, and awaiting it would never return.
    if (!run->finished) co_await qCoro(&run->signal, &CompletionSignal::completed);
    // Closing the stream before anything else: no handler runs after this.
    download.reset();
    run->stall.reset();
    // After an abort a newer flow may have installed its own hook here, so the hook is cleared
    // only while this generation is still current.
    if (_isCurrent(generation)) abortDownload_ = nullptr;
    // Rethrown only after the stream and the timer are released, so the caller's handlers run with
    // the download closed.
    if (run->error) std::rethrow_exception(run->error);
    // received is the sum of the chunk sizes, so one reservation holds the joined result without
    // growing it again.
    QByteArray joined;
    joined.reserve(run->received);
    for (const QByteArray& chunk : run->chunks) joined += chunk;
    co_return joined;
}

}  // namespace md
