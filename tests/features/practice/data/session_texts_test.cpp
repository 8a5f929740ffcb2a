/*
 * Checks the wording, colours and figures that a practice session shows, and the row order of the
 * leaderboard climb. The functions under test get a training state or plain values and return what
 * to display, so the tests set only the fields that matter and compare the result. Several texts
 * depend on more than the phase, which is why some tests change one state step by step. The climb
 * test feeds the window it gets from two rankings into the ordering before and after the rise.
 */
#include <gtest/gtest.h>

#include "features/practice/data/leaderboard_climb.h"
#include "features/practice/data/session_texts.h"

namespace md {
namespace {

using namespace practice_colors;

// The hearts stop at five, so 9 retries still draw five. Both -1 and 0 draw none, and on the
// feedback card -1 drops the whole line instead of printing the number.
TEST(SessionTexts, RetriesShowOnlyWhenCounted) {
    EXPECT_EQ(retryHearts(-1), QString());
    EXPECT_EQ(retryHearts(0), QString());
    EXPECT_EQ(retryHearts(3), QStringLiteral("♥♥♥"));
    EXPECT_EQ(retryHearts(9), QStringLiteral("♥♥♥♥♥"));
    TrainingState s;
    s.phase = TrainingPhase::feedbackFail;
    s.retriesLeft = -1;
    EXPECT_EQ(feedbackCard(s)->retriesLine, QString());
    s.retriesLeft = 2;
    EXPECT_EQ(feedbackCard(s)->retriesLine, QStringLiteral("♥ 2 retries remaining"));
}

TEST(SessionTexts, GoalRing) {
    struct Case {
        int chunks, goal;
        bool met;
        double progress;
        const char* centre;
    };
    // A goal of 0 must not be divided by and is never met, so progress stays 0. Going past the
    // goal caps progress at 1.0 and swaps the count for a tick: 5 of 3. Otherwise it is the plain
    // share, 2 / 8 = 0.25.
    for (const Case& k :
         {Case{2, 0, false, 0.0, "2"}, Case{5, 3, true, 1.0, "✓"}, Case{2, 8, false, 0.25, "2"}}) {
        const GoalRingFigures f = goalRing(k.chunks, k.goal);
        EXPECT_EQ(f.met, k.met) << k.chunks << "/" << k.goal;
        EXPECT_DOUBLE_EQ(f.progress, k.progress);
        EXPECT_EQ(f.centre, QString::fromUtf8(k.centre));
    }
    EXPECT_EQ(goalRing(2, 8).tooltip, QStringLiteral("Daily goal: 2/8 sections"));
}

TEST(SessionTexts, ResultLines) {
    ChunkResult r;
    r.xp = 30;
    EXPECT_EQ(resultXpLine(r), QStringLiteral("+30 XP"));
    EXPECT_EQ(resultXpBlock(r), QStringLiteral("+30 XP"));
    // Timing appears only once a score is set. 0.876 is rounded to 88%, not cut to 87%.
    r.timingScore = 0.876;
    EXPECT_EQ(resultXpLine(r), QStringLiteral("+30 XP  ·  timing 88%"));
    EXPECT_EQ(resultXpBlock(r), QStringLiteral("+30 XP\ntiming 88%"));
}

TEST(SessionTexts, PhaseLooks) {
    struct Case {
        TrainingPhase phase;
        const char* badge;
        bool animate;
        const char* status;
    };
    // A fresh state has no result, so a pass reads "Passed!" here. Only the two phases in which
    // the player is counted in or plays are animated, and reveal shares its badge with demo.
    for (const Case& k :
         {Case{TrainingPhase::idle, "", false, ""}, Case{TrainingPhase::demo, "DEMO", false, ""},
          Case{TrainingPhase::reveal, "DEMO", false, "Watch closely..."},
          Case{TrainingPhase::countIn, "COUNT-IN", true, ""},
          Case{TrainingPhase::capture, "YOUR TURN", true, ""},
          Case{TrainingPhase::feedbackPass, "PASSED", false, "Passed!"},
          Case{TrainingPhase::feedbackFail, "TRY AGAIN", false, "Try again!"},
          Case{TrainingPhase::complete, "", false, ""}}) {
        TrainingState s;
        s.phase = k.phase;
        EXPECT_EQ(phaseBadge(k.phase).label, QLatin1String(k.badge));
        EXPECT_EQ(phaseBadge(k.phase).animate, k.animate);
        EXPECT_EQ(statusLine(s), QLatin1String(k.status));
    }
    TrainingState s;
    s.phase = TrainingPhase::feedbackPass;
    // With a result present the same phase reads "Perfect!" instead of "Passed!". Lowering the
    // stars to 2 below then changes the card's title.
    s.lastResult = ChunkResult{0, 1, std::nullopt, true, 3, 30};
    EXPECT_EQ(statusLine(s), QStringLiteral("Perfect!"));
    EXPECT_EQ(feedbackCard(s)->title, QStringLiteral("Perfect! 🎉"));
    s.lastResult->stars = 2;
    EXPECT_EQ(feedbackCard(s)->title, QStringLiteral("Nice work! 👍"));
    s.phase = TrainingPhase::countIn;
    s.countdownBeat = 3;
    EXPECT_EQ(compactInstruction(s), QStringLiteral("Ready... 3"));
}

TEST(SessionTexts, TopBarLines) {
    TrainingState s;
    EXPECT_EQ(sectionLine(s), QString());  // idle: the title alone
    s.phase = TrainingPhase::demo;
    // The index counts from 0 and the text from 1, so index 1 of 5 is shown as "Section 2/5".
    s.chunkIndex = 1;
    s.totalChunks = 5;
    s.settings.mode = TrainingMode::performer;
    EXPECT_EQ(sectionLine(s), QStringLiteral("Section 2/5  ·  Performer"));
    EXPECT_EQ(streakValue(12, 2), QStringLiteral("12 🧊2"));
    // With no freezes the ice mark is left out rather than shown with a 0.
    EXPECT_EQ(streakValue(12, 0), QStringLiteral("12"));
    EXPECT_EQ(xpChipValue(45), QStringLiteral("45 XP"));
}

// The current chunk takes the accent colour. Another chunk is green if it lies behind the current
// one or has stars: chunk 0 has no stars but is behind, and chunk 2 is ahead but earned one
// earlier. The rest keep the track colour.
TEST(SessionTexts, SegmentsAfterARestart) {
    TrainingState s;
    s.totalChunks = 3;
    EXPECT_EQ(segmentColor(0, s), accent);
    EXPECT_EQ(segmentColor(1, s), track);
    s.chunkIndex = 1;
    s.starsByChunk = {{2, 1}};
    EXPECT_EQ(segmentColor(0, s), green);
    EXPECT_EQ(segmentColor(1, s), accent);
    EXPECT_EQ(segmentColor(2, s), green);
}

TEST(SessionTexts, SetupAndOptionNames) {
    EXPECT_EQ(startButtonText(0), QStringLiteral("START PRACTICE"));
    // The argument is a chunk index from 0, so 2 continues at section 3. Index 0 means nothing to
    // resume and gives the plain start text.
    EXPECT_EQ(startButtonText(2), QStringLiteral("CONTINUE FROM SECTION 3"));
    EXPECT_EQ(measuresTitle(0), QStringLiteral("Auto"));
    EXPECT_EQ(voiceTitle(QStringLiteral("maestro")), QStringLiteral("Bruno"));
    EXPECT_EQ(voiceTitle(QStringLiteral("serious")), QStringLiteral("Lotte"));
    EXPECT_EQ(modeSubtitle(TrainingMode::performer),
              QStringLiteral("Stricter grading · 5 retries"));
}

TEST(SessionTexts, SuccessTextAndPlayer) {
    TrainingState s;
    s.totalChunks = 3;
    s.starsByChunk = {{0, 3}, {1, 2}, {2, 3}};
    const CompletionFigures f = completionFigures(s);
    EXPECT_EQ(f.stars, 8);
    // Three stars per chunk are possible, 3 x 3 = 9, and the earned ones add up to 3 + 2 + 3 = 8.
    EXPECT_EQ(f.maxStars, 9);
    // An empty title is replaced by "a piece" so the sentence still reads well.
    EXPECT_EQ(successText(false, QString(), 8, 9, 95, 4),
              QStringLiteral(
                  "I just completed training \"a piece\" on Melodrift! I earned ⭐ 8/9 stars, "
                  "🔥 +95 XP, and kept my streak going at 4 days! Join me on the leaderboard! "));
    EXPECT_TRUE(successText(true, QStringLiteral("Scales"), 3, 3, 30, 1)
                    .startsWith(QStringLiteral("I just completed the lesson \"Scales\" on")));
    // The flag only picks the fallback: true gives "Guest" and false gives "You". A real name wins
    // even when the flag is true, and an empty name is treated like none.
    EXPECT_EQ(playerName(std::nullopt, true), QStringLiteral("Guest"));
    EXPECT_EQ(playerName(QString(), false), QStringLiteral("You"));
    EXPECT_EQ(playerName(QStringLiteral("Ann"), true), QStringLiteral("Ann"));
}

// Derives the last flag from the uid, so the player's own row cannot be marked wrongly by hand in
// the lists below.
LeaderboardParticipant row(const char* uid, const char* name, int xp) {
    return {QLatin1String(uid), QLatin1String(name), QString(), xp,
            QLatin1String(uid) == kCurrentUserUid};
}

TEST(LeaderboardClimb, PlayerRisesFromZeroTo35) {
    const std::vector<LeaderboardParticipant> before{
        row("a", "Ada", 60), row("b", "Bo", 40), row("c", "Cy", 30),
        row("d", "Di", 20),  row("e", "Ed", 10), row("current_user", "You", 0)};
    const std::vector<LeaderboardParticipant> after{
        row("a", "Ada", 60), row("b", "Bo", 40), row("current_user", "You", 35),
        row("c", "Cy", 30),  row("d", "Di", 20), row("e", "Ed", 10)};
    const auto window = climbWindow(before, after);
    QStringList uids;
    for (const auto& r : window) uids << r.uid;
    // The player ends third, so the window opens with "b", the row directly above that place, and
    // runs down to the player's old place at the bottom. "a" is left out. The rows keep their
    // order from before the climb.
    EXPECT_EQ(uids, (QStringList{"b", "c", "d", "e", "current_user"}));
    // Joins uid and shown XP into one text per row, so a check covers position and number
    // together. Before the rise the player shows 0 at the bottom; after it 35 stands between 40
    // and 30.
    auto order = [&](bool risen) {
        QStringList out;
        for (const ShownRow& r : climbOrder(window, risen, 35))
            out << r.row.uid + QLatin1Char(' ') + QString::number(r.shownXp);
        return out;
    };
    EXPECT_EQ(order(false), (QStringList{"b 40", "c 30", "d 20", "e 10", "current_user 0"}));
    EXPECT_EQ(order(true), (QStringList{"b 40", "current_user 35", "c 30", "d 20", "e 10"}));
}

}  // namespace
}  // namespace md
