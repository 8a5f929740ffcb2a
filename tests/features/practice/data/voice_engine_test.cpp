/*
 * Drives a VoiceEngine through its public calls and checks which line it picks, when the player is
 * asked to sound it, and when an awaiting caller is let go. The fixture builds each engine from
 * fakes: a player that only logs, a clock moved by hand, a seeded random source and a manifest
 * held in memory. Test and player meet in one shared PlayerLog: the player writes its calls there,
 * and the test sets failures, holds loads and fires the completion callback through it. The
 * character and the muted flag live in the HiveService singleton, so they are cleared before each
 * fixture test. The last test uses no fakes: it reads the generated manifest and probes the
 * recordings it names.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <coroutine>
#include <random>

#include "core/assets.h"
#include "features/practice/data/voice_engine.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::run;

// A player that logs what it is asked and ends when the test says so.
struct PlayerLog {
    QStringList calls;
    QStringList missing;  // file names whose setSource fails
    // The last callback given to setOnCompleted. Calling it plays the part of a recording that
    // reached its end.
    std::function<void()> completed;
    bool holdLoads = false;  // setSource waits until the test resumes it
    // Kept in load order, so index 0 is the earliest load. These handles own nothing, and a load
    // that is never resumed keeps its caller suspended.
    std::vector<std::coroutine_handle<>> heldLoads;
};

// With holdLoads false, await_ready returns true and setSource finishes without suspending. The
// flag is read when the load is awaited, so a test must set it before it asks for a line.
struct HeldLoad {
    PlayerLog* log;
    bool await_ready() const { return !log->holdLoads; }
    void await_suspend(std::coroutine_handle<> h) { log->heldLoads.push_back(h); }
    void await_resume() const {}
};

class FakePlayer final : public AudioPlayer {
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : log_(std::move(log)) {}
    // The load is logged before the missing check, so a failing load still appears in calls. Only
    // the file name is kept, which frees the expected entries from the folder that assetFile adds.
    Task<> setSource(QString path) override {
        log_->calls << QStringLiteral("load ") + QFileInfo(path).fileName();
        if (log_->missing.contains(QFileInfo(path).fileName()))
            throw AppError(QStringLiteral("no such file"));
        co_await HeldLoad{log_.get()};
    }
    void play() override { log_->calls << QStringLiteral("play"); }
    void pause() override {}
    void stop() override { log_->calls << QStringLiteral("stop"); }
    void seek(qint64) override {}
    void setSpeed(double) override {}
    void setOnCompleted(std::function<void()> callback) override {
        log_->completed = std::move(callback);
    }

private:
    std::shared_ptr<PlayerLog> log_;
};

class FakePlayers final : public AudioPlayerFactory {
public:
    // One log serves every player this factory makes, so a test can read it through players even
    // though the engine holds the player itself.
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    std::unique_ptr<AudioPlayer> create() override { return std::make_unique<FakePlayer>(log); }
};

QByteArray manifest(const QJsonArray& characters) {
    return QJsonDocument(QJsonObject{{QStringLiteral("characters"), characters}}).toJson();
}

// Text and file both derive from the name: "m-goal" gives the text "say m-goal" and the file
// "m-goal.wav", so either one identifies the line.
QJsonArray lines(std::initializer_list<const char*> names) {
    QJsonArray out;
    for (const char* n : names)
        out.append(
            QJsonObject{{QStringLiteral("text"), QStringLiteral("say ") + QLatin1String(n)},
                        {QStringLiteral("file"), QLatin1String(n) + QStringLiteral(".wav")}});
    return out;
}

// The engine's callbacks read rng and manifestBytes at call time, so a test may reseed or swap the
// manifest after makeEngine and the next call sees the change.
class VoiceEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::openTestStore();
        // Both settings outlast a single engine, so a character or mute set by an earlier test
        // would otherwise decide what the next one hears.
        run(HiveService::instance().deletePref(QStringLiteral("training_voice_character")));
        run(HiveService::instance().deletePref(QStringLiteral("training_voice_muted")));
        // The gaps matter. Maestro comes first and so is the fallback, serious has no "goal",
        // "fail" is present but empty, and neither has "complete". "great" has three lines for
        // maestro so that repeats can be tested.
        manifestBytes =
            manifest({QJsonObject{{QStringLiteral("id"), QStringLiteral("maestro")},
                                  {QStringLiteral("buckets"),
                                   QJsonObject{{QStringLiteral("great"),
                                                lines({"m-great-1", "m-great-2", "m-great-3"})},
                                               {QStringLiteral("goal"), lines({"m-goal"})},
                                               {QStringLiteral("wrong_note"), lines({"m-wrong"})},
                                               {QStringLiteral("fail"), QJsonArray()}}}},
                      QJsonObject{{QStringLiteral("id"), QStringLiteral("serious")},
                                  {QStringLiteral("buckets"),
                                   QJsonObject{{QStringLiteral("great"), lines({"s-great"})},
                                               {QStringLiteral("streak"), lines({"s-streak"})}}}}});
    }

    // The callbacks capture the fixture, so the engine must not outlive it. Tests hold the engine
    // in a local, which ends before the fixture does.
    std::unique_ptr<VoiceEngine> makeEngine() {
        VoiceEngineDeps deps;
        deps.hive = &HiveService::instance();
        deps.players = players;
        deps.clock = clock;
        // The distribution includes both ends, hence bound - 1: a bound of 3 yields 0, 1 or 2. The
        // bound must be at least 1, or the range would be reversed.
        deps.randomBelow = [this](int bound) {
            return std::uniform_int_distribution<int>(0, bound - 1)(rng);
        };
        deps.readAsset = [this](const QString& asset) {
            // Counted before the empty check, so failed reads are included in the total.
            ++manifestReads;
            if (manifestBytes.isEmpty())
                throw AppError(QStringLiteral("Unable to load asset: ") + asset);
            return manifestBytes;
        };
        deps.assetFile = [](const QString& asset) {
            return QStringLiteral("/voice-root/") + asset;
        };
        return std::make_unique<VoiceEngine>(std::move(deps));
    }

    // Leaves out the third argument that the awaiting tests set to true, so it returns without
    // anyone firing the completion callback. With shown null the line is still returned, just not
    // recorded.
    std::optional<VoiceLine> say(VoiceEngine& engine, VoiceBucket bucket,
                                 QStringList* shown = nullptr) {
        return run(engine.say(bucket, [shown](const VoiceLine& l) {
            if (shown) *shown << l.text;
        }));
    }

    std::shared_ptr<FakePlayers> players = std::make_shared<FakePlayers>();
    std::shared_ptr<ManualPracticeClock> clock =
        std::make_shared<ManualPracticeClock>(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    std::mt19937 rng{7};
    // Empty bytes stand for an asset that can't be loaded: readAsset throws on them.
    QByteArray manifestBytes;
    int manifestReads = 0;
};

TEST_F(VoiceEngineTest, NeverTheSameLineTwiceInARow) {
    auto engine = makeEngine();
    for (unsigned seed : {1u, 2u, 3u, 42u}) {
        rng.seed(seed);
        // Starts empty for each seed, so the first line is compared with nothing and passes. The
        // rule is then checked on the 11 lines that follow it.
        QString previous;
        QSet<QString> seen;
        for (int i = 0; i < 12; ++i) {
            const auto line = say(*engine, VoiceBucket::great);
            ASSERT_TRUE(line);
            EXPECT_NE(line->text, previous) << "seed " << seed << " call " << i;
            previous = line->text;
            seen.insert(line->text);
        }
        EXPECT_GE(seen.size(), 2);
    }
}

// With a single line in the bucket there is nothing else to pick, so the ban on repeats must give
// way instead of leaving the caller without a line.
TEST_F(VoiceEngineTest, OneLineEveryTime) {
    auto engine = makeEngine();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(say(*engine, VoiceBucket::goal)->file, QStringLiteral("m-goal.wav"));
}

TEST_F(VoiceEngineTest, PersonaFallsBackToTheFirst) {
    auto engine = makeEngine();
    EXPECT_EQ(engine->characterId(), QStringLiteral("maestro"));
    run(engine->setCharacter(QStringLiteral("serious")));
    EXPECT_EQ(say(*engine, VoiceBucket::great)->file, QStringLiteral("s-great.wav"));
    EXPECT_EQ(say(*engine, VoiceBucket::goal)->file,
              QStringLiteral("m-goal.wav"));  // serious has none
    // An id the manifest doesn't contain is accepted here, and the lines then come from the first
    // character.
    run(engine->setCharacter(QStringLiteral("nobody")));
    EXPECT_EQ(say(*engine, VoiceBucket::goal)->file, QStringLiteral("m-goal.wav"));
    // A bucket neither the persona nor the first one has, or an empty one: nothing, no callback.
    run(engine->setCharacter(QStringLiteral("serious")));
    QStringList shown;
    EXPECT_FALSE(say(*engine, VoiceBucket::complete, &shown));
    EXPECT_FALSE(say(*engine, VoiceBucket::fail, &shown));
    EXPECT_TRUE(shown.isEmpty());
}

// The enumerator is wrongNote but the manifest key is "wrong_note", so a lookup by the C++ name
// would find nothing.
TEST_F(VoiceEngineTest, WrongNoteIsLookedUpUnderItsKey) {
    auto engine = makeEngine();
    EXPECT_EQ(say(*engine, VoiceBucket::wrongNote)->text, QStringLiteral("say m-wrong"));
}

TEST_F(VoiceEngineTest, PlaysAfterShowingTheLineAndAwaitsTheEnd) {
    auto engine = makeEngine();
    QStringList order;
    players->log->calls.clear();
    bool done = false;
    auto body = [&]() -> Task<> {
        co_await engine->say(
            VoiceBucket::goal, [&](const VoiceLine&) { order << QStringLiteral("shown"); }, true);
        done = true;
    };
    // The coroutine runs at once up to its first real wait, so the checks below see the engine
    // while the line is sounding. The task stays in a local to keep that wait alive.
    auto task = body();
    // Starting a line first stops the player, even when nothing was playing.
    EXPECT_EQ(players->log->calls, (QStringList{"stop", "load m-goal.wav", "play"}));
    EXPECT_EQ(order, QStringList{"shown"});
    EXPECT_FALSE(done);
    ASSERT_TRUE(players->log->completed);
    players->log->completed();
    EXPECT_TRUE(done);
    // The wait ended through the player's callback alone; the clock never moved.
    EXPECT_EQ(clock->elapsedMs(), 0);
}

TEST_F(VoiceEngineTest, StoppingEndsAnAwaitedLine) {
    auto engine = makeEngine();
    bool done = false;
    auto body = [&]() -> Task<> {
        co_await engine->say(VoiceBucket::goal, {}, true);
        done = true;
    };
    auto task = body();
    EXPECT_FALSE(done);
    // Nobody fires the completion callback here, so stopSpeaking itself has to release the waiter.
    run(engine->stopSpeaking());
    EXPECT_TRUE(done);
}

// Both calls get as far as setSource and are held there. Resuming load 0 lets the goal line play,
// then resuming load 1 replaces it. The first waiter must be freed at that moment, because the one
// completion fired later belongs to the second line.
TEST_F(VoiceEngineTest, ALineThatReplacesOneStillLoadingEndsItForItsWaiter) {
    auto engine = makeEngine();
    players->log->holdLoads = true;
    bool firstDone = false;
    bool secondDone = false;
    auto sayFirst = [&]() -> Task<> {
        co_await engine->say(VoiceBucket::goal, {}, true);
        firstDone = true;
    };
    auto saySecond = [&]() -> Task<> {
        co_await engine->say(VoiceBucket::wrongNote, {}, true);
        secondDone = true;
    };
    auto first = sayFirst();
    auto second = saySecond();
    ASSERT_EQ(players->log->heldLoads.size(), 2u);
    // The first load ends first, so its line plays until the second replaces it.
    players->log->heldLoads[0].resume();
    players->log->heldLoads[1].resume();
    EXPECT_TRUE(firstDone) << "the line cut short still holds its waiter";
    EXPECT_FALSE(secondDone);
    ASSERT_TRUE(players->log->completed);
    players->log->completed();
    EXPECT_TRUE(secondDone);
}

TEST_F(VoiceEngineTest, MutedPausesOnlyWhenAwaited) {
    auto engine = makeEngine();
    run(engine->setMuted(true));
    EXPECT_TRUE(engine->isMuted());
    // Cleared after muting, because muting itself sends a stop that would spoil the check for
    // silence below.
    players->log->calls.clear();

    QStringList shown;
    EXPECT_TRUE(say(*engine, VoiceBucket::goal, &shown));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(clock->elapsedMs(), 0);

    bool done = false;
    auto body = [&]() -> Task<> {
        co_await engine->say(
            VoiceBucket::goal, [&](const VoiceLine& l) { shown << l.text; }, true);
        done = true;
    };
    auto task = body();
    // The text is shown before the pause begins, so it is there although the clock hasn't moved.
    EXPECT_EQ(shown.size(), 2);
    // A muted line that is awaited holds its caller for 1400 ms of clock time: 1399 is still too
    // early, and one more millisecond ends it.
    clock->advance(1399);
    EXPECT_FALSE(done);
    clock->advance(1);
    EXPECT_TRUE(done);
    EXPECT_TRUE(players->log->calls.isEmpty());  // nothing sounded

    run(engine->setMuted(false));
    EXPECT_FALSE(engine->isMuted());
}

TEST_F(VoiceEngineTest, MutingStopsThePlayer) {
    auto engine = makeEngine();
    say(*engine, VoiceBucket::goal);
    players->log->calls.clear();
    run(engine->setMuted(true));
    EXPECT_EQ(players->log->calls, QStringList{"stop"});
}

// The four calls cost three reads: two fail, the third succeeds, and the fourth finds the manifest
// loaded and reads nothing. A manifest with no characters still counts as loaded, though it has no
// line to give.
TEST_F(VoiceEngineTest, MissingManifestIsLoggedOnEveryCallAndRetried) {
    manifestBytes.clear();
    auto engine = makeEngine();
    test::LogCapture logs;
    QStringList shown;
    EXPECT_FALSE(say(*engine, VoiceBucket::great, &shown));
    EXPECT_FALSE(say(*engine, VoiceBucket::great, &shown));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(logs.lines().filter(QStringLiteral("[VoiceEngine] failed to load manifest: ")).size(),
              2);
    EXPECT_FALSE(engine->isLoaded());

    manifestBytes = manifest({});
    say(*engine, VoiceBucket::great);
    EXPECT_TRUE(engine->isLoaded());
    say(*engine, VoiceBucket::great);
    EXPECT_EQ(manifestReads, 3);
}

// The second entry has a number as its id, which ends the reading with an error. Maestro was read
// before it and stays usable, yet isLoaded remains false.
TEST_F(VoiceEngineTest, BadManifestKeepsTheCharactersReadBeforeIt) {
    manifestBytes =
        manifest({QJsonObject{{QStringLiteral("id"), QStringLiteral("maestro")},
                              {QStringLiteral("buckets"), QJsonObject{{"goal", lines({"g"})}}}},
                  QJsonObject{{QStringLiteral("id"), 5}}});
    auto engine = makeEngine();
    test::LogCapture logs;
    EXPECT_EQ(say(*engine, VoiceBucket::goal)->file, QStringLiteral("g.wav"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[VoiceEngine] failed to load manifest: ")));
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(VoiceEngineTest, MissingAudioStillGivesTheLine) {
    players->log->missing << QStringLiteral("m-goal.wav");
    auto engine = makeEngine();
    test::LogCapture logs;
    bool done = false;
    std::optional<VoiceLine> said;
    auto body = [&]() -> Task<> {
        said = co_await engine->say(VoiceBucket::goal, {}, true);
        done = true;
    };
    auto task = body();
    // A recording that failed to load will never report its end, so an awaiting caller must be
    // released straight away.
    EXPECT_TRUE(done);  // nothing to wait for
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text, QStringLiteral("say m-goal"));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[VoiceEngine] playback failed for m-goal.wav: no such file")));
}

// A file name that climbs out of the folder is refused before the player is asked, which shows as
// no "load" entry. The text is still returned, as with any failed playback.
TEST_F(VoiceEngineTest, FileNamesStayInTheVoiceFolder) {
    manifestBytes = manifest({QJsonObject{
        {QStringLiteral("id"), QStringLiteral("maestro")},
        {QStringLiteral("buckets"),
         QJsonObject{
             {"goal", QJsonArray{QJsonObject{{"text", "hi"}, {"file", "../../secret.wav"}}}}}}}});
    auto engine = makeEngine();
    test::LogCapture logs;
    players->log->calls.clear();
    EXPECT_EQ(say(*engine, VoiceBucket::goal)->text, QStringLiteral("hi"));
    EXPECT_FALSE(players->log->calls.join(' ').contains(QStringLiteral("load")));
    EXPECT_TRUE(logs.contains(QStringLiteral("playback failed for ../../secret.wav")));
}

// ---- The manifest and recordings the build generates ----

TEST(GeneratedVoiceLines, BothPersonasWithEveryBucketAndDecodableAudio) {
    QFile file(assetPath(QString::fromLatin1(VoiceEngine::kManifestAsset)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    VoiceCharacters characters;
    readVoiceManifest(file.readAll(), characters);
    ASSERT_GE(characters.size(), 2u);
    EXPECT_EQ(characters[0].id, QStringLiteral("maestro"));
    QStringList ids;
    for (const auto& c : characters) ids << c.id;
    EXPECT_TRUE(ids.contains(QStringLiteral("serious")));

    QStringList files;
    for (const auto& c : characters) {
        // The fallback to the first character plays no part here: each persona must have its own
        // non-empty entry for every bucket value.
        for (VoiceBucket bucket : VoiceBucket::values()) {
            auto it = c.buckets.find(bucket.key());
            ASSERT_NE(it, c.buckets.end())
                << c.id.toStdString() << " " << bucket.key().toStdString();
            EXPECT_FALSE(it->second.empty());
            for (const auto& line : it->second) {
                EXPECT_FALSE(line.text.isEmpty());
                files << assetPath(QStringLiteral("assets/voice/") + line.file);
            }
        }
    }
    // Needs ffprobe on the path; if it can't start, waitForFinished returns false and the test
    // stops there. The csv=p=0 format prints the bare duration, such as 1.25, and output that
    // isn't a number converts to 0 and fails the check.
    for (const QString& path : files) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("format=duration"), QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"), path});
        ASSERT_TRUE(probe.waitForFinished(20000)) << path.toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << path.toStdString();
        EXPECT_GT(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(), 0.0)
            << path.toStdString();
    }
}

}  // namespace
}  // namespace md
