// The one holder of the audio import flow (audioImportProvider): a picked,
// recorded, dropped or linked piece of audio becomes stems or, through
// transcription, a score record with its recording beside it.
// Every operation starts a generation; only the current generation sets the
// state, so a flow that was reset or replaced never reaches the screen,
// while a finished transcription still keeps its record and folder.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async.h"
#include "core/notifier.h"
#include "core/outside_file.h"
#include "features/audio_import/data/audio_import_api_service.h"
#include "features/audio_import/data/link/music_service_lookup.h"
#include "features/audio_import/data/link/video_site_client.h"
#include "features/audio_import/data/models/audio_import_state.h"
#include "jobs/timer_source.h"

namespace md {

using TrimBound = std::optional<std::chrono::milliseconds>;
using AudioTrimFn = std::function<Task<std::optional<QByteArray>>(
    QByteArray bytes, std::chrono::milliseconds start, std::chrono::milliseconds end)>;

// The platform's file picker for one audio file; nothing when cancelled.
class AudioFilePicker {
public:
    virtual ~AudioFilePicker() = default;
    virtual Task<std::optional<QString>> pickAudioFile() = 0;
};

// Audio larger than this is refused before it is read (the upload card's limit).
inline constexpr qint64 kMaxImportAudioBytes = kImportAudioFileLimit;

struct AudioImportNotifierDeps {
    std::shared_ptr<AudioImportRepository> repo;  // over a new REST client when null
    AudioTrimFn trim;                             // AudioTrimmer::trim when empty
    VideoSiteClientFactory videoSites;            // the yt-dlp client when empty
    std::shared_ptr<MusicServiceLookup> music;    // the plain HTTP lookups when null
    std::shared_ptr<AudioFilePicker> picker;      // none: pickAudio logs and stops
    std::shared_ptr<TimerSource> timers = TimerSource::eventLoop();
};

class AudioImportNotifier : public Notifier<AudioImportState> {
public:
    static constexpr std::chrono::milliseconds kStallTimeout{20000};

    explicit AudioImportNotifier(AudioImportNotifierDeps deps = {});
    ~AudioImportNotifier() override;

    // The process-wide holder; install() replaces it (the app at start-up,
    // tests with fakes).
    static AudioImportNotifier& instance();
    static void install(std::unique_ptr<AudioImportNotifier> notifier);

    Task<> pickAudio();
    void pickRecorded(QByteArray bytes);
    // A file dropped on the window or opened from the desktop, handed over
    // just before "/audio-import" opens.
    void handOver(QString fileName, QByteArray bytes);
    // The same for a file larger than the limit, refused without being read.
    void handOverTooLarge(QString fileName);
    // True once after handOver while its picked state is still current: the
    // screen keeps that file; any other leftover state it resets.
    bool takeHandOver();

    Task<> importFromUrl(QString text);
    Task<> selectCandidate(YouTubeCandidate candidate);
    Task<> splitStems(StemModel model, TrimBound trimStart = {}, TrimBound trimEnd = {});
    Task<> transcribeFullAudio(TrimBound trimStart = {}, TrimBound trimEnd = {});
    Task<> transcribeStems(QList<StemType> stems, TrimBound trimStart = {}, TrimBound trimEnd = {});
    void retry();
    AudioImportState reset();

    static QString errorMessageOf(const std::exception& e);  // _getErrorMessage

private:
    quint64 _begin();
    bool _isCurrent(quint64 generation) const { return generation == generation_; }
    void _set(quint64 generation, AudioImportState next);
    struct PreparedAudio {
        QByteArray audio;
        TrimBound trimStart;
        TrimBound trimEnd;
    };
    Task<PreparedAudio> _prepareAudio(QString operation, QString fileName, QByteArray bytes,
                                      TrimBound trimStart, TrimBound trimEnd);
    Task<std::optional<QByteArray>> _trim(const QByteArray& bytes, std::chrono::milliseconds start,
                                          std::chrono::milliseconds end);
    Task<std::optional<QString>> _saveToLibrary(QString fileName, TranscriptionResult result,
                                                QString source, QStringList tags);
    Task<> _downloadViaBackend(quint64 generation, QString address, QString platform);
    Task<> _resolveSpotifyCandidates(quint64 generation, QString address);
    Task<> _downloadYouTubeAudio(quint64 generation, QString address);
    Task<QByteArray> _receive(quint64 generation, VideoSiteClient& client, AudioStreamInfo stream,
                              QString message);
    TranscriptionProvider _readSavedTranscriptionProvider() const;
    TranscriptionEngraver _readSavedEngraver() const;

    AudioImportNotifierDeps deps_;
    std::shared_ptr<AudioImportRepository> _repo;
    bool _isPicking = false;
    bool handedOver_ = false;
    quint64 generation_ = 0;
    std::function<void()> abortDownload_;
};

}  // namespace md
