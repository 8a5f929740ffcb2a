// Recording and stems: which files become players, the audio modes, and the
// generation counter that lets a newer load discard an older one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/errors.h"
#include "playback_fixture.h"
#include "support/test_support.h"

namespace md::test {
namespace {

// ASSERT_TRUE returns from this helper alone, so a failed open marks the test as failed while its
// caller runs on. The bytes are flushed when f goes out of scope.
void touch(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The directory is deleted with the Folder. The tests declare it before their Rig, so the Rig is
// destroyed first and the files outlast its players.
struct Folder {
    QTemporaryDir dir;
    QString score(const QString& id) const { return dir.path() + "/" + id; }
};

// Sources of the players not yet disposed.
QStringList aliveSources(const GatedPlayers& players) {
    // Replays the log: a source line records the path under the player's id and a dispose line
    // drops it. A player that never got a source is not listed. Taking everything from the third
    // word on keeps a path with spaces whole.
    std::map<QString, QString> byId;
    for (const auto& line : players.log->lines) {
        const QString id = line.section(' ', 0, 0);
        if (line.section(' ', 1, 1) == "source") byId[id] = line.section(' ', 2);
        if (line.section(' ', 1, 1) == "dispose") byId.erase(id);
    }
    QStringList out;
    for (const auto& [id, src] : byId) out << src;
    return out;
}

// Loads and lets the recording load finish.
void loadAndSettle(Rig& rig, const QString& id) {
    rig.load(QStringLiteral("<s id='%1'><sound tempo='120'/></s>").arg(id), id);
    waitUntil([&] { return rig.players->waiting() == 0; }, 200);
    QCoreApplication::processEvents();
}

TEST(Recording, StemsSkipTheTranscribedOnesAndPreferMp3) {
    // Columns are the text of meta.txt, the stems that get a player in loading order, and the
    // stems selected in the state. A stem named in the text is selected and gets no player. Names
    // are trimmed, and empty or unknown ones are ignored, so "kazoo" selects nothing and all six
    // stems get players.
    const std::vector<std::tuple<QByteArray, QStringList, QList<StemType>>> table{
        {"piano", {"vocals", "drums", "bass", "other", "guitar"}, {StemType::piano}},
        {" vocals, , piano ,kazoo", {"drums", "bass", "other", "guitar"}, {StemType::vocals, StemType::piano}},
        {"kazoo", {"vocals", "drums", "bass", "other", "guitar", "piano"}, {}},
    };
    for (const auto& [meta, expectedStems, selected] : table) {
        Folder f;
        Rig rig({{0.0, 0.4, 60, 0, 0}});
        rig.audioRoot = f.dir.path();
        touch(f.score("s") + "/original.mp3");
        touch(f.score("s") + "/original.m4a");
        touch(f.score("s") + "/meta.txt", meta);
        for (const QString name : {"vocals", "drums", "bass", "other", "guitar", "piano"})
            touch(f.score("s") + "/stems/" + name + (name == "bass" ? ".m4a" : ".mp3"));
        // The loop wrote bass as .m4a, so bass now exists in both formats and the .mp3 has to win,
        // as it does for the recording.
        touch(f.score("s") + "/stems/bass.mp3");
        loadAndSettle(rig, "s");

        QStringList sources = rig.players->log->lines.filter("source");
        ASSERT_FALSE(sources.isEmpty()) << meta.constData();
        // The recording is given its source before the stems; taking it off leaves just the stems
        // to compare.
        EXPECT_TRUE(sources.takeFirst().endsWith("/s/original.mp3"));
        QStringList stems;
        for (const auto& line : sources) {
            EXPECT_TRUE(line.endsWith(".mp3")) << line.toStdString();
            stems << line.section('/', -1).section('.', 0, 0);
        }
        EXPECT_EQ(stems, expectedStems) << meta.constData();
        EXPECT_TRUE(rig.n().state().hasAudio);
        EXPECT_EQ(rig.n().state().hasStems, !expectedStems.isEmpty());
        EXPECT_EQ(rig.n().state().selectedStems, selected) << meta.constData();
    }
}

TEST(Recording, StemsWithoutARecordingMakeNoPlayer) {
    Folder f;
    Rig rig({{0.0, 0.4, 60, 0, 0}});
    rig.audioRoot = f.dir.path();
    touch(f.score("s") + "/stems/drums.mp3");
    // Created before the load so that it catches the message logged during it.
    LogCapture logs;
    loadAndSettle(rig, "s");
    EXPECT_TRUE(logs.contains("[Playback] No saved audio found for scanId=s"));
    EXPECT_TRUE(rig.players->log->lines.isEmpty());
    EXPECT_FALSE(rig.n().state().hasAudio);
}

// A newer load arriving while the older one waits at each of its waits: the
// older one makes nothing that survives and never touches the state.
TEST(Recording, ANewerLoadDiscardsAnOlderOneAtEveryWait) {
    for (int waitPoint = 0; waitPoint < 4; ++waitPoint) {
        SCOPED_TRACE(waitPoint);
        Folder f;
        for (const QString id : {"old", "new"}) {
            touch(f.score(id) + "/original.mp3");
            touch(f.score(id) + "/stems/vocals.mp3");
            touch(f.score(id) + "/stems/drums.mp3");
        }
        // Wait 0 is the folder lookup; 1 the recording; 2 and 3 the two stems.
        std::vector<std::function<void()>> folderGates;
        PlaybackDeps deps;
        Rig* rigPtr = nullptr;
        deps.audioFolder = [&, waitPoint](QString id) -> Task<QString> {
            if (waitPoint == 0 && id == "old") {
                bool released = false;
                // The gate refers to a local of the suspended coroutine. That stays valid while
                // the loop polls, so each gate may be called once, before the coroutine ends.
                folderGates.push_back([&released] { released = true; });
                while (!released) {
                    auto d = delay(1);
                    co_await std::move(d);
                }
            }
            co_return rigPtr->audioRoot + "/" + id;
        };
        Rig rig({{0.0, 0.4, 60, 0, 0}}, 120, std::move(deps));
        // The folder lookup needs the rig's audioRoot, but the rig is built from the deps that
        // hold the lookup. The pointer closes that circle and must be set before the first load.
        rigPtr = &rig;
        rig.audioRoot = f.dir.path();
        rig.players->gated = true;
        rig.load(QStringLiteral("<old/>"), QStringLiteral("old"));
        // Let the old load reach its wait point.
        for (int i = 1; i <= waitPoint; ++i) {
            ASSERT_TRUE(waitUntil([&] { return rig.players->waiting() == 1; }, 1000));
            // Each earlier wait is let through and the last one is held. For wait point 2 the
            // recording is released and the first stem stays waiting.
            if (i < waitPoint) rig.players->releaseOne();
        }
        if (waitPoint == 0) ASSERT_EQ(folderGates.size(), 1u);

        rig.players->gated = false;  // the new load runs straight through
        rig.load(QStringLiteral("<new/>"), QStringLiteral("new"));
        ASSERT_TRUE(waitUntil([&] { return rig.n().state().hasAudio; }, 1000));
        const int aliveAfterNew = rig.players->log->alive;
        // The old load holds one player per wait it has reached after the folder lookup, and the
        // new load makes three. At wait point 2 that is 5 alive: the held players are still there
        // until the old load resumes and disposes them itself.
        EXPECT_EQ(aliveAfterNew - (waitPoint >= 1 ? waitPoint : 0), 3);

        // Release the old load; it must dispose what it made and change nothing.
        const PlaybackState before = rig.n().state();
        const int oldSources = rig.players->log->lines.filter("source").filter("/old/").size();
        for (auto& g : folderGates) g();
        while (rig.players->waiting() > 0) rig.players->releaseOne();
        // The condition never holds, so this just runs the event loop for 30 ms, enough for the 1
        // ms folder poll to notice its release and for the old load to unwind.
        waitUntil([] { return false; }, 30);
        // It gave up right after the wait: no further file was opened for it.
        EXPECT_EQ(rig.players->log->lines.filter("source").filter("/old/").size(), oldSources);
        EXPECT_EQ(rig.players->log->alive, 3);  // only the new score's players
        // The count alone could hide a mix of old and new players, so their paths are checked too.
        const QStringList alive = aliveSources(*rig.players);
        EXPECT_EQ(alive.filter("/new/").size(), 3) << alive.join(", ").toStdString();
        EXPECT_EQ(rig.n().state(), before);
        EXPECT_EQ(rig.n().state().scanId, std::optional<QString>("new"));
    }
}

TEST(Recording, AFailedLoadDisposesThePlayersItMade) {
    // A factory that fails on its third player (the second stem).
    struct Failing : AudioPlayerFactory {
        std::shared_ptr<GatedPlayers> inner = std::make_shared<GatedPlayers>();
        int made = 0;
        std::unique_ptr<AudioPlayer> create() override {
            // Players are made for the recording, then vocals, then drums, so two exist when this
            // throws. Both must be disposed although the load never completed.
            if (++made == 3) throw AppError(QStringLiteral("out of players"));
            return inner->create();
        }
    };
    auto failing = std::make_shared<Failing>();
    PlaybackDeps deps;
    deps.players = failing;
    Folder f;
    Rig rig({{0.0, 0.4, 60, 0, 0}}, 120, std::move(deps));
    rig.audioRoot = f.dir.path();
    touch(f.score("t") + "/original.mp3");
    touch(f.score("t") + "/stems/vocals.mp3");
    touch(f.score("t") + "/stems/drums.mp3");
    LogCapture logs;
    loadAndSettle(rig, "t");
    EXPECT_TRUE(logs.contains("[Playback] Error initializing audio players: out of players"));
    EXPECT_EQ(failing->inner->log->lines.filter("dispose").size(), 2);
    EXPECT_EQ(failing->inner->log->alive, 0);
    EXPECT_FALSE(rig.n().state().hasAudio);
}

TEST(Recording, PlayersFollowTheModeTheClockAndTheTempo) {
    Folder f;
    Rig rig({{0.0, 0.4, 60, 0, 0}, {20.0, 0.4, 62, 8, 0}});
    rig.audioRoot = f.dir.path();
    touch(f.score("s") + "/original.mp3");
    touch(f.score("s") + "/stems/drums.mp3");
    loadAndSettle(rig, "s");  // p0 original, p1 drums
    auto& lines = rig.players->log->lines;
    // Cleared before each step, so that a match can only come from the call under test.
    lines.clear();

    rig.n().setBpm(90);
    // The score is at 120 BPM, so 90 plays the recording and the stem at 90 / 120 = 0.75 speed.
    EXPECT_TRUE(lines.contains("p0 speed 0.75"));
    EXPECT_TRUE(lines.contains("p1 speed 0.75"));

    rig.n().setAudioMode(PlaybackAudioMode::backing);
    lines.clear();
    rig.n().play();
    EXPECT_TRUE(lines.contains("p1 seek 0"));
    EXPECT_TRUE(lines.contains("p1 play"));
    EXPECT_TRUE(lines.filter("p0 play").isEmpty());

    rig.clock->advance(12500);
    lines.clear();
    rig.backend->calls.clear();
    rig.n().setAudioMode(PlaybackAudioMode::original);
    // Both players are paused on a mode change, including p0, which was not playing in backing
    // mode.
    EXPECT_EQ(lines.filter("pause").size(), 2);
    EXPECT_TRUE(lines.contains("p0 seek 12500"));
    EXPECT_TRUE(lines.contains("p0 play"));
    rig.clock->advance(20000);
    // At 90 BPM the second note moves from 20 s to 26.67 s, inside the stretch from 12.5 s to 32.5
    // s just played. Its silence shows that the original mode mutes the synthesised notes. The
    // same stretch also passes the end of the score, at about 27.2 s.
    EXPECT_TRUE(rig.backend->calls.filter(" on ").isEmpty());

    // The end without looping stops the recording too.
    EXPECT_FALSE(rig.n().state().isPlaying);
    EXPECT_TRUE(lines.contains("p0 stop"));
    EXPECT_TRUE(lines.contains("p1 stop"));
}

TEST(Recording, ARecordingThatFinishesLoadingDuringPlaybackJoinsAtThePosition) {
    Folder f;
    Rig rig({{0.0, 0.4, 60, 0, 0}, {20.0, 0.4, 62, 8, 0}});
    rig.audioRoot = f.dir.path();
    rig.players->gated = true;
    touch(f.score("s") + "/original.mp3");
    rig.load(QStringLiteral("<s/>"), QStringLiteral("s"));
    rig.n().setAudioMode(PlaybackAudioMode::original);
    // Playback starts on the clock alone while the recording is still held at its gate.
    rig.n().play();
    rig.clock->advance(3000);
    ASSERT_TRUE(waitUntil([&] { return rig.players->waiting() == 1; }, 1000));
    rig.players->releaseOne();
    ASSERT_TRUE(waitUntil([&] { return rig.n().state().hasAudio; }, 1000));
    // The recording must start 3000 ms in, where the clock stands, and not at its beginning.
    EXPECT_TRUE(rig.players->log->lines.contains("p0 seek 3000"));
    EXPECT_TRUE(rig.players->log->lines.contains("p0 play"));
}

}  // namespace
}  // namespace md::test
