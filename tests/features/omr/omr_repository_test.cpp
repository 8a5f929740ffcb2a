// Recognition against the fake back end on 127.0.0.1: one job per page, the
// job documents polled from the fake document store, results downloaded.
#include "features/omr/data/omr_repository.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>

#include "hive/hive_service.h"
#include "jobs/manual_timer_fixture.h"
#include "jobs/rest_job_document_source.h"
#include "network/dio_network_client.h"
#include "network/fake_backend_fixture.h"
#include "network/fake_credentials_fixture.h"
#include "network/network_exception.h"
#include "network/server_not_set_up.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;
using test::FakeBackend;
using test::FakeReply;

const QString kProject = QStringLiteral("demo-project");

// Each page numbers its measures from 1, and the tag marks which page a measure came from.
// pageXml(2, "a") gives measures 1 and 2, both holding <a/>, so a merge test can check both
// renumbering and order.
QString pageXml(int measures, const QString& tag) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?><score-partwise version=\"4.0\"><part-list>"
        "<score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list><part "
        "id=\"P1\">");
    for (int m = 1; m <= measures; ++m)
        xml += QStringLiteral("<measure number=\"%1\"><%2/></measure>").arg(m).arg(tag);
    return xml + QStringLiteral("</part></score-partwise>");
}

// How the fake server answers one page's job.
struct ServerPage {
    QString musicXml;
    // A raw JSON value rather than an int, so that a test can have the server send a value of the
    // wrong type.
    QJsonValue processingMs = 10;
    QString provider = QStringLiteral("oemer");
    bool fails = false;
    // While this is unset, the job document has no "error" member at all, which is a different
    // case from an empty text.
    std::optional<QString> error;
};

ServerPage served(const QString& musicXml, QJsonValue processingMs = 10) {
    ServerPage page;
    page.musicXml = musicXml;
    page.processingMs = processingMs;
    return page;
}

class OmrRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store opens in a temporary directory that belongs to one test, so each test starts
        // without saved scans.
        test::run(HiveService::instance().init(dir.path()));
        tokens->token = QStringLiteral("id-token");
        NetworkClientDeps deps;
        // The lambdas read the flag when they are called, so a test can still take the server
        // address away after SetUp has built the client.
        deps.addresses = {[this] { return serverSetUp ? api.baseUrl() : QString(); },
                          [this] { return serverSetUp ? api.baseUrl() : QString(); }};
        deps.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        deps.idTokens = tokens;
        client = std::make_unique<DioNetworkClient>(deps);

        RestJobDocumentOptions documents;
        documents.firestoreBase = store.baseUrl();
        documents.projectId = kProject;
        // The document source is given no manual clock, so polling goes on in real time and a
        // short interval keeps the tests quick. The job's own time limits run on the manual clock
        // set in the options below.
        documents.pollInterval = 5ms;
        documents.urlPolicy = UrlPolicy{true, true};
        documents.idTokens = tokens;
        OmrJobOptions options;
        options.documents = std::make_shared<RestJobDocumentSource>(documents);
        options.timers = clock;
        options.jobApi.resultUrlPolicy = UrlPolicy{true, true};
        repository = std::make_unique<OmrRepository>(
            std::make_shared<OmrApiService>(*client, options), HiveService::instance(),
            [](QByteArray) -> Task<QString> { co_return QString(); });

        api.on("POST", "/api/v1/jobs", [this](const test::RecordedRequest& request) {
            // The job id comes from the client. The document and the result are both in place
            // before the 202 goes out, so the first poll already finds them.
            const QJsonObject body = request.jsonBody();
            const QString id = body.value("jobId").toString();
            posts.append(body);
            // Replies are matched to POSTs by count: the first POST makes posts.size() 1 and gets
            // pages[0]. A test that runs again must either clear posts or append to pages, or the
            // new POST runs past the list and gets a default page.
            const int index = int(posts.size()) - 1;
            const ServerPage page = index < int(pages.size()) ? pages.at(index) : ServerPage{};
            QJsonObject last{
                {"jobId", id}, {"status", page.fails ? "failed" : "done"}, {"progress", 100}};
            if (page.error) last.insert("error", *page.error);
            // A failed job names no result, so the client has only the status and the optional
            // error text to go by.
            if (!page.fails) last.insert("resultUrl", store.url("/results/" + id));
            // The job takes two steps, processing at 40 and then its final state, so a followed
            // job reports progress before it ends.
            store.scriptJobDocument(
                kProject, id,
                {QJsonObject{{"jobId", id}, {"status", "processing"}, {"progress", 40}}, last});
            store.on("GET", "/results/" + id,
                     FakeReply::json(QJsonObject{{"musicXml", page.musicXml},
                                                 {"provider", page.provider},
                                                 {"processingMs", page.processingMs}}));
            return FakeReply::json(QJsonObject{}, 202);
        });
    }
    // Members are destroyed only after TearDown, so the store is closed before its directory is
    // removed.
    void TearDown() override { HiveService::instance().close(); }

    // Requests to both servers in the order they arrived are not comparable;
    // each page's result download is compared with the next page's POST.
    QString failure(QList<QByteArray> images) {
        // Turns the outcome into text that one comparison can check. A NetworkException gives its
        // bare message, while the "(other) " prefix and "(none)" keep a wrong exception type or an
        // unexpected success from passing as the expected message.
        try {
            test::run(repository->processMultiple(images, {}, OmrProvider::audiveris));
        } catch (const NetworkException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QStringLiteral("(other) ") + QString::fromUtf8(e.what());
        }
        return QStringLiteral("(none)");
    }

    // Members are destroyed in reverse order: the repository goes before the client it was built
    // on, then the fake servers, and the directory last.
    QTemporaryDir dir;
    FakeBackend api;
    FakeBackend store;
    std::shared_ptr<test::FakeIdTokens> tokens = std::make_shared<test::FakeIdTokens>();
    std::shared_ptr<test::ManualTimerSource> clock = std::make_shared<test::ManualTimerSource>();
    std::unique_ptr<DioNetworkClient> client;
    std::unique_ptr<OmrRepository> repository;
    // Read as each POST arrives, so it must be filled before the run starts.
    QList<ServerPage> pages;
    QList<QJsonObject> posts;
    bool serverSetUp = true;
};

TEST_F(OmrRepositoryTest, OnePageBecomesARecordWithTheOriginIdAndTheServersText) {
    // The length is given because the data holds a zero byte. Without it the array would end
    // there, after 12 of the 15 bytes.
    const QByteArray image("\xFF\xD8 page one \x00\x01\xFE", 15);
    pages = {served(pageXml(2, "a"), 1234)};
    QList<std::pair<int, int>> calls;
    QList<std::pair<int, bool>> jobReports;
    test::LogCapture logs;
    const OmrResult result = test::run(repository->processMultiple(
        {image},
        [&](int page, int count) {
            calls.append({page, count});
        },
        OmrProvider::gemini,
        [&](int percent, bool queued) {
            jobReports.append({percent, queued});
        }));
    // The page's job document as the server wrote it.
    EXPECT_EQ(jobReports, (QList<std::pair<int, bool>>{{40, false}, {100, false}}));

    // Stops the test on a wrong count, because the lines below index posts[0].
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].value("type"), "omr");
    EXPECT_EQ(
        posts[0].value("payload").toObject(),
        (QJsonObject{{"image", QString::fromLatin1(image.toBase64())}, {"provider", "gemini"}}));
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(result.musicXml, pageXml(2, "a"));
    EXPECT_EQ(result.provider, OmrProvider::gemini);  // not the server's "oemer"
    EXPECT_EQ(result.processingMs, 1234);
    ASSERT_TRUE(result.hash);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*result.hash).hasMatch());
    // The hash depends on the image bytes alone, not on the recognised music, which is why the
    // second run below gets the same one.
    EXPECT_EQ(*result.hash, OmrRepository::originId(image));
    EXPECT_TRUE(logs.contains("[Conversion] Image OMR took: "));

    ASSERT_TRUE(result.id);
    const QList<QVariantMap> scans = HiveService::instance().getAllScans();
    ASSERT_EQ(scans.size(), 1);
    EXPECT_EQ(scans[0].value("id"), *result.id);
    EXPECT_EQ(scans[0].value("hash"), *result.hash);
    EXPECT_EQ(scans[0].value("musicXml"), pageXml(2, "a"));

    // The same first page again: the same origin id, a second record.
    pages.append(served(pageXml(1, "b")));
    // posts still holds the first run's body, so this POST has index 1 and gets the page just
    // appended.
    const OmrResult again =
        test::run(repository->processMultiple({image}, {}, OmrProvider::gemini));
    // The music differs this time, yet the hash stays, while the record id is new: a repeated
    // image does not overwrite the earlier scan.
    EXPECT_EQ(again.hash, result.hash);
    EXPECT_NE(again.id, result.id);
}

TEST_F(OmrRepositoryTest, PagesGoOutOneAfterAnotherAndAreMergedInOrder) {
    // The times and measure counts differ per page, so the sums checked below cannot come from one
    // page alone.
    pages = {served(pageXml(2, "a"), 100), served(pageXml(1, "b"), 20), served(pageXml(2, "c"), 3)};
    QList<std::pair<int, int>> calls;
    QList<int> postsAtCall;
    const OmrResult result = test::run(repository->processMultiple(
        {"one", "two", "three"},
        [&](int page, int count) {
            calls.append({page, count});
            postsAtCall.append(int(posts.size()));
        },
        OmrProvider::rodan));

    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(postsAtCall, (QList<int>{0, 1, 2}));  // each call before its POST
    ASSERT_EQ(posts.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(posts[i].value("payload").toObject().value("image"),
                  QString::fromLatin1(QByteArray(std::array{"one", "two", "three"}[i]).toBase64()));

    // The second POST came only after the first job's result was downloaded.
    const auto& apiLog = api.requests();
    const auto& storeLog = store.requests();
    Q_UNUSED(apiLog);
    // The client makes up the job ids, so the paths to look for have to be built from the posted
    // bodies.
    const QString firstResult = "/results/" + posts[0].value("jobId").toString();
    const QString secondDocument =
        FakeBackend::jobDocumentPath(kProject, posts[1].value("jobId").toString());
    // -1 stands for not seen. Only the first match is kept, since a job document is polled more
    // than once. The first poll of the second document marks where that job begins in the store's
    // log.
    int resultAt = -1, secondPollAt = -1;
    for (int i = 0; i < storeLog.size(); ++i) {
        if (storeLog[i].path == firstResult && resultAt < 0) resultAt = i;
        if (storeLog[i].path == secondDocument && secondPollAt < 0) secondPollAt = i;
    }
    EXPECT_GE(resultAt, 0);
    EXPECT_GT(secondPollAt, resultAt);

    // The merged time is the sum over the pages: 100 + 20 + 3.
    EXPECT_EQ(result.processingMs, 123);
    EXPECT_EQ(result.provider, OmrProvider::rodan);
    EXPECT_EQ(result.musicXml.count("<measure"), 5);
    // The pages bring 2, 1 and 2 measures, each numbered from 1. After the merge they run from 1
    // to 5, so the only measure of the second page becomes number 3.
    for (int m = 1; m <= 5; ++m)
        EXPECT_TRUE(result.musicXml.contains(QStringLiteral("<measure number=\"%1\">").arg(m)));
    EXPECT_LT(result.musicXml.indexOf("<b/>"), result.musicXml.indexOf("<c/>"));
    EXPECT_GT(result.musicXml.indexOf("<b/>"), result.musicXml.indexOf("<a/>"));
}

// The middle page of three fails. Two POSTs show that the third page was never sent, and the empty
// store shows that the first page's music was dropped although its job succeeded.
TEST_F(OmrRepositoryTest, AFailedPageEndsTheRunBeforeTheNextAndSavesNothing) {
    struct Case {
        std::optional<QString> error;
        QString message;
    };
    const Case cases[] = {
        {QString("The page holds no music"), "OMR failed: The page holds no music"},
        {std::nullopt, "OMR failed: Unknown error"}};
    for (const Case& c : cases) {
        // Starts the count again, so that pages[0] answers the first POST of this case too.
        posts.clear();
        ServerPage broken = served(pageXml(1, "b"));
        broken.fails = true;
        broken.error = c.error;
        pages = {served(pageXml(1, "a")), broken, served(pageXml(1, "c"))};
        EXPECT_EQ(failure({"one", "two", "three"}), c.message);
        EXPECT_EQ(posts.size(), 2);
        EXPECT_TRUE(HiveService::instance().getAllScans().isEmpty());
    }
}

// A job that the server reports as failed gives "OMR failed: ". The two cases here, an unreadable
// result and a job that never starts, get the other prefix.
TEST_F(OmrRepositoryTest, OtherFailuresAreWrappedAsRequestFailures) {
    ServerPage mistyped = served(pageXml(1, "a"));
    // The job itself ends as done, so the failure arises only when the downloaded result is read.
    mistyped.processingMs = "fast";
    pages = {mistyped};
    EXPECT_TRUE(failure({"one"}).startsWith("OMR request failed: "))
        << failure({"one"}).toStdString();

    // A job that never leaves the queue, on the manual clock.
    api.on("POST", "/api/v1/jobs", [this](const test::RecordedRequest& request) {
        const QString id = request.jsonBody().value("jobId").toString();
        // The script holds nothing but a queued state and no result is registered, so only the
        // time limit can end this run.
        store.scriptJobDocument(
            kProject, id, {QJsonObject{{"jobId", id}, {"status", "queued"}, {"progress", 0}}});
        return FakeReply::json(QJsonObject{}, 202);
    });
    QString message;
    // The captures live in the lambda object and not in the coroutine's frame, so the lambda must
    // stay alive until the coroutine has finished.
    auto running = [&]() -> Task<> {
        try {
            QList<QByteArray> one{"one"};
            auto recognising = repository->processMultiple(one, {}, OmrProvider::audiveris);
            co_await std::move(recognising);
        } catch (const NetworkException& e) {
            message = e.message();
        }
    };
    // The task is held instead of being run to its end, because the test has to move the clock
    // while the run is waiting.
    auto task = running();
    test::waitUntil([&] { return store.requests().size() >= 3; });
    // Jumps straight to the limit named in the message, so no real two minutes pass.
    clock->advance(120s);
    test::waitUntil([&] { return !message.isEmpty(); });
    EXPECT_EQ(message,
              "OMR request failed: Job did not start within 120s — server may be busy. "
              "Please retry.");
    EXPECT_TRUE(HiveService::instance().getAllScans().isEmpty());
}

TEST_F(OmrRepositoryTest, AnEmptyListSendsNothing) {
    try {
        test::run(repository->processMultiple({}, {}, OmrProvider::audiveris));
        // Reached only when nothing was thrown. An exception of another type leaves the test body
        // and fails it as well.
        ADD_FAILURE() << "no failure";
    } catch (const OmrArgumentError& e) {
        EXPECT_EQ(e.message(), "No images to process");
    }
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(OmrRepositoryTest, WithoutAServerNoJobIsPostedOrFollowed) {
    // Both addresses are now empty. The document store keeps its own address, so it could still be
    // polled, and its empty log below is a check of its own.
    serverSetUp = false;
    pages = {served(pageXml(1, "a"))};
    // Stays false when nothing is thrown, so a run that ends without an exception fails too.
    bool typed = false;
    try {
        test::run(repository->processMultiple({"page"}, {}, OmrProvider::audiveris));
    } catch (const std::exception& e) {
        typed = isServerNotSetUp(e);
        EXPECT_EQ(errorText(e), serverNotSetUpMessage());
    }
    EXPECT_TRUE(typed);
    EXPECT_TRUE(api.requests().isEmpty());
    EXPECT_TRUE(store.requests().isEmpty()) << "the job's document was followed";
    EXPECT_TRUE(HiveService::instance().getAllScans().isEmpty());
}

TEST_F(OmrRepositoryTest, AppendingKeepsTheTitleAndCreatesAMissingRecord) {
    HiveService& hive = HiveService::instance();
    const QString titled = test::run(hive.saveScan("h1", pageXml(1, "a"), "Nocturne"));
    const QString untitled = QStringLiteral("untitled-key");  // a record with no title at all
    test::run(hive.updateScan(untitled, pageXml(1, "a"), ""));
    struct Case {
        QString key;
        // An invalid QVariant means that the record has no title, since that is what a map returns
        // for an absent key.
        QVariant title;  // as the record holds it afterwards
    };
    const Case cases[] = {{titled, QString("Nocturne")},
                          {untitled, QVariant()},
                          {QStringLiteral("missing-key"), QVariant()}};
    for (const Case& c : cases) {
        posts.clear();
        pages = {served(pageXml(1, "z"), 77)};
        QList<int> percents;
        test::LogCapture logs;
        const OmrResult result = test::run(repository->appendPage(
            pageXml(1, "a"), "h1", "new page", [&](int p) { percents.append(p); },
            OmrProvider::oemer, c.key));
        // The given key is kept even where no record existed, so the missing one is created under
        // that key and not under a new id.
        EXPECT_EQ(result.id, c.key);
        EXPECT_EQ(result.hash, QString("h1"));
        // Only the new page's time is reported; the score passed in adds none.
        EXPECT_EQ(result.processingMs, 77);
        EXPECT_EQ(result.provider, OmrProvider::oemer);
        // One measure from the score passed in and one from the new page.
        EXPECT_EQ(result.musicXml.count("<measure"), 2);
        EXPECT_FALSE(percents.isEmpty());
        // The 8 is the length of "new page".
        EXPECT_TRUE(logs.contains("[OmrRepository] appendPage calling API (bytes=8)"));
        const QVariantMap record = hive.rawScan(c.key).toMap();
        EXPECT_EQ(record.value("musicXml"), result.musicXml);
        EXPECT_EQ(record.value("title"), c.title) << c.key.toStdString();
    }
}

}  // namespace
}  // namespace md
