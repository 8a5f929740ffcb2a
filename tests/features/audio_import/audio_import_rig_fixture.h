// The audio import flow against fakes: the REST client on a fake back end on
// 127.0.0.1, job documents from a scripted source, a test clock, a trimmer
// that answers as told and an in-memory video site.
#pragma once
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>

#include "features/audio_import/data/audio_import_api_service.h"
#include "features/audio_import/providers/audio_import_notifier.h"
#include "jobs/manual_timer_fixture.h"
#include "jobs/scripted_job_document_source.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "support/test_support.h"

namespace md::test {

// Puts the real import service and REST client on top of fakes, so a test scripts only the outer
// ends. A submission is posted to the fake back end, the service then watches that job in the
// scripted documents, and finish publishes a document whose URL leads back to the fake back end
// for the result. Jobs are handed out by nextJob in the order they were watched. The answers of
// the trimmer, video site and music lookup are members that a test sets beforehand and whose
// recorded calls it reads afterwards.
inline QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// An MPEG-4 file's first bytes (detected as ".m4a").
inline QByteArray m4aBytes(const QByteArray& tag) {
    // The length is given because the text starts with zero bytes: read as a C string it would be
    // empty.
    return QByteArray("\0\0\0\x18", 4) + "ftypM4A " + tag;
}

// One stream of the fake video site: chunks handed out on demand.
struct FakeStream {
    AudioStreamHandlers handlers;
    bool open = true;
    void chunk(const QByteArray& bytes) {
        // Once the download handle is gone, late chunks are dropped, as a closed stream would do.
        if (open && handlers.onChunk) handlers.onChunk(bytes);
    }
    void done() {
        if (open && handlers.onDone) handlers.onDone();
    }
};

// All its data lives in Shared, which the test holds too, so answers can be set before a client
// exists and calls read after it is destroyed.
class FakeVideoSite final : public VideoSiteClient {
public:
    struct Shared {
        QList<VideoSearchHit> hits;
        VideoDetails details{QStringLiteral("abcdefghijk"), QStringLiteral("A Song")};
        QList<AudioStreamInfo> streams;
        QStringList askedAddresses;
        QStringList askedQueries;
        QList<QStringList> playerClients;
        std::shared_ptr<FakeStream> stream;
        int closed = 0;
        int made = 0;
        // When set, video throws a VideoSiteError with this text, after noting the address.
        std::optional<QString> failVideo;
    };
    // Counts the clients made; together with closed it shows whether each one was shut down.
    explicit FakeVideoSite(std::shared_ptr<Shared> shared) : s_(std::move(shared)) { ++s_->made; }

    Task<QList<VideoSearchHit>> search(QString query) override {
        s_->askedQueries.append(query);
        co_return QList<VideoSearchHit>(s_->hits);
    }
    Task<VideoDetails> video(QString address) override {
        s_->askedAddresses.append(address);
        if (s_->failVideo) throw VideoSiteError(*s_->failVideo);
        // Hands out a copy, so a repeated call gets the same details.
        co_return VideoDetails(s_->details);
    }
    Task<QList<AudioStreamInfo>> audioStreams(QString, QStringList clients) override {
        s_->playerClients.append(clients);
        co_return QList<AudioStreamInfo>(s_->streams);
    }
    std::unique_ptr<AudioStreamDownload> download(const AudioStreamInfo&,
                                                  AudioStreamHandlers handlers) override {
        // Only the latest stream can be reached through Shared; an earlier one lives on in its own
        // handle.
        s_->stream = std::make_shared<FakeStream>();
        s_->stream->handlers = std::move(handlers);
        struct Closer final : AudioStreamDownload {
            std::shared_ptr<FakeStream> stream;
            // Destroying the handle is how a download is cancelled, and the flag shows a test that
            // it happened.
            ~Closer() override { stream->open = false; }
        };
        auto closer = std::make_unique<Closer>();
        closer->stream = s_->stream;
        return closer;
    }
    void close() override { ++s_->closed; }

private:
    std::shared_ptr<Shared> s_;
};

class FakeMusicLookup final : public MusicServiceLookup {
public:
    TrackInfo info{QStringLiteral("Nocturne"), std::nullopt};
    bool notFound = false;
    QStringList asked;
    Task<TrackInfo> trackInfo(QString link) override {
        // Noted before the throw, so failed lookups are counted as well.
        asked.append(link);
        if (notFound) throw TrackNotFoundError();
        co_return TrackInfo(info);
    }
};

class AudioImportRig {
public:
    AudioImportRig() {
        openTestStore();
        NetworkClientDeps deps;
        // The addresses are asked for through this, so the rig must stay where it is for as long
        // as the client lives.
        deps.addresses = {[this] { return api.baseUrl(); }, [this] { return api.baseUrl(); }};
        deps.clientIds = std::make_shared<FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = std::make_shared<FakeIdTokens>();
        client = std::make_shared<DioNetworkClient>(deps);
        // Submitting is only acknowledged, with an empty object; what becomes of a job is told by
        // its documents alone.
        api.on("POST", "/api/v1/jobs", FakeReply::json(QJsonObject{}, 202));
        AudioImportApiDeps apiDeps;
        apiDeps.client = client;
        apiDeps.documents = documents;
        apiDeps.timers = clock;
        apiDeps.jobOptions.resultUrlPolicy = UrlPolicy{true, true};
        service = std::make_shared<AudioImportApiService>(apiDeps);
    }

    std::unique_ptr<AudioImportNotifier> makeNotifier() {
        return std::make_unique<AudioImportNotifier>(makeDeps());
    }
    // The functions placed in here hold this, so the rig has to outlive every notifier made from
    // them.
    AudioImportNotifierDeps makeDeps() {
        AudioImportNotifierDeps deps;
        deps.repo = std::make_shared<AudioImportRepository>(service);
        deps.trim = [this](QByteArray bytes, std::chrono::milliseconds start,
                           std::chrono::milliseconds end) -> Task<std::optional<QByteArray>> {
            // Recorded before the answer is chosen, so failed trims show up too.
            trims.append({start.count(), end.count()});
            if (!trimAnswer) co_return std::nullopt;
            co_return std::optional<QByteArray>(*trimAnswer + bytes.left(4));
        };
        deps.videoSites = [this] { return std::make_unique<FakeVideoSite>(site); };
        deps.music = music;
        deps.timers = clock;
        return deps;
    }

    // Waits for the next job to be watched and returns its id.
    QString nextJob() {
        // Jobs already handed out do not count, so two jobs started in a row are returned one by
        // one.
        const int before = seenJobs;
        waitUntil([&] { return documents->watchedJobIds().size() > before; });
        // Waiting ended without a new job: an empty id is returned and seenJobs stays as it was.
        if (documents->watchedJobIds().size() <= before) return {};
        return documents->watchedJobIds().at(seenJobs++);
    }
    void progress(const QString& id, int percent) {
        documents->emitDocument(id,
                                {{"jobId", id}, {"status", "processing"}, {"progress", percent}});
    }
    void finish(const QString& id, const QByteArray& resultBody) {
        const QString path = QStringLiteral("/results/") + id;
        // The result must be in place before the document goes out, since the document is what
        // makes the service fetch it.
        api.on("GET", path, FakeReply::raw(resultBody));
        documents->emitDocument(
            id,
            {{"jobId", id}, {"status", "done"}, {"progress", 100}, {"resultUrl", api.url(path)}});
    }
    void fail(const QString& id, std::optional<QString> error) {
        QJsonObject doc{{"jobId", id}, {"status", "failed"}};
        // Without a text the member is left out, which is not the same document as one with an
        // empty error.
        if (error) doc.insert("error", *error);
        documents->emitDocument(id, doc);
    }
    // The JSON text of the POST that submitted a job.
    QByteArray submittedBody(int index) const {
        // The post arrives asynchronously, so it may not be there yet when a test asks.
        waitUntil([&] { return api.count("/api/v1/jobs") > index; });
        const auto posts = api.requestsTo("/api/v1/jobs");
        // Empty if the post never came. A check that some text is missing would then pass, so pair
        // it with one for text that must be there.
        return index < posts.size() ? posts.at(index).body : QByteArray();
    }

    // Declared first and so destroyed last, after the client and the service that use it.
    FakeBackend api;
    std::shared_ptr<DioNetworkClient> client;
    std::shared_ptr<ScriptedJobDocumentSource> documents =
        std::make_shared<ScriptedJobDocumentSource>();
    std::shared_ptr<ManualTimerSource> clock = std::make_shared<ManualTimerSource>();
    std::shared_ptr<AudioImportApiService> service;
    // Read at the time of each trim, so it can be changed between operations on the same notifier.
    std::optional<QByteArray> trimAnswer;  // none: the trimmer fails
    // Start and end in milliseconds, one pair per call.
    QList<QPair<qint64, qint64>> trims;
    std::shared_ptr<FakeVideoSite::Shared> site = std::make_shared<FakeVideoSite::Shared>();
    std::shared_ptr<FakeMusicLookup> music = std::make_shared<FakeMusicLookup>();
    int seenJobs = 0;
};

}  // namespace md::test
