// The current-score holder: recognition progress and outcome, adding a page
// with restore on failure, and the value types that travel with the score.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/crashlytics.h"
#include "core/errors.h"
#include "features/omr/providers/omr_notifier.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md {
namespace {

// Checks how OmrNotifier turns a backend's callbacks, results and exceptions into a published
// state. The fake backend calls back with pages, job reports or percents and at once reads the
// notifier's progress, so each sample shows what a listener would have seen at that moment. Short
// waits between the steps let a test reset the holder or start another run halfway. The fixture
// sets the shared notifier up anew for each test and afterwards detaches the backend and the crash
// reporter. The last tests need no backend and cover the percent texts and the result type.
class FakeRepository : public OmrBackend {
public:
    std::vector<OmrProgress> progressAtPage;  // what the screen showed as each page went out
    std::optional<OmrProvider> engine;
    QList<QByteArray> pages;
    // Holds both sides of the first change of text, 9 and 10, and both ends of the range.
    std::vector<int> percents = {0, 9, 10, 55, 100};
    // What each page's job document says, in turn.
    std::vector<std::pair<int, bool>> jobReports;
    // Gets one entry for each report of each page, in the order they were sent.
    std::vector<OmrProgress> jobProgress;
    bool fail = false;

    Task<OmrResult> processMultiple(QList<QByteArray> images, PageCallback onPage, OmrProvider e,
                                    JobCallback onJob) override {
        // Engine and pages are stored before the empty check, so a refused call is recorded as
        // well.
        engine = e;
        pages = images;
        if (images.isEmpty()) throw StateError("No images to process");
        for (int i = 0; i < images.size(); ++i) {
            onPage(i + 1, int(images.size()));
            // Read directly after onPage returns, so the notifier has to publish within the
            // callback and not later from the event loop.
            progressAtPage.push_back(OmrNotifier::progress().state());
            for (const auto& [percent, queued] : jobReports) {
                onJob(percent, queued);
                jobProgress.push_back(OmrNotifier::progress().state());
            }
            // Gives control back to the event loop after each page; the tests of replaced runs
            // step in here. A failure follows the first page's wait, so progress has already been
            // published by then.
            co_await delay(1);
            if (fail) throw AppError("Recognition failed on the server.");
        }
        co_return OmrResult{"<merged/>", e, 42, QString("hash"), QString("id-1")};
    }

    Task<OmrResult> appendPage(QString xml, QString originId, QByteArray, PercentCallback onPercent,
                               OmrProvider e, QString scoreId) override {
        engine = e;
        for (int p : percents) {
            onPercent(p);
            progressMessages.push_back(OmrNotifier::progress().state().message);
            co_await delay(1);
        }
        // Thrown after the percents have gone out, so the notifier has to undo an append that was
        // well under way.
        if (fail) throw AppError("The page could not be read.");
        co_return OmrResult{xml + "<page2/>", e, 7, originId, scoreId};
    }
    std::vector<QString> progressMessages;
};

class RecordingCrashReports : public CrashReportService {
public:
    QStringList errors;
    void setCollectionEnabled(bool) override {}
    void recordError(const QString& error, const QString&, bool fatal) override {
        // Keeps non-fatal reports only. An error reported as fatal would be missing from the list
        // and fail the comparison.
        if (!fatal) errors.append(error);
    }
    void setUserIdentifier(const QString&) override {}
    void setCustomKey(const QString&, const QVariant&) override {}
};

class OmrNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::run(HiveService::instance().init(dir.path()));
        repo = std::make_shared<FakeRepository>();
        notifier().setRepository(repo);
        notifier().reset();
    }
    void TearDown() override {
        notifier().setRepository(nullptr);
        notifier().reset();
        HiveService::instance().close();
        // Crashlytics is shared too, and without this a recorder attached by one test would
        // receive the errors of the next.
        Crashlytics::instance().detachForTesting();
    }
    static OmrNotifier& notifier() { return OmrNotifier::instance(); }

    QTemporaryDir dir;
    std::shared_ptr<FakeRepository> repo;
};

// The bytes are plain text, since nothing here decodes them. Being different, they show that the
// pages arrive complete and in order.
QList<CapturedImage> threePages() {
    return {CapturedImage{"p1", "/a.jpg"}, CapturedImage{"p2", "/b.jpg"},
            CapturedImage{"p3", "/c.jpg"}};
}

TEST_F(OmrNotifierTest, RecognitionPublishesProgressPerPageAndEndsWithTheScore) {
    QObject scope;  // the connections end with the test
    std::vector<OmrProgress> published;
    // Collects each published record, because the notifier itself holds only the latest one.
    QObject::connect(&OmrNotifier::progress(), &NotifierBase::changed, &scope,
                     [&] { published.push_back(OmrNotifier::progress().state()); });
    bool sawLoading = false;
    QObject::connect(&notifier(), &NotifierBase::changed, &scope,
                     [&] { sawLoading |= notifier().state().isLoading(); });

    test::run(notifier().processMultiple(threePages()));

    // One record for the preparation and one for each of the three pages is the least that must
    // come.
    ASSERT_GE(published.size(), 4u);
    EXPECT_EQ(published[0], (OmrProgress{0, 3, "Preparing images...", true}));
    ASSERT_EQ(repo->progressAtPage.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(repo->progressAtPage[i],
                  (OmrProgress{i + 1, 3, QString("Recognising page %1 of 3…").arg(i + 1), true}));
    EXPECT_EQ(repo->pages, (QList<QByteArray>{"p1", "p2", "p3"}));
    EXPECT_EQ(repo->engine, OmrProvider::audiveris);  // preference absent
    EXPECT_TRUE(sawLoading);
    ASSERT_TRUE(notifier().state().hasResult());
    EXPECT_EQ(notifier().state().result->id, std::optional<QString>("id-1"));
}

TEST_F(OmrNotifierTest, EachPagesJobDocumentReachesTheProgressRecord) {
    // The last report lies beyond 100 on purpose, to reach the upper limit.
    repo->jobReports = {{0, true}, {40, false}, {250, false}};
    test::run(notifier().processMultiple(threePages()));

    // Three reports for each of three pages. Index 3 is therefore the first report of page 2.
    ASSERT_EQ(repo->jobProgress.size(), 9u);
    auto withJob = [](int page, int percent, bool queued) {
        OmrProgress p{page, 3, QString("Recognising page %1 of 3…").arg(page), true};
        p.jobPercent = percent;
        p.jobQueued = queued;
        return p;
    };
    EXPECT_EQ(repo->jobProgress[0], withJob(1, 0, true));
    EXPECT_EQ(repo->jobProgress[1], withJob(1, 40, false));
    EXPECT_EQ(repo->jobProgress[2], withJob(1, 100, false));  // out of range: clamped
    EXPECT_EQ(repo->jobProgress[3], withJob(2, 0, true));
    // Each page starts afresh, without the previous page's report.
    EXPECT_EQ(repo->progressAtPage[1], (OmrProgress{2, 3, "Recognising page 2 of 3…", true}));
}

TEST_F(OmrNotifierTest, EngineComesFromThePreference) {
    test::run(HiveService::instance().setPref("omr_provider", QString("gemini")));
    test::run(notifier().processMultiple(threePages()));
    EXPECT_EQ(repo->engine, OmrProvider::gemini);
    // Names are matched with their case: Gemini is not known and falls back to audiveris, and the
    // engine of the run before is not kept.
    test::run(HiveService::instance().setPref("omr_provider", QString("Gemini")));
    test::run(notifier().processMultiple(threePages()));
    EXPECT_EQ(repo->engine, OmrProvider::audiveris);
}

TEST_F(OmrNotifierTest, RecognitionFailuresEndInTheErrorStateWithoutThrowing) {
    repo->fail = true;
    // The failure travels in the state and not as an exception, unlike appendPage, which rethrows.
    EXPECT_NO_THROW(test::run(notifier().processMultiple(threePages())));
    EXPECT_EQ(notifier().state().kind, OmrState::Kind::error);
    EXPECT_EQ(notifier().state().error, "Recognition failed on the server.");

    EXPECT_NO_THROW(test::run(notifier().processMultiple({})));
    EXPECT_EQ(notifier().state().error, "No images to process");

    notifier().setRepository(nullptr);
    // Having no backend is treated as a failed recognition. Only the kind of state is checked
    // here, not its text.
    EXPECT_NO_THROW(test::run(notifier().processMultiple(threePages())));
    EXPECT_EQ(notifier().state().kind, OmrState::Kind::error);
}

TEST_F(OmrNotifierTest, AppendPageReplacesTheScore) {
    test::LogCapture logs;
    notifier().setResult(OmrResult{"<one/>", OmrProvider::cache, 0, QString("h"), QString("s1")});
    test::run(notifier().appendPage("s1", "h", CapturedImage{"page", "/p.jpg"}, "<one/>"));
    ASSERT_TRUE(notifier().state().hasResult());
    EXPECT_EQ(notifier().state().result->musicXml, "<one/><page2/>");
    // One text for each of 0, 9, 10, 55 and 100 percent. 55 lies between the steps at 50 and 65
    // and so keeps the text of 50.
    EXPECT_EQ(repo->progressMessages,
              (std::vector<QString>{"Connecting to OMR engine…", "Connecting to OMR engine…",
                                    "Preprocessing page layout…", "Mapping pitches and rhythms…",
                                    "Finalising score…"}));
    EXPECT_TRUE(logs.contains("[OmrNotifier] appendPage start — scanId=s1, xmlLen=6"));
    // The 6 characters of <one/> and the 8 of <page2/> make 14.
    EXPECT_TRUE(logs.contains("[OmrNotifier] appendPage success — newXmlLen=14"));
}

TEST_F(OmrNotifierTest, FailedAppendPageRestoresReportsAndRethrows) {
    auto reports = std::make_shared<RecordingCrashReports>();
    Crashlytics::instance().attach(reports);
    const OmrResult before{"<one/>", OmrProvider::cache, 0, QString("h"), QString("s1")};
    notifier().setResult(before);
    repo->fail = true;
    test::LogCapture logs;
    // Caught by hand and not with EXPECT_THROW, because the message must be compared as well. FAIL
    // leaves the test if nothing was thrown.
    try {
        test::run(notifier().appendPage("s1", "h", CapturedImage{"page", "/p.jpg"}, "<one/>"));
        FAIL() << "appendPage should rethrow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "The page could not be read.");
    }
    // The whole earlier result has to come back, ids and engine included, and not just its music.
    EXPECT_EQ(notifier().state().result, std::optional<OmrResult>(before));
    EXPECT_EQ(notifier().state().kind, OmrState::Kind::data);
    // Exactly one entry: the failure must be reported, and not twice.
    EXPECT_EQ(reports->errors, QStringList{"The page could not be read."});
    EXPECT_TRUE(logs.contains("[OmrNotifier] appendPage ERROR: The page could not be read."));
}

// A run replaced by a newer operation finishes (the repository still saves
// its record) but leaves the holder and the progress to the newer one.
TEST_F(OmrNotifierTest, AStaleRunNeitherSetsTheHolderNorTheProgress) {
    bool finished = false;
    // The coroutine uses its captures through the closure, so the lambda has a name and stays
    // alive until the run is done.
    auto first = [&]() -> Task<> {
        co_await notifier().processMultiple(threePages());
        finished = true;
    };
    auto running = first();
    // One sample means that the first page has gone out and the run is waiting, so the reset below
    // lands in the middle of it.
    ASSERT_TRUE(test::waitUntil([&] { return repo->progressAtPage.size() == 1; }));
    notifier().reset();
    // Taken right after the reset, so that whatever the old run still publishes would show as a
    // difference.
    const OmrProgress progressAtReset = OmrNotifier::progress().state();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(repo->progressAtPage.size(), 3u);  // every page still went out
    EXPECT_FALSE(notifier().state().hasResult());
    EXPECT_FALSE(notifier().state().isLoading());
    EXPECT_EQ(OmrNotifier::progress().state(), progressAtReset);

    // A second run during the first: only the second sets the holder.
    auto slow = std::make_shared<FakeRepository>();
    notifier().setRepository(slow);
    bool firstDone = false;
    auto outer = [&]() -> Task<> {
        co_await notifier().processMultiple(threePages());
        firstDone = true;
    };
    auto one = outer();
    ASSERT_TRUE(test::waitUntil([&] { return slow->progressAtPage.size() == 1; }));
    auto quick = std::make_shared<FakeRepository>();
    // Swapped while the first run is under way. That run stays with the backend it began with, as
    // quick receives only the page of the second.
    notifier().setRepository(quick);
    test::run(notifier().processMultiple({CapturedImage{"only", "/o.jpg"}}));
    ASSERT_TRUE(notifier().state().hasResult());
    // The first run has more pages and ends later. Only after its end can it be known that it did
    // not overwrite the second run's outcome.
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    EXPECT_EQ(quick->pages, QList<QByteArray>{"only"});
    EXPECT_EQ(OmrNotifier::progress().state(),
              (OmrProgress{1, 1, QString("Recognising page 1 of 1…"), true}));
    ASSERT_TRUE(notifier().state().hasResult());

    // An opened score replaces a running page append's outcome too.
    const OmrResult opened{"<opened/>", OmrProvider::cache, 0, std::nullopt, QString("catalog:x")};
    auto appending = notifier().appendPage("s1", "h", CapturedImage{"page", "/p.jpg"}, "<one/>");
    // The append has been started and not yet finished, so its result comes after this score and
    // has to be dropped.
    notifier().setResult(opened);
    test::run(std::move(appending));
    EXPECT_EQ(notifier().state().result, std::optional<OmrResult>(opened));
}

TEST(OmrNotifierMessages, PercentTable) {
    // Each text is tried at the percent where it begins; 9, 19 and 94 are the last values before a
    // change.
    const std::pair<int, const char*> cases[] = {
        {0, "Connecting to OMR engine…"},
        {9, "Connecting to OMR engine…"},
        {10, "Preprocessing page layout…"},
        {19, "Preprocessing page layout…"},
        {20, "Detecting staff lines…"},
        {35, "Recognising musical symbols…"},
        {50, "Mapping pitches and rhythms…"},
        {65, "Building MusicXML tree…"},
        {80, "Validating score structure…"},
        {94, "Validating score structure…"},
        {95, "Finalising score…"},
        {100, "Finalising score…"},
    };
    for (const auto& [p, text] : cases)
        EXPECT_EQ(OmrNotifier::percentMessage(p), QString(text)) << p;
}

TEST(OmrResultModel, EqualityProvidersAndJson) {
    const OmrResult a{"<x/>", OmrProvider::oemer, 5, QString("h"), QString("id")};
    EXPECT_EQ(a, (OmrResult{"<x/>", OmrProvider::oemer, 5, QString("h"), QString("id")}));
    EXPECT_NE(a, a.copyWith(QString("other")));
    // Equal results must have equal hashes, or sets and hash tables would keep both.
    EXPECT_EQ(qHash(a), qHash(OmrResult(a)));

    EXPECT_EQ(omrProviderFromString("cache"), OmrProvider::cache);
    // A name that is not known gives audiveris and does not raise an error.
    EXPECT_EQ(omrProviderFromString("Rodan"), OmrProvider::audiveris);
    EXPECT_EQ(omrProviderFromString("ommr4all"), OmrProvider::ommr4all);
    EXPECT_EQ(toWireString(OmrProvider::ommr4all), "ommr4all");

    const OmrResult parsed = OmrResult::fromJson(
        QJsonObject{{"musicXml", "<s/>"}, {"provider", "gemini"}, {"processingMs", 12}});
    // The two ids are absent from the document and become empty optionals, so they are not
    // required.
    EXPECT_EQ(parsed, (OmrResult{"<s/>", OmrProvider::gemini, 12, std::nullopt, std::nullopt}));
    // Here processingMs is missing, which is an error and not taken as zero.
    EXPECT_THROW(OmrResult::fromJson(QJsonObject{{"musicXml", "<s/>"}, {"provider", "gemini"}}),
                 AppError);
    // A number in place of the music text is refused as well and not converted.
    EXPECT_THROW(OmrResult::fromJson(
                     QJsonObject{{"musicXml", 3}, {"provider", "gemini"}, {"processingMs", 12}}),
                 AppError);
}

}  // namespace
}  // namespace md
