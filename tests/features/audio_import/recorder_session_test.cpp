// The recorder sheet's clock, meter, status line and single take.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "features/audio_import/data/recording/recorder_session.h"
#include "features/audio_import/fixture_recorder_fixture.h"
#include "jobs/manual_timer_fixture.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace std::chrono_literals;

// Runs a session on a fake recorder and a clock that moves when the test says so. Each close is
// counted and its result kept, so closing twice or closing without a result can be seen.
class RecorderSessionTest : public ::testing::Test {
protected:
    std::unique_ptr<RecorderSession> session(std::chrono::milliseconds max) {
        auto s = std::make_unique<RecorderSession>(recorder, max, dir.path(), clock);
        // The callback writes into the fixture, so the session must not outlive it; the tests hold
        // it in a local variable.
        s->setOnClosed([this](std::optional<QByteArray> r) {
            ++closes;
            result = std::move(r);
        });
        return s;
    }
    QTemporaryDir dir;
    std::shared_ptr<test::FixtureRecorder> recorder = std::make_shared<test::FixtureRecorder>();
    std::shared_ptr<test::ManualTimerSource> clock = std::make_shared<test::ManualTimerSource>();
    int closes = 0;
    std::optional<QByteArray> result;
};

TEST_F(RecorderSessionTest, UseRecordingOpensAfterHalfASecondAndTakesOnce) {
    auto s = session(300s);
    test::run(s->start());
    EXPECT_FALSE(s->state().starting);
    EXPECT_TRUE(QFileInfo(recorder->path).fileName().startsWith("melodrift_rec_"));
    clock->advance(400ms);
    EXPECT_FALSE(s->canTake());
    // At 600 ms the first step past half a second is reached.
    clock->advance(200ms);  // the clock counts in 200 ms steps
    EXPECT_TRUE(s->canTake());
    // The fake keeps the callback that the session registered, so the test can play the
    // microphone.
    recorder->amplitude(-22.5);
    EXPECT_DOUBLE_EQ(s->state().level, 0.5);
    fireAndForget(s->takeRecording(), "test");
    // The second call comes before the first is known to have finished. It must neither stop the
    // recorder nor close the sheet again.
    fireAndForget(s->takeRecording(), "test");
    ASSERT_TRUE(test::waitUntil([&] { return closes > 0; }));
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->contains("ftypM4A"));
}

TEST_F(RecorderSessionTest, CountsDownFromThirtySecondsAndStopsAtTheEnd) {
    auto s = session(300s);
    test::run(s->start());
    EXPECT_EQ(s->statusLine(), "Recording\u2026  \u00B7  up to 5 min");
    clock->advance(269000ms);
    EXPECT_EQ(s->statusLine(), "Recording\u2026  \u00B7  up to 5 min");  // 31 s left
    // 269.2 s have passed and 30.8 s remain, shown rounded down as 00:30.
    clock->advance(200ms);
    EXPECT_EQ(s->statusLine(), "00:30 left");
    // The three steps add up to exactly 300000 ms, and the session takes the recording by itself.
    clock->advance(30800ms);
    ASSERT_TRUE(test::waitUntil([&] { return closes > 0; }));
    EXPECT_EQ(RecorderSession::formatClock(s->state().elapsed), "05:00");
    EXPECT_TRUE(result);
}

TEST_F(RecorderSessionTest, RefusedMicrophoneShowsDeniedAndCancelGivesNothing) {
    recorder->granted = false;
    auto s = session(300s);
    test::run(s->start());
    EXPECT_TRUE(s->state().denied);
    // The fake sets its path in start, so an empty path shows that recording never began.
    EXPECT_TRUE(recorder->path.isEmpty());
    test::run(s->cancel());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(result);
    EXPECT_DOUBLE_EQ(RecorderSession::levelOf(-60), 0.0);
    EXPECT_DOUBLE_EQ(RecorderSession::levelOf(0), 1.0);
}

}  // namespace
}  // namespace md
