/*
 * Turns audio into Base64 JSON requests and server answers back into typed results. Stem split and
 * transcription share one path: build the payload, submit it as a job, wait for it to end,
 * download the result body and parse it. A link import is a single POST without a job. The job
 * service and the watcher are created on first use and then kept. The service must stay alive
 * until a running split or transcription ends, because _runJob uses it again after waiting.
 */
#include "features/audio_import/data/audio_import_api_service.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/log.h"
#include "features/audio_import/data/ordered_json.h"
#include "jobs/default_job_document_source.h"
#include "network/network_exception.h"

namespace md {
namespace {

// Signals a server answer of the wrong shape. Inside an operation, wrapped turns it into a
// NetworkException; a direct call of the static parse methods lets it through.
class ResultFormatError : public AppError {
public:
    using AppError::AppError;
};

// Decoding is strict: without the abort flag Qt would skip invalid characters and return damaged
// bytes. toLatin1 turns characters outside Latin-1 into question marks, which are not Base64
// either, so those are rejected as well.
QByteArray decodeBase64(const QJsonValue& value, const char* field) {
    if (!value.isString())
        throw ResultFormatError(
            QStringLiteral("\"%1\" is not Base64 text").arg(QLatin1String(field)));
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw ResultFormatError(
            QStringLiteral("\"%1\" is not valid Base64").arg(QLatin1String(field)));
    return *decoded;
}

// A missing key and an explicit null both mean no value; a value that is present but malformed
// still throws.
std::optional<QByteArray> optionalBase64(const QJsonObject& o, const char* field) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return decodeBase64(v, field);
}

QJsonObject parseObject(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) throw ResultFormatError(QStringLiteral("the result is not a JSON object"));
    return doc.object();
}

// JSON numbers arrive as doubles, so the value is cast to qint64 and back to find a fraction:
// 1500.0 comes back equal and passes, while 12.5 comes back as 12 and throws.
qint64 requiredInteger(const QJsonObject& o, const char* field) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())))
        throw ResultFormatError(
            QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(field)));
    return qint64(v.toDouble());
}

QString requiredText(const QJsonObject& o, const char* field) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (!v.isString())
        throw ResultFormatError(QStringLiteral("\"%1\" is not text").arg(QLatin1String(field)));
    return v.toString();
}

// An absent bound leaves its key out, while 0 is a real value and is sent.
void addTrim(OrderedJsonWriter& payload, std::optional<qint64> start, std::optional<qint64> end) {
    if (start) payload.add(QStringLiteral("trimStartMs"), double(*start));
    if (end) payload.add(QStringLiteral("trimEndMs"), double(*end));
}

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Runs `body`, keeping NetworkException and wrapping anything else.
template <class T, class Fn>
Task<T> wrapped(QString prefix, Fn body) {
    // The callable sits in this coroutine's frame, so its captures stay valid while the task it
    // returned is suspended. What it captures by reference belongs to the caller, which has to
    // await this task before returning.
    try {
        auto task = body();
        T value = co_await std::move(task);
        co_return value;
    } catch (const NetworkException&) {
        // _runJob already put the prefix into its message; wrapping it again would show "Stem
        // split failed: " twice.
        throw;
    } catch (const std::exception& e) {
        throw NetworkException(prefix + errorText(e));
    }
}

// Logs from its destructor, so a run that ends in an exception is timed too.
class Stopwatch {
public:
    explicit Stopwatch(QString label) : label_(std::move(label)) { timer_.start(); }
    ~Stopwatch() {
        log::writeRaw(QStringLiteral("[Conversion] ") + label_ + QStringLiteral(" took: ") +
                      QString::number(timer_.elapsed()) + QStringLiteral("ms"));
    }

private:
    QString label_;
    QElapsedTimer timer_;
};

}  // namespace

AudioImportApiService::AudioImportApiService(AudioImportApiDeps deps) : deps_(std::move(deps)) {}

JobApiService& AudioImportApiService::_jobs() {
    if (!jobs_) jobs_ = std::make_unique<JobApiService>(*deps_.client, deps_.jobOptions);
    return *jobs_;
}

JobRepository& AudioImportApiService::_watcher() {
    if (!watcher_) {
        auto documents = deps_.documents ? deps_.documents : defaultJobDocumentSource();
        watcher_ = std::make_unique<JobRepository>(std::move(documents), deps_.timers);
    }
    return *watcher_;
}

Task<QByteArray> AudioImportApiService::_runJob(QString type, QByteArray payload,
                                                PercentCallback onProgress, QString failedPrefix) {
    JobSubmission submission = _jobs().submit(type, JsonBody::encoded(std::move(payload)));
    // Copied out first because submission.posted is moved into the wait below, and the id is
    // needed again for the download.
    const QString jobId = submission.jobId;
    JobProgressCallback progress = [onProgress](int percent, JobStatus) {
        if (onProgress) onProgress(percent);
    };
    auto waiting = _watcher().waitForCompletion(jobId, progress, std::move(submission.posted));
    const JobModel done = co_await std::move(waiting);
    // A failed job also ends the wait normally, so the status has to be checked before the
    // download. An absent or empty error text becomes "Unknown error" to keep the message
    // readable.
    if (done.status == JobStatus::failed) {
        const QString why =
            done.error && !done.error->isEmpty() ? *done.error : QStringLiteral("Unknown error");
        throw NetworkException(failedPrefix + why);
    }
    auto fetching = _jobs().fetchResultBody(jobId, done.resultUrl);
    QByteArray body = co_await std::move(fetching);
    co_return body;
}

StemSplitResult AudioImportApiService::parseStemSplitResult(const QByteArray& body) {
    const QJsonObject o = parseObject(body);
    StemSplitResult result;
    const QJsonValue stems = o.value(QLatin1String("stems"));
    if (!stems.isObject()) throw ResultFormatError(QStringLiteral("\"stems\" is not an object"));
    const QJsonObject map = stems.toObject();
    // QJsonObject sorts its keys, so members sent as "b", "a" would come back as "a", "b". The
    // order is therefore read from the raw body, and the sorted keys serve only when that yields
    // nothing.
    QStringList order = memberOrderOf(body, QStringLiteral("stems"));
    if (order.isEmpty()) order = map.keys();
    for (const QString& name : order) {
        const auto type = stemTypeFromString(name);
        const QJsonValue value = map.value(name);
        // An unknown stem name or a null entry is skipped, so an extra member does not fail the
        // split; a known name with a non-text value throws.
        if (!type || value.isNull() || value.isUndefined()) continue;
        result.stems.append(Stem{*type, decodeBase64(value, "stems")});
    }
    result.originalTrimmed = optionalBase64(o, "originalTrimmed");
    // Checked for presence and type only; the value is not kept in the result.
    requiredText(o, "provider");
    result.processingMs = requiredInteger(o, "processingMs");
    return result;
}

TranscriptionResult AudioImportApiService::parseTranscriptionResult(const QByteArray& body) {
    const QJsonObject o = parseObject(body);
    TranscriptionResult result;
    result.originalTrimmed = optionalBase64(o, "originalTrimmed");
    // The midi is mandatory: a missing key reads as undefined, which decodeBase64 rejects.
    result.midi = decodeBase64(o.value(QLatin1String("midi")), "midi");
    const QJsonValue xml = o.value(QLatin1String("musicXml"));
    if (xml.isString()) {
        result.musicXml = xml.toString();
    } else if (!xml.isNull() && !xml.isUndefined()) {
        throw ResultFormatError(QStringLiteral("\"musicXml\" is not text"));
    }
    result.provider = transcriptionProviderFromWire(requiredText(o, "provider"));
    result.processingMs = requiredInteger(o, "processingMs");
    return result;
}

Task<StemSplitResult> AudioImportApiService::splitStems(QByteArray audio, StemModel model,
                                                        PercentCallback onProgress,
                                                        std::optional<qint64> trimStartMs,
                                                        std::optional<qint64> trimEndMs) {
    Stopwatch watch(QStringLiteral("Audio stem-split"));
    OrderedJsonWriter payload;
    payload.add(QStringLiteral("audio"), base64(audio));
    // The payload now holds the encoded text, 4 characters for every 3 bytes. Letting go of the
    // raw audio keeps both from staying in memory throughout the job, unless the caller still
    // shares it.
    audio.clear();
    payload.add(QStringLiteral("provider"), toWireString(StemSplitProvider::demucs));
    payload.add(QStringLiteral("model"), toWireString(model));
    addTrim(payload, trimStartMs, trimEndMs);
    const QString prefix = QStringLiteral("Stem split failed: ");
    // The lambda borrows payload, prefix and onProgress from this frame, which works because run
    // is awaited before the method returns.
    auto run = wrapped<StemSplitResult>(prefix, [&]() -> Task<StemSplitResult> {
        auto job = _runJob(QStringLiteral("stem-split"), payload.finish(), onProgress, prefix);
        const QByteArray body = co_await std::move(job);
        co_return parseStemSplitResult(body);
    });
    StemSplitResult result = co_await std::move(run);
    co_return result;
}

Task<TranscriptionResult> AudioImportApiService::transcribe(
    std::optional<QByteArray> audio, std::optional<QList<QByteArray>> audios,
    TranscriptionEngraver engraver, PercentCallback onProgress, TranscriptionProvider provider,
    std::optional<qint64> trimStartMs, std::optional<qint64> trimEndMs) {
    Stopwatch watch(QStringLiteral("Audio transcription"));
    OrderedJsonWriter payload;
    if (audio) payload.add(QStringLiteral("audio"), base64(*audio));
    if (audios) {
        QJsonArray list;
        for (const QByteArray& one : *audios) list.append(base64(one));
        payload.add(QStringLiteral("audios"), list);
    }
    // Both raw inputs are released once encoded, before the long wait for the job.
    audio.reset();
    audios.reset();
    payload.add(QStringLiteral("provider"), toWireString(provider));
    payload.add(QStringLiteral("engraver"), toWireString(engraver));
    addTrim(payload, trimStartMs, trimEndMs);
    const QString prefix = QStringLiteral("Transcription failed: ");
    auto run = wrapped<TranscriptionResult>(prefix, [&]() -> Task<TranscriptionResult> {
        auto job = _runJob(QStringLiteral("transcription"), payload.finish(), onProgress, prefix);
        const QByteArray body = co_await std::move(job);
        co_return parseTranscriptionResult(body);
    });
    TranscriptionResult result = co_await std::move(run);
    co_return result;
}

Task<LinkImportAudio> AudioImportApiService::importLink(QString url, QString platform) {
    OrderedJsonWriter body;
    body.add(QStringLiteral("url"), url);
    body.add(QStringLiteral("platform"), platform);
    // A local share of the client keeps it alive through the request even if this service is
    // destroyed meanwhile; the lambda uses nothing else of the service.
    std::shared_ptr<RestClient> client = deps_.client;
    auto run = wrapped<LinkImportAudio>(
        QStringLiteral("Link import failed: "), [&]() -> Task<LinkImportAudio> {
            auto posting =
                client->post(QStringLiteral("/api/v1/audio/link-import"),
                             JsonBody::encoded(body.finish()), std::chrono::seconds(300));
            const QJsonValue answer = co_await std::move(posting);
            if (!answer.isObject())
                throw ResultFormatError(QStringLiteral("the answer is not a JSON object"));
            const QJsonObject o = answer.toObject();
            LinkImportAudio audio;
            audio.bytes = decodeBase64(o.value(QLatin1String("audio")), "audio");
            const QJsonValue title = o.value(QLatin1String("title"));
            // Unlike the audio, the title is optional: a missing or non-text one gets a default
            // instead of failing the import.
            audio.title = title.isString() ? title.toString() : QStringLiteral("Imported audio");
            co_return audio;
        });
    LinkImportAudio result = co_await std::move(run);
    co_return result;
}

}  // namespace md
