#include "features/audio_import/providers/audio_import_notifier.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include "core/analytics.h"
#include "core/log.h"
#include "core/outside_file.h"
#include "features/audio_import/data/audio_assets_storage.h"
#include "features/audio_import/data/link/link_rules.h"
#include "features/audio_import/data/link/yt_dlp_video_site_client.h"
#include "hive/hive_service.h"
#include "jobs/completion_signal.h"
#include "network/dio_network_client.h"
#include "network/network_exception.h"
#include "shared/utils/audio_trimmer.h"

namespace md {
namespace {

void logLine(const QString& message) {
    log::writeRaw(QStringLiteral("[AudioImport] ") + message);
}

QString msText(const TrimBound& bound) {
    return bound ? QString::number(bound->count()) : QStringLiteral("null");
}
std::optional<qint64> msValue(const TrimBound& bound) {
    if (!bound) return std::nullopt;
    return bound->count();
}

// The download was given up because the flow moved on.
class DownloadAborted : public AppError {
public:
    DownloadAborted() : AppError(QStringLiteral("download aborted")) {}
};

class StallTimeoutError : public AppError {
public:
    using AppError::AppError;
    std::chrono::milliseconds duration() const { return AudioImportNotifier::kStallTimeout; }
};

class NoScoreError : public AppError {
public:
    NoScoreError() : AppError(QStringLiteral("Transcription returned no score.")) {}
};

// Never destroyed: its REST client must not outlive the event loop at exit.
std::unique_ptr<AudioImportNotifier>& instanceSlot() {
    static auto* slot = new std::unique_ptr<AudioImportNotifier>();
    return *slot;
}

QString readingMessage(const QString& title) {
    return QStringLiteral("Reading \u201C") + title + QStringLiteral("\u201D\u2026");
}

}  // namespace

AudioImportNotifier::AudioImportNotifier(AudioImportNotifierDeps deps)
    : Notifier<AudioImportState>(AudioImportIdle{}), deps_(std::move(deps)) {
    if (!deps_.repo) {
        AudioImportApiDeps api;
        api.client = std::make_shared<DioNetworkClient>();
        api.timers = deps_.timers;
        deps_.repo =
            std::make_shared<AudioImportRepository>(std::make_shared<AudioImportApiService>(api));
    }
    _repo = deps_.repo;
    if (!deps_.trim)
        deps_.trim = [](QByteArray bytes, std::chrono::milliseconds start,
                        std::chrono::milliseconds end) {
            return AudioTrimmer::trim(std::move(bytes), start, end);
        };
    if (!deps_.videoSites)
        deps_.videoSites = [] { return std::make_unique<YtDlpVideoSiteClient>(); };
    if (!deps_.music) deps_.music = std::make_shared<HttpMusicServiceLookup>();
}

AudioImportNotifier::~AudioImportNotifier() {
    _begin();
}

AudioImportNotifier& AudioImportNotifier::instance() {
    if (!instanceSlot()) instanceSlot() = std::make_unique<AudioImportNotifier>();
    return *instanceSlot();
}

void AudioImportNotifier::install(std::unique_ptr<AudioImportNotifier> notifier) {
    instanceSlot() = std::move(notifier);
}

quint64 AudioImportNotifier::_begin() {
    handedOver_ = false;
    const quint64 generation = ++generation_;
    if (abortDownload_) {
        auto abort = std::move(abortDownload_);
        abortDownload_ = nullptr;
        abort();  // closes the running download before anything new starts
    }
    return generation;
}

void AudioImportNotifier::_set(quint64 generation, AudioImportState next) {
    if (!_isCurrent(generation)) return;
    handedOver_ = false;
    setState(std::move(next));
}

QString AudioImportNotifier::errorMessageOf(const std::exception& e) {
    if (const auto* network = dynamic_cast<const NetworkException*>(&e)) return network->message();
    return errorText(e);
}

TranscriptionProvider AudioImportNotifier::_readSavedTranscriptionProvider() const {
    const HiveService& hive = HiveService::instance();
    if (!hive.isOpen()) return TranscriptionProvider::pianoTranscription;
    return transcriptionProviderFromWire(hive.getPrefOr<QString>(kTranscriptionProviderPref, {}));
}

TranscriptionEngraver AudioImportNotifier::_readSavedEngraver() const {
    const HiveService& hive = HiveService::instance();
    if (!hive.isOpen()) return TranscriptionEngraver::musescoreRaw;
    return transcriptionEngraverFromWire(hive.getPrefOr<QString>(kTranscriptionEngraverPref, {}));
}

Task<std::optional<QByteArray>> AudioImportNotifier::_trim(const QByteArray& bytes,
                                                           std::chrono::milliseconds start,
                                                           std::chrono::milliseconds end) {
    try {
        auto trimming = deps_.trim(bytes, start, end);
        auto trimmed = co_await std::move(trimming);
        co_return trimmed;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("local trim failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

// ---- files and recordings ------------------------------------------------

Task<> AudioImportNotifier::pickAudio() {
    if (_isPicking) co_return;
    if (!deps_.picker) {
        logLine(QStringLiteral("No file picker on this platform"));
        co_return;
    }
    _isPicking = true;
    std::optional<QString> path;
    try {
        auto picking = deps_.picker->pickAudioFile();
        path = co_await std::move(picking);
    } catch (...) {
        _isPicking = false;
        throw;
    }
    if (!path || path->isEmpty()) {
        _isPicking = false;
        co_return;
    }
    const QFileInfo info(*path);
    const quint64 generation = _begin();
    if (info.size() > kMaxImportAudioBytes) {
        _isPicking = false;
        _set(generation,
             AudioImportError(
                 QStringLiteral("\u201C%1\u201D is larger than 25 MB. Please choose a shorter "
                                "recording.")
                     .arg(info.fileName()),
                 AudioImportIdle{}));
        co_return;
    }
    try {
        auto reading = readOutsideFileInBackground(*path, kMaxImportAudioBytes);
        QByteArray bytes = co_await std::move(reading);
        logLine(QStringLiteral("Picked file: ") + info.fileName() + QStringLiteral(", size: ") +
                QString::number(bytes.size()) + QStringLiteral(" bytes"));
        _set(generation, AudioImportPicked{info.fileName(), std::move(bytes), false});
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Picked file could not be read: ") + errorText(e));
        _set(generation, AudioImportError(errorMessageOf(e), AudioImportIdle{}));
    }
    _isPicking = false;
}

void AudioImportNotifier::pickRecorded(QByteArray bytes) {
    logLine(QStringLiteral("Recorded clip: recording.m4a, size: ") + QString::number(bytes.size()) +
            QStringLiteral(" bytes"));
    const quint64 generation = _begin();
    _set(generation, AudioImportPicked{QStringLiteral("recording.m4a"), std::move(bytes), false});
}

void AudioImportNotifier::handOver(QString fileName, QByteArray bytes) {
    if (bytes.size() > kMaxImportAudioBytes) return handOverTooLarge(std::move(fileName));
    const quint64 generation = _begin();
    _set(generation, AudioImportPicked{std::move(fileName), std::move(bytes), false});
    handedOver_ = true;
}

void AudioImportNotifier::handOverTooLarge(QString fileName) {
    const quint64 generation = _begin();
    _set(generation,
         AudioImportError(
             QStringLiteral("\u201C%1\u201D is larger than 25 MB. Please choose a shorter "
                            "recording.")
                 .arg(fileName),
             AudioImportIdle{}));
    handedOver_ = true;
}

bool AudioImportNotifier::takeHandOver() {
    const bool kept = handedOver_;
    handedOver_ = false;
    return kept;
}

void AudioImportNotifier::retry() {
    const AudioImportState now = state();
    const quint64 generation = _begin();
    if (const auto* error = std::get_if<AudioImportError>(&now)) {
        _set(generation, error->previousState());
    } else {
        _set(generation, AudioImportIdle{});
    }
}

AudioImportState AudioImportNotifier::reset() {
    const quint64 generation = _begin();
    _set(generation, AudioImportIdle{});
    return state();
}

// ---- separation and transcription ----------------------------------------

// Trims on this machine when it can, so the server gets the shorter audio and
// no trim bounds; otherwise the bounds travel with the whole file.
Task<AudioImportNotifier::PreparedAudio> AudioImportNotifier::_prepareAudio(
    QString operation, QString fileName, QByteArray bytes, TrimBound trimStart, TrimBound trimEnd) {
    logLine(operation + QStringLiteral(" start: file=") + fileName + QStringLiteral(", bytes=") +
            QString::number(bytes.size()) + QStringLiteral(", trimStartMs=") +
            msText(trimStart) + QStringLiteral(", trimEndMs=") + msText(trimEnd));
    PreparedAudio prepared{bytes, trimStart, trimEnd};
    if (trimStart && trimEnd) {
        auto trimming = _trim(bytes, *trimStart, *trimEnd);
        const auto trimmed = co_await std::move(trimming);
        if (trimmed) {
            prepared = PreparedAudio{*trimmed, std::nullopt, std::nullopt};
            logLine(operation + QStringLiteral(" local trim succeeded: bytes=") +
                    QString::number(prepared.audio.size()));
        }
    }
    logLine(operation + QStringLiteral(" sending to repo: bytes=") +
            QString::number(prepared.audio.size()) + QStringLiteral(", trimStartMs=") +
            msText(prepared.trimStart) + QStringLiteral(", trimEndMs=") +
            msText(prepared.trimEnd));
    co_return PreparedAudio{prepared};
}

Task<> AudioImportNotifier::splitStems(StemModel model, TrimBound trimStart, TrimBound trimEnd) {
    const auto* current = std::get_if<AudioImportPicked>(&state());
    if (!current) co_return;
    const AudioImportPicked picked = *current;
    const quint64 generation = _begin();
    _set(generation, AudioImportSplitting{picked.fileName, 0});
    try {
        const QString operation = QStringLiteral("splitStems");
        auto preparing = _prepareAudio(operation, picked.fileName, picked.bytes, trimStart, trimEnd);
        const PreparedAudio prepared = co_await std::move(preparing);
        const QByteArray& audio = prepared.audio;
        const TrimBound& sendStart = prepared.trimStart;
        const TrimBound& sendEnd = prepared.trimEnd;
        PercentCallback progress = [this, generation](int percent) {
            const auto* splitting = std::get_if<AudioImportSplitting>(&state());
            if (splitting && _isCurrent(generation))
                _set(generation, splitting->withProgress(percent));
        };
        auto splitting =
            _repo->splitStems(audio, model, progress, msValue(sendStart), msValue(sendEnd));
        StemSplitResult result = co_await std::move(splitting);
        QByteArray source = result.originalTrimmed.value_or(audio);
        _set(generation, AudioImportSplit{picked.fileName, std::move(source), std::move(result),
                                          picked.fromLink});
    } catch (const std::exception& e) {
        _set(generation, AudioImportError(errorMessageOf(e), picked));
    }
}

Task<std::optional<QString>> AudioImportNotifier::_saveToLibrary(QString fileName,
                                                                 TranscriptionResult result,
                                                                 QString source, QStringList tags) {
    if (!result.musicXml) co_return std::nullopt;
    const QString title = scoreTitleFor(fileName, source == QLatin1String("link"));
    const QString origin =
        QStringLiteral("audio_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    auto saving = HiveService::instance().saveScan(origin, *result.musicXml, title, tags);
    const QString key = co_await std::move(saving);
    Analytics::instance().scoreImported(source);
    co_return key;
}

Task<> AudioImportNotifier::transcribeFullAudio(TrimBound trimStart, TrimBound trimEnd) {
    const auto* current = std::get_if<AudioImportPicked>(&state());
    if (!current) co_return;
    const AudioImportPicked picked = *current;
    const TranscriptionProvider provider = _readSavedTranscriptionProvider();
    const TranscriptionEngraver engraver = _readSavedEngraver();
    const quint64 generation = _begin();
    _set(generation, AudioImportTranscribing{std::nullopt, picked, std::nullopt, 0});
    try {
        const QString operation = QStringLiteral("transcribeFullAudio");
        auto preparing = _prepareAudio(operation, picked.fileName, picked.bytes, trimStart, trimEnd);
        const PreparedAudio prepared = co_await std::move(preparing);
        const QByteArray& audio = prepared.audio;
        const TrimBound& sendStart = prepared.trimStart;
        const TrimBound& sendEnd = prepared.trimEnd;
        PercentCallback progress = [this, generation](int percent) {
            const auto* running = std::get_if<AudioImportTranscribing>(&state());
            if (running && _isCurrent(generation)) _set(generation, running->withProgress(percent));
        };
        auto transcribing = _repo->transcribe(audio, std::nullopt, engraver, progress, provider,
                                              msValue(sendStart), msValue(sendEnd));
        TranscriptionResult result = co_await std::move(transcribing);
        QStringList tags;
        if (provider == TranscriptionProvider::pianoTranscription)
            tags.append(QStringLiteral("Piano"));
        logLine(
            QStringLiteral("transcribeFullAudio complete. musicXmlLength=") +
            (result.musicXml ? QString::number(result.musicXml->size()) : QStringLiteral("null")));
        if (!result.musicXml) throw NoScoreError();
        auto saving = _saveToLibrary(
            picked.fileName, result,
            picked.fromLink ? QStringLiteral("link") : QStringLiteral("audio"), tags);
        const std::optional<QString> scanId = co_await std::move(saving);
        bool saved = true;
        if (scanId) {
            auto storing =
                saveAudioAssetsToDisk(result.midi, result.originalTrimmed.value_or(audio), *scanId,
                                      std::nullopt, std::nullopt);
            saved = co_await std::move(storing);
        }
        _set(generation, AudioImportDone{std::move(result), scanId, saved});
    } catch (const std::exception& e) {
        _set(generation, AudioImportError(errorMessageOf(e), picked));
    }
}

Task<> AudioImportNotifier::transcribeStems(QList<StemType> stems, TrimBound trimStart,
                                            TrimBound trimEnd) {
    const auto* current = std::get_if<AudioImportSplit>(&state());
    if (!current) co_return;
    const AudioImportSplit split = *current;
    if (stems.isEmpty()) {
        _set(_begin(),
             AudioImportError(QStringLiteral("No stems selected for transcription."), split));
        co_return;
    }
    QList<QByteArray> audios;
    QStringList labels;
    for (StemType type : stems) {
        const auto found = std::find_if(split.result.stems.begin(), split.result.stems.end(),
                                        [type](const Stem& s) { return s.type == type; });
        if (found == split.result.stems.end()) {
            _set(_begin(), AudioImportError(QStringLiteral("Stem \"") + displayLabel(type) +
                                                QStringLiteral("\" not available in split result."),
                                            split));
            co_return;
        }
        audios.append(found->bytes);
        labels.append(displayLabel(type));
    }
    const TranscriptionProvider provider = _readSavedTranscriptionProvider();
    const TranscriptionEngraver engraver = _readSavedEngraver();
    const quint64 generation = _begin();
    _set(generation, AudioImportTranscribing{split, std::nullopt, stems, 0});
    try {
        logLine(QStringLiteral("transcribeStems start: stems=") +
                labels.join(QStringLiteral(", ")) + QStringLiteral(", trimStart=") +
                msText(trimStart) + QStringLiteral(", trimEnd=") + msText(trimEnd));
        PercentCallback progress = [this, generation](int percent) {
            const auto* running = std::get_if<AudioImportTranscribing>(&state());
            if (running && _isCurrent(generation)) _set(generation, running->withProgress(percent));
        };
        auto transcribing = _repo->transcribe(std::nullopt, audios, engraver, progress, provider,
                                              msValue(trimStart), msValue(trimEnd));
        TranscriptionResult result = co_await std::move(transcribing);
        QStringList tags = labels;
        if (provider == TranscriptionProvider::pianoTranscription)
            tags.append(QStringLiteral("Piano"));
        logLine(
            QStringLiteral("transcribeStems complete. musicXmlLength=") +
            (result.musicXml ? QString::number(result.musicXml->size()) : QStringLiteral("null")));
        if (!result.musicXml) throw NoScoreError();
        auto saving =
            _saveToLibrary(split.fileName, result,
                           split.fromLink ? QStringLiteral("link") : QStringLiteral("audio"), tags);
        const std::optional<QString> scanId = co_await std::move(saving);
        bool saved = true;
        if (scanId) {
            QByteArray audio = split.bytes;
            QList<Stem> allStems = split.result.stems;
            if (trimStart && trimEnd) {
                auto trimming = _trim(audio, *trimStart, *trimEnd);
                if (auto trimmed = co_await std::move(trimming)) audio = *trimmed;
                for (Stem& stem : allStems) {
                    auto stemTrim = _trim(stem.bytes, *trimStart, *trimEnd);
                    if (auto trimmed = co_await std::move(stemTrim)) stem.bytes = *trimmed;
                }
            }
            auto storing = saveAudioAssetsToDisk(result.midi, audio, *scanId, stems, allStems);
            saved = co_await std::move(storing);
        }
        _set(generation, AudioImportDone{std::move(result), scanId, saved});
    } catch (const std::exception& e) {
        _set(generation, AudioImportError(errorMessageOf(e), split));
    }
}

// ---- links ---------------------------------------------------------------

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
        logLine(QStringLiteral("importFromUrl left: the flow moved on"));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("importFromUrl ERROR: ") + errorText(e));
        _set(generation,
             AudioImportError(QStringLiteral("Could not read audio from the provided link.\n\n") +
                                  errorMessageOf(e),
                              AudioImportIdle{}));
    }
}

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

Task<> AudioImportNotifier::_resolveSpotifyCandidates(quint64 generation, QString address) {
    _set(generation,
         AudioImportDownloading{QStringLiteral("Spotify detected \u2014 reading track\u2026"),
                                std::nullopt, 0, std::nullopt});
    auto looking = deps_.music->trackInfo(address);
    const TrackInfo track = co_await std::move(looking);
    if (!_isCurrent(generation)) throw DownloadAborted();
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
            if (hit.isLive) continue;
            candidates.append({hit.videoId, hit.title, hit.author, formatDuration(hit.duration),
                               thumbnailUrlFor(hit.videoId)});
            if (candidates.size() == 3) break;
        }
        if (candidates.isEmpty())
            throw VideoSiteError(QStringLiteral("No YouTube results found for \u201C") + label +
                                 QStringLiteral("\u201D"));
        logLine(QStringLiteral("Spotify candidates: ") + QString::number(candidates.size()) +
                QStringLiteral(", first=\"") + candidates.first().title + QStringLiteral("\""));
        _set(generation, AudioImportPickingTrack{label, candidates});
    } catch (...) {
        client->close();
        throw;
    }
    client->close();
}

Task<> AudioImportNotifier::_downloadYouTubeAudio(quint64 generation, QString address) {
    std::unique_ptr<VideoSiteClient> client = deps_.videoSites();
    try {
        _set(generation, AudioImportDownloading{QStringLiteral("Reading video info\u2026"),
                                                std::nullopt, 0, std::nullopt});
        auto reading = client->video(address);
        const VideoDetails video = co_await std::move(reading);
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
        if (candidates.isEmpty()) candidates = streams;
        if (candidates.isEmpty())
            throw VideoSiteError(QStringLiteral("This video has no audio stream."));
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

Task<QByteArray> AudioImportNotifier::_receive(quint64 generation, VideoSiteClient& client,
                                               AudioStreamInfo stream, QString message) {
    struct Reception {
        CompletionSignal signal;
        QList<QByteArray> chunks;
        qint64 received = 0;
        bool finished = false;
        std::exception_ptr error;
        std::unique_ptr<TimerHandle> stall;
        void finish(std::exception_ptr e = {}) {
            if (finished) return;
            finished = true;
            error = e;
            stall.reset();
            Q_EMIT signal.completed();
        }
    };
    const qint64 total = stream.sizeBytes;
    const std::optional<qint64> knownTotal =
        total >= 1 ? std::optional<qint64>(total) : std::nullopt;
    const QString tooLarge = QStringLiteral(
        "The audio of this video is larger than 25 MB. Please choose a shorter video.");
    if (knownTotal && *knownTotal > kMaxImportAudioBytes) {
        logLine(QStringLiteral("audio stream refused: ") + formatBytes(*knownTotal));
        throw VideoSiteError(tooLarge);
    }
    auto run = std::make_shared<Reception>();
    std::weak_ptr<Reception> weak = run;
    std::shared_ptr<TimerSource> timers = deps_.timers;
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
        const std::optional<double> fraction =
            knownTotal
                ? std::optional<double>(std::min(1.0, double(r->received) / double(*knownTotal)))
                : std::nullopt;
        const qint64 elapsed = stopwatch.elapsed();
        if (elapsed - lastLogMs >= 750) {
            QString line = QStringLiteral("downloading ");
            if (fraction) line += QString::number(int(*fraction * 100)) + QStringLiteral("% ");
            line += formatBytes(r->received);
            if (knownTotal) line += QLatin1Char('/') + formatBytes(*knownTotal);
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
    armStall();
    std::unique_ptr<AudioStreamDownload> download = client.download(stream, handlers);
    abortDownload_ = [weak] {
        if (auto r = weak.lock()) r->finish(std::make_exception_ptr(DownloadAborted()));
    };
    if (!run->finished) co_await qCoro(&run->signal, &CompletionSignal::completed);
    // Closing the stream before anything else: no handler runs after this.
    download.reset();
    run->stall.reset();
    if (_isCurrent(generation)) abortDownload_ = nullptr;
    if (run->error) std::rethrow_exception(run->error);
    QByteArray joined;
    joined.reserve(run->received);
    for (const QByteArray& chunk : run->chunks) joined += chunk;
    co_return joined;
}

}  // namespace md
