// scripts/local-server driven by the program's own clients: whatever it
// answers must read through the same parsers the screens use.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "features/academy/data/academy_path_rules.h"
#include "features/academy/providers/academy_curriculum_notifier.h"
#include "features/audio_import/data/audio_import_api_service.h"
#include "features/discover/data/discover_repository.h"
#include "features/discover/data/score_loader.h"
#include "features/omr/data/omr_api_service.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/practice_clock.h"
#include "jobs/rest_job_document_source.h"
#include "network/dio_network_client.h"
#include "network/fake_credentials_fixture.h"
#include "network/identity_toolkit_client.h"
#include "network/network_exception.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

// One server for the whole program, on a port of its own choosing.
class LocalServer {
public:
    // Starts the script with one-second jobs and tells it where to write its environment. It
    // returns without waiting for the server; environment() does that. The server's error output
    // is passed through to the test's own, where a failed start can be read.
    LocalServer() {
        process.setProgram(QStringLiteral("python3"));
        process.setArguments(
            {QDir(test::testsDir()).filePath(QStringLiteral("../scripts/local-server")),
             QStringLiteral("--job-seconds"), QStringLiteral("1"), QStringLiteral("--env-file"),
             envFile()});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }
    // Kills the server and waits up to 5 seconds for it to end, so that it is gone before the
    // members, and with them the temporary folder, are destroyed.
    ~LocalServer() {
        process.kill();
        process.waitForFinished(5000);
    }
    QString envFile() const { return dir.filePath(QStringLiteral("env")); }

    // The printed environment, once the server listens.
    QMap<QString, QString> environment() {
        // The file is read once and the result kept, so later calls return at once. If it does not
        // appear within 30 seconds the map stays empty, which SetUp reports.
        if (env.isEmpty() && test::waitUntil([&] { return QFile::exists(envFile()); }, 30000)) {
            for (const QString& line :
                 QString::fromUtf8(test::readFile(envFile())).split(QLatin1Char('\n'))) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // Splits at the first equals sign, so A=b=c gives A and b=c. Blank lines, where
                // the search returns -1, and lines with an empty name are skipped.
                if (eq > 0) env.insert(line.left(eq), line.mid(eq + 1));
            }
        }
        return env;
    }

    // Declared before process, so the folder exists before the server starts and is removed after
    // the process object is gone.
    QTemporaryDir dir;
    QProcess process;
    QMap<QString, QString> env;
};

// Shares one server among the tests of the suite and gives each test its own clients and tokens.
// The helpers below build those clients from the addresses the server printed, so no port is fixed
// here. What a test changes on the server can still be there for the next one.
class LocalServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new LocalServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Runs before each test. Failing here skips the test's body, so the tests can take the
    // addresses as present.
    void SetUp() override {
        env = server->environment();
        ASSERT_FALSE(env.isEmpty()) << "the server printed no environment";
        // The port is left open in this check, as the server picks it.
        ASSERT_TRUE(env.value("MELODRIFT_GO_API_HOST").startsWith("http://127.0.0.1:"));
    }

    NetworkClientDeps clientDeps() {
        NetworkClientDeps d;
        const QString main = env.value("MELODRIFT_GO_API_HOST");
        const QString ml = env.value("MELODRIFT_ML_API_HOST");
        // The lambdas hold copies of the addresses, so a client does not depend on the fixture's
        // map or on these locals.
        d.addresses = {[main] { return main; }, [ml] { return ml; }};
        d.clientIds = std::make_shared<test::FixedClientId>(QStringLiteral("client-1"));
        d.idTokens = tokens;
        return d;
    }
    std::shared_ptr<DioNetworkClient> client() {
        return std::make_shared<DioNetworkClient>(clientDeps());
    }
    // Score files and job results come from the stand-in's own plain-http address.
    static QString fetchScore(const QString& url) {
        ScoreLoaderOptions options;
        options.urlPolicy = UrlPolicy{true, true};
        return test::run(ScoreLoader(options).fetchMusicXml(url));
    }
    // Builds the source through which job progress is read. The 50 ms interval allows about twenty
    // polls during a one-second job, enough to see progress before the end.
    std::shared_ptr<RestJobDocumentSource> documents() {
        RestJobDocumentOptions o;
        o.firestoreBase = env.value("MELODRIFT_FIRESTORE_BASE");
        o.projectId = env.value("MELODRIFT_FIREBASE_PROJECT_ID");
        o.pollInterval = 50ms;
        o.urlPolicy = UrlPolicy{true, true};
        o.idTokens = tokens;
        return std::make_shared<RestJobDocumentSource>(o);
    }
    static JobApiOptions jobOptions() {
        JobApiOptions o;
        o.resultUrlPolicy = UrlPolicy{true, true};
        return o;
    }

    // Static because the suite's set-up and tear-down run without a test object.
    static inline LocalServer* server = nullptr;
    QMap<QString, QString> env;
    std::shared_ptr<test::FakeIdTokens> tokens = std::make_shared<test::FakeIdTokens>();
};

TEST_F(LocalServerTest, PrintsEveryHostTheProgramNeeds) {
    // Streams the name into the failure, so a missing variable can be told from the others.
    for (const char* name :
         {"MELODRIFT_GO_API_HOST", "MELODRIFT_ML_API_HOST", "MELODRIFT_FIRESTORE_BASE",
          "MELODRIFT_IDENTITY_TOOLKIT_BASE", "MELODRIFT_SECURE_TOKEN_BASE",
          "MELODRIFT_FIREBASE_API_KEY", "MELODRIFT_FIREBASE_PROJECT_ID"})
        EXPECT_FALSE(env.value(name).isEmpty()) << name;
}

TEST_F(LocalServerTest, CatalogueSearchDetailHostingAndScoreFiles) {
    DiscoverRepository catalogue(client());
    // An empty query with no level asks for the whole catalogue.
    const CatalogSearchPage all = test::run(catalogue.searchPage(QString(), std::nullopt, 1));
    ASSERT_GE(all.songs.size(), 3);
    // A single page means that all.songs is complete; the course path test below depends on this
    // too.
    EXPECT_EQ(all.totalPages, 1);
    // Text and level are given together, and exactly one song may match.
    const CatalogSearchPage chords =
        test::run(catalogue.searchPage(QStringLiteral("chord"), QStringLiteral("easy"), 1));
    ASSERT_EQ(chords.songs.size(), 1);
    EXPECT_EQ(chords.songs[0].slug, QStringLiteral("basic-chords"));

    for (const CatalogSong& song : all.songs) {
        SCOPED_TRACE(song.slug.toStdString());
        EXPECT_TRUE(song.hasHostedScore);
        const auto detail = test::run(catalogue.detail(song.slug));
        ASSERT_TRUE(detail);
        // Compares the whole song, so search and detail must describe it alike.
        EXPECT_EQ(detail->song, song);
        const auto url = detail->firstMusicXmlUrl();
        ASSERT_TRUE(url);
        // Follows the link and looks for the MusicXML root element, so a link to some other page
        // would fail.
        EXPECT_TRUE(fetchScore(*url).contains(QLatin1String("<score-partwise")));
    }
    const auto hosted = test::run(catalogue.hostScore(all.songs[0].slug));
    ASSERT_TRUE(hosted);
    EXPECT_TRUE(hosted->musicXmlUrl());

    try {
        test::run(catalogue.detail(QStringLiteral("no-such-song")));
        // Reached when the call returns normally; an unknown slug has to throw, and with status
        // 404.
        ADD_FAILURE() << "an unknown song was found";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.statusCode(), std::optional<int>(404));
    }
}

TEST_F(LocalServerTest, CoursePathPagesFollowTheirCursorsThroughTheCatalogue) {
    DiscoverRepository catalogue(client());
    QStringList course;
    std::optional<QString> cursor;
    int pages = 0;
    // The first request has no cursor and each later one sends the cursor from the page before,
    // until a page says that no more follow.
    do {
        const PracticeSectionPage page = test::run(catalogue.practiceSection(cursor));
        ASSERT_FALSE(page.songs.isEmpty());
        for (const CatalogSong& song : page.songs) course << song.slug;
        cursor = page.nextCursor;
        // Ends the test if a cursor leads round in a circle; the loop itself has no other limit.
        ASSERT_LT(++pages, 20) << "the cursors never end";
        if (!page.hasMore()) break;
    } while (true);
    // With a single page no cursor would ever have been sent back.
    EXPECT_GE(pages, 2);
    QStringList catalogued;
    for (const CatalogSong& song :
         test::run(catalogue.searchPage(QString(), std::nullopt, 1)).songs)
        catalogued << song.slug;
    // Compares the lists in order, so a song that is skipped, repeated or moved between pages
    // fails.
    EXPECT_EQ(course, catalogued);
}

TEST_F(LocalServerTest, AcademyCurriculumAndEveryLessonScore) {
    // The notifier gets a factory rather than a client, and each call of it builds a new one.
    AcademyCurriculumNotifier curriculum([this]() -> std::unique_ptr<RestClient> {
        return std::make_unique<DioNetworkClient>(clientDeps());
    });
    curriculum.ensureLoaded();
    // ensureLoaded starts the load and settled waits for it, so the state is read after it has
    // finished.
    test::run(curriculum.settled());
    ASSERT_EQ(curriculum.state().kind, AcademyCurriculumState::Kind::data)
        << curriculum.state().error.toStdString();
    // The state was checked for data above, before the curriculum is dereferenced.
    const AcademyCurriculum& c = *curriculum.state().curriculum;
    ASSERT_GE(c.sections.size(), 2u);
    for (const AcademySection& section : c.sections) {
        ASSERT_FALSE(section.nodes.empty());
        for (const AcademyNode& node : section.nodes) {
            SCOPED_TRACE(node.id.toStdString());
            // Node ids carry their section's index: a node in section 2 begins with 2 and a dash.
            EXPECT_TRUE(node.id.startsWith(QString::number(section.index) + QLatin1Char('-')));
            const QString url =
                academy::lessonDownloadUrl(env.value("MELODRIFT_GO_API_HOST"), node.gcsPath);
            // Downloads each lesson through the address the program itself would build from the
            // node's path.
            EXPECT_TRUE(fetchScore(url).contains(QLatin1String("<score-partwise")));
        }
    }
}

TEST_F(LocalServerTest, TheLeagueShowsTheSyncedPoints) {
    AuthUser ada{QStringLiteral("local-user"), false, QStringLiteral("Ada"), {}, {}};
    // Captured by reference below, so the service sees the new total when the test changes it.
    int totalXp = 140;
    LeaderboardService league(LeaderboardServiceDeps{
        [ada] { return std::optional<AuthUser>(ada); }, PracticeClock::system(),
        [this]() -> std::unique_ptr<RestClient> {
            return std::make_unique<DioNetworkClient>(clientDeps());
        },
        [&totalXp] { return totalXp; }});
    // Capturing starts before the first sync, since the check reads a line which that sync logs.
    test::LogCapture logs;
    test::run(league.syncXp());
    EXPECT_TRUE(logs.contains(QStringLiteral("[LeaderboardService] XP synced successfully: 140")));
    test::run(league.syncPractice(true, 20));
    // Raises the local total by the 20 points just synced, 140 + 20 = 160, so that both sides
    // agree.
    totalXp = 160;
    const auto rows = test::run(league.fetchLeaderboard());
    // The service can answer with a local league when the server fails, and rows alone would not
    // tell the two apart; the log does.
    EXPECT_FALSE(logs.contains(QStringLiteral("falling back to local")));
    EXPECT_EQ(league.currentLeague(), QStringLiteral("bronze"));
    const auto me =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isCurrentUser; });
    // Must hold before me is dereferenced on the next line.
    ASSERT_NE(me, rows.end());
    EXPECT_EQ(me->xp, 160);
    // At least one other participant besides the player.
    EXPECT_GE(rows.size(), 2u);
}

TEST_F(LocalServerTest, RecognitionJobReportsProgressAndReturnsTheFixtureScore) {
    // The service takes the client by reference, so rest has to outlive omr.
    auto rest = client();
    OmrJobOptions options;
    options.documents = documents();
    options.jobApi = jobOptions();
    OmrApiService omr(*rest, options);
    QList<int> progress;
    // The server answers with its own fixture, so the bytes need not be a real image.
    const OmrResult result = test::run(omr.processImage(
        QByteArray("page image"), OmrProvider::audiveris, [&](int p) { progress << p; }));
    EXPECT_TRUE(result.musicXml.contains(QLatin1String("<score-partwise")));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    // Progress may repeat a value between polls but must never fall; together with the check
    // above, it rises to 100.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(LocalServerTest, TranscriptionAndStemJobsReturnWhatTheImportReads) {
    AudioImportApiDeps deps;
    deps.client = client();
    // Jobs are started through the client, while their progress is read through the document
    // source.
    deps.documents = documents();
    deps.jobOptions = jobOptions();
    AudioImportApiService audio(deps);
    const TranscriptionResult transcribed = test::run(
        audio.transcribe(QByteArray("RIFF audio"), std::nullopt, TranscriptionEngraver::musescore,
                         {}, TranscriptionProvider::basicPitch, std::nullopt, std::nullopt));
    // MThd opens every standard MIDI file, as RIFF opens a WAV file in the checks below.
    EXPECT_TRUE(transcribed.midi.startsWith("MThd"));
    // The score is optional in the result, so its presence is checked before it is read.
    ASSERT_TRUE(transcribed.musicXml);
    EXPECT_TRUE(transcribed.musicXml->contains(QLatin1String("<score-partwise")));
    const StemSplitResult stems = test::run(audio.splitStems(
        QByteArray("RIFF audio"), StemModel::htdemucs6s, {}, std::nullopt, std::nullopt));
    // The list must not be empty before its first stem is read.
    ASSERT_FALSE(stems.stems.isEmpty());
    EXPECT_TRUE(stems.stems[0].bytes.startsWith("RIFF"));
    const LinkImportAudio linked = test::run(
        audio.importLink(QStringLiteral("https://example.com/a"), QStringLiteral("instagram")));
    EXPECT_TRUE(linked.bytes.startsWith("RIFF"));
}

TEST_F(LocalServerTest, TheOtherCallsAreAnsweredWithAnObject) {
    auto rest = client();
    EXPECT_TRUE(test::run(rest->get(QStringLiteral("/health"))).isObject());
    for (const char* path : {"/api/v1/user/settings", "/api/v1/user/commitment"}) {
        SCOPED_TRACE(path);
        // Checks no more than that the reply is a JSON object, not what it contains.
        EXPECT_TRUE(test::run(rest->post(QString::fromLatin1(path),
                                         JsonBody(QJsonObject{{"timezone", "UTC"}})))
                        .isObject());
    }
}

TEST_F(LocalServerTest, AnonymousSessionsAndTheirRefresh) {
    // Sign-up and refresh have separate base addresses, both taken from the server's environment.
    IdentityToolkitClient identity({env.value("MELODRIFT_IDENTITY_TOOLKIT_BASE"),
                                    env.value("MELODRIFT_SECURE_TOKEN_BASE"),
                                    env.value("MELODRIFT_FIREBASE_API_KEY")});
    const IdentityAccount account = test::run(identity.signUpAnonymously());
    EXPECT_FALSE(account.uid.isEmpty());
    EXPECT_FALSE(account.tokens.idToken.isEmpty());
    const IdentityTokens renewed = test::run(identity.refresh(account.tokens.refreshToken));
    EXPECT_FALSE(renewed.idToken.isEmpty());
    // The refresh must issue a new token; handing back the first one would fail.
    EXPECT_NE(renewed.idToken, account.tokens.idToken);
}

}  // namespace
}  // namespace md
