// The cropper's loading, gestures and looped preview over players on a test
// clock.
#include "features/audio_import/data/crop/audio_cropper_session.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include "core/errors.h"
#include "features/audio_import/clock_players_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

class CropperSessionTest : public ::testing::Test {
protected:
    std::unique_ptr<AudioCropperSession> make(QList<QByteArray> audios,
                                              std::optional<QString> fileName = std::nullopt) {
        AudioCropperDeps deps;
        deps.players = players;
        deps.folder = dir.path();
        deps.timers = clock;
        deps.bars = [this](QByteArray bytes, QString) -> Task<QList<double>> {
            ++extractions;
            co_return bars.value(bytes, QList<double>{});
        };
        auto s =
            std::make_unique<AudioCropperSession>(std::move(audios), std::move(fileName), deps);
        s->setOnCropChanged([this](CropRange r) { reports.append(r); });
        return s;
    }
    void load(AudioCropperSession& s) {
        test::run(s.load());
        test::waitUntil([&] { return !s.state().loading; });
    }
    test::ClockPlayers::Player& first() { return *players->made.first(); }

    QTemporaryDir dir;
    std::shared_ptr<test::ClockPlayers> players = std::make_shared<test::ClockPlayers>();
    std::shared_ptr<test::ManualTimerSource> clock = std::make_shared<test::ManualTimerSource>();
    QHash<QByteArray, QList<double>> bars;
    QList<CropRange> reports;
    int extractions = 0;
};

TEST_F(CropperSessionTest, ThreeStemsPlayTogetherUnderOneCombinedWaveform) {
    QList<double> low(64, 0.1), mid(64, 0.5), high(64, 0.2);
    high[3] = 0.9;
    bars = {{"a", low}, {"b", mid}, {"c", high}};
    auto s = make({"a", "b", "c"}, QStringLiteral("Song.M4A"));
    load(*s);

    EXPECT_EQ(s->playerCount(), 3);
    EXPECT_EQ(extractions, 3);
    EXPECT_EQ(s->state().bars[0], 0.5);
    EXPECT_EQ(s->state().bars[3], 0.9);
    EXPECT_EQ(s->state().selection.duration, 10000ms);
    // The whole audio is reported as no range, once the duration is known.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), CropRange{});
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash("a", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(first().source, QDir(dir.path()).filePath("crop_" + md5 + ".m4a"));

    s->togglePlay();
    for (auto* p : players->made) EXPECT_TRUE(p->playing);
    EXPECT_GE(players->atomicChanges, 1);
}

TEST_F(CropperSessionTest, HandlesReportOnReleaseAndSeeksDoNot) {
    auto s = make({"a"});
    load(*s);
    reports.clear();
    const double w = 1000;
    // A tap far from both handles seeks: no report, the players move.
    s->down(500, w);
    EXPECT_TRUE(s->state().showsPlayhead());
    s->up();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(first().seeks.last(), 5000);
    // The end handle, grabbed within 32 px, is dragged before the start.
    s->down(980, w);
    s->move(100, w);
    EXPECT_TRUE(reports.isEmpty()) << "no report while dragging";
    s->up();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last(), (CropRange{0ms, 1000ms}));
    // The start handle stops 2 % before the end; the playhead follows it.
    s->down(10, w);
    s->move(900, w);
    EXPECT_EQ(s->state().selection.position, 800ms);
    s->up();
    EXPECT_EQ(reports.last(), (CropRange{800ms, 1000ms}));
    EXPECT_DOUBLE_EQ(s->state().selection.start, 0.08);
}

TEST_F(CropperSessionTest, ThePreviewLoopsInsideTheSelectionAndStopsAtTheEndOfTheFile) {
    auto s = make({"a", "b"});
    load(*s);
    s->down(5, 1000);  // the start handle, moved to 20 %
    s->move(200, 1000);
    s->up();
    s->down(990, 1000);  // the end handle, moved to 50 %
    s->move(500, 1000);
    s->up();
    // Playing from outside the selection starts at its start.
    s->down(800, 1000);  // a seek, held to the selection's end
    s->up();
    EXPECT_EQ(first().position, 5000);
    s->togglePlay();
    EXPECT_EQ(first().position, 2000);
    EXPECT_EQ(players->made[1]->position, 2000);
    // Reaching the selection's end jumps back to its start.
    players->advance(*clock, 3100);
    EXPECT_LT(first().position, 2500);
    EXPECT_TRUE(s->state().playing);
    // Reaching the end of the file pauses every player at the start.
    s->togglePlay();
    EXPECT_FALSE(s->state().playing);
    s->down(500, 1000);  // the end handle back to 100 %
    s->move(1000, 1000);
    s->up();
    first().position = 9900;
    players->made[1]->position = 9900;
    s->togglePlay();  // 9.9 s lies inside 20..100 %: playing goes on from there
    players->advance(*clock, 200);
    EXPECT_FALSE(s->state().playing);
    for (auto* p : players->made) {
        EXPECT_FALSE(p->playing);
        EXPECT_EQ(p->position, 2000);
    }
}

TEST_F(CropperSessionTest, AnAudioThatCannotBeLoadedStillMovesItsHandles) {
    players->failSources = true;
    test::LogCapture logs;
    auto s = make({"junk"});
    load(*s);
    EXPECT_TRUE(logs.contains("[AudioCropper] Error setting audio source: "));
    EXPECT_EQ(s->state().selection.duration, 0ms);
    EXPECT_TRUE(reports.isEmpty());
    s->down(0, 400);
    s->move(200, 400);
    s->up();
    EXPECT_DOUBLE_EQ(s->state().selection.start, 0.5);
    EXPECT_EQ(formatCropTime(s->state().selection.fractionToDuration(1.0)), "0:00");
    // Nothing came back from the extractor: the bars rest at 0.15.
    EXPECT_EQ(s->state().bars, flatBars(0.15));
}

// Audio that cannot be decoded gets no made-up waveform: the state says it
// cannot be read. One stem of several that can be read is enough.
TEST_F(CropperSessionTest, AudioThatCannotBeDecodedIsMarkedUnreadable) {
    const auto failing = [this](QList<QByteArray> audios, QSet<QByteArray> bad) {
        AudioCropperDeps deps;
        deps.players = players;
        deps.folder = dir.path();
        deps.timers = clock;
        deps.bars = [bad](QByteArray bytes, QString) -> Task<QList<double>> {
            if (bad.contains(bytes)) throw AppError(QStringLiteral("Invalid data found"));
            co_return QList<double>(64, 0.4);
        };
        return std::make_unique<AudioCropperSession>(std::move(audios), std::nullopt, deps);
    };
    test::LogCapture logs;
    auto none = failing({"junk"}, {"junk"});
    load(*none);
    EXPECT_TRUE(none->state().unreadable);
    EXPECT_EQ(none->state().bars, flatBars(0.0));
    EXPECT_TRUE(logs.contains("[AudioCropper] Waveform extraction failed: Invalid data found"));
    EXPECT_TRUE(logs.contains("[AudioCropper] The audio cannot be read"));

    auto some = failing({"junk", "good"}, {"junk"});
    load(*some);
    EXPECT_FALSE(some->state().unreadable);
    EXPECT_EQ(some->state().bars, QList<double>(64, 0.4));
}

// A recording too long to play says so in the cropper, which keeps its
// waveform: the audio can still be processed.
TEST_F(CropperSessionTest, ARecordingTooLongToPlaySaysWhy) {
    bars = {{"a", QList<double>(64, 0.4)}};
    players->tooLong = true;
    auto s = make({"a"});
    load(*s);
    EXPECT_EQ(s->state().unplayable, "too long to play");
    EXPECT_FALSE(s->state().unreadable);
    EXPECT_EQ(s->state().bars, QList<double>(64, 0.4));

    players->tooLong = false;
    auto fine = make({"a"});
    load(*fine);
    EXPECT_TRUE(fine->state().unplayable.isEmpty());
}

}  // namespace
}  // namespace md
