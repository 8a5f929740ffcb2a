// The audio import's side of the server: "stem-split" and "transcription"
// jobs through the job protocol, and the server-side fetch of a
// social-media link. Every failure is a NetworkException whose message is
// shown to the user.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/async.h"
#include "features/audio_import/data/models/audio_import_results.h"
#include "jobs/job_api_service.h"
#include "jobs/job_document_source.h"
#include "jobs/job_repository.h"
#include "jobs/timer_source.h"
#include "network/rest_client.h"

namespace md {

using PercentCallback = std::function<void(int percent)>;

struct LinkImportAudio {
    QByteArray bytes;
    QString title;
};

struct AudioImportApiDeps {
    std::shared_ptr<RestClient> client;
    std::shared_ptr<JobDocumentSource> documents;  // the process-wide one when null
    std::shared_ptr<TimerSource> timers = TimerSource::eventLoop();
    JobApiOptions jobOptions = {};
};

class AudioImportApiService {
public:
    explicit AudioImportApiService(AudioImportApiDeps deps);

    Task<StemSplitResult> splitStems(QByteArray audio, StemModel model, PercentCallback onProgress,
                                     std::optional<qint64> trimStartMs,
                                     std::optional<qint64> trimEndMs);
    Task<TranscriptionResult> transcribe(std::optional<QByteArray> audio,
                                         std::optional<QList<QByteArray>> audios,
                                         TranscriptionEngraver engraver, PercentCallback onProgress,
                                         TranscriptionProvider provider,
                                         std::optional<qint64> trimStartMs,
                                         std::optional<qint64> trimEndMs);
    Task<LinkImportAudio> importLink(QString url, QString platform);

    // Reads of a downloaded result; throw on a missing or mistyped field.
    static StemSplitResult parseStemSplitResult(const QByteArray& body);
    static TranscriptionResult parseTranscriptionResult(const QByteArray& body);

private:
    // Submits and follows one job; returns the result document's text.
    Task<QByteArray> _runJob(QString type, QByteArray payload, PercentCallback onProgress,
                             QString failedPrefix);
    JobApiService& _jobs();
    JobRepository& _watcher();

    AudioImportApiDeps deps_;
    std::unique_ptr<JobApiService> jobs_;
    std::unique_ptr<JobRepository> watcher_;
};

// Forwards each operation unchanged; what the flow keeps.
class AudioImportRepository {
public:
    explicit AudioImportRepository(std::shared_ptr<AudioImportApiService> api)
        : api_(std::move(api)) {}

    Task<StemSplitResult> splitStems(QByteArray audio, StemModel model, PercentCallback onProgress,
                                     std::optional<qint64> trimStartMs,
                                     std::optional<qint64> trimEndMs) {
        return api_->splitStems(std::move(audio), model, std::move(onProgress), trimStartMs,
                                trimEndMs);
    }
    Task<TranscriptionResult> transcribe(std::optional<QByteArray> audio,
                                         std::optional<QList<QByteArray>> audios,
                                         TranscriptionEngraver engraver, PercentCallback onProgress,
                                         TranscriptionProvider provider,
                                         std::optional<qint64> trimStartMs,
                                         std::optional<qint64> trimEndMs) {
        return api_->transcribe(std::move(audio), std::move(audios), engraver,
                                std::move(onProgress), provider, trimStartMs, trimEndMs);
    }
    Task<LinkImportAudio> importLink(QString url, QString platform) {
        return api_->importLink(std::move(url), std::move(platform));
    }

private:
    std::shared_ptr<AudioImportApiService> api_;
};

}  // namespace md
