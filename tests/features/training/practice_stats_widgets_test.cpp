/*
 * Tests the practice statistics widgets: the desktop sidebar with its league, goal and leaderboard
 * cards, the header figures, the goal tier picker and the shimmering path nodes. The sidebar gets
 * its data through functions, reading the statistics when it builds and fetching the board
 * asynchronously, so a rig holds the data and counts the fetches. The picker tests start a
 * coroutine, wait until its rows exist, tap one and then take the result. Rows are found by their
 * C++ type in the widget tree, which is why a closed picker has to be gone before the next one
 * opens.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "features/score_viewer/widgets/shimmer.h"
#include "features/training/data/league_board_rules.h"
#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/goal_progress_bar.h"
#include "features/training/widgets/goal_tier_picker.h"
#include "features/training/widgets/header_stat.h"
#include "features/training/widgets/league_shield.h"
#include "features/training/widgets/mini_leaderboard_row.h"
#include "features/training/widgets/path_node_shimmer.h"
#include "features/training/widgets/rank_badge.h"
#include "shared/widgets/snack_bar.h"
#include "support/test_support.h"

namespace md {
namespace {

// The rows have no meta-object of their own: findChildren<Row*> would match every widget.
template <class T>
QList<T*> childrenOf(QObject* parent) {
    // The search covers the whole subtree and keeps siblings in the order their parent holds them.
    // Tests that index the result, such as rows[0] for the casual tier, depend on that order.
    QList<T*> out;
    for (QObject* child : parent->findChildren<QObject*>())
        if (auto* typed = dynamic_cast<T*>(child)) out.append(typed);
    return out;
}

// The rows come already ranked: the number falls from 900 by one per row, so index i stands at
// rank i + 1. With the default of -1 no row is marked as the user.
std::vector<LeaderboardParticipant> players(int count, int userAt = -1) {
    std::vector<LeaderboardParticipant> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("u%1").arg(i),
                        QStringLiteral("Player %1").arg(i),
                        {},
                        900 - i,
                        i == userAt});
    return rows;
}

// The functions given to the sidebar capture this, so the rig must not move and must outlive its
// sidebars. The window owns them and is declared last, so it is destroyed before the data they
// read.
struct SidebarRig {
    PracticeStats stats;
    std::vector<LeaderboardParticipant> board = players(3);
    int fetches = 0;
    int edits = 0;
    bool slow = false;  // the board arrives a moment later
    QWidget window;

    DesktopSidebar* make() {
        DesktopSidebarDeps deps;
        deps.readStats = [this] { return stats; };
        deps.fetchLeaderboard = [this]() -> Task<std::vector<LeaderboardParticipant>> {
            ++fetches;
            // Without this pause the board could be there before a test has looked at the pending
            // state.
            if (slow) co_await delay(30);
            co_return std::vector<LeaderboardParticipant>(board);
        };
        deps.onEditGoal = [this] { ++edits; };
        auto* sidebar = new DesktopSidebar(deps, &window);
        sidebar->resize(DesktopSidebar::kWidth, 900);
        return sidebar;
    }
    // Uses EXPECT because a function that returns a value cannot use ASSERT; after a timeout the
    // caller still gets the sidebar.
    DesktopSidebar* settled() {
        auto* s = make();
        EXPECT_TRUE(test::waitUntil([&] { return !s->isBoardPending(); }));
        return s;
    }
};

TEST(DesktopSidebar, LeagueFollowsTotalXp) {
    // Pairs of values sit on both sides of a border: 99 is still Bronze and 100 already Silver,
    // 1499 is Ruby and 1500 Diamond. The lower bound belongs to the higher league.
    const struct {
        int xp;
        const char* league;
    } cases[] = {{99, "Bronze"}, {100, "Silver"}, {299, "Silver"},
                 {300, "Gold"},  {1499, "Ruby"},  {1500, "Diamond"}};
    SidebarRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xp);
        rig.stats.totalXp = c.xp;
        auto* s = rig.make();
        EXPECT_EQ(s->leagueAction(), QString::fromLatin1(c.league) + QStringLiteral(" League"));
        EXPECT_EQ(s->shield()->leagueName(), QString::fromLatin1(c.league));
        EXPECT_EQ(s->xpValue(), QStringLiteral("⭐ %1").arg(c.xp));
        // Removes the sidebar from the shared window, so the next case starts with a single one.
        delete s;
    }
    rig.stats.totalXp = 150;
    auto* silver = rig.make();
    EXPECT_EQ(silver->leagueDescription(),
              QStringLiteral("You are climbing fast! Top 3 players advance to Gold."));
}

TEST(DesktopSidebar, DailyGoalCardAndStreakLabel) {
    // The tiers stand for 3, 8 and 15 sections. The goal line shows the true count, "10 / 8",
    // while percent and bar stop at full. The streak label names the freezes only when there are
    // some: 0 gives "Day Streak", 2 gives "Streak (🧊2)".
    const struct {
        int chunks;
        GoalTier tier;
        int freezes;
        const char* line;
        const char* percent;
        QRgb bar;
        const char* streak;
    } cases[] = {
        {2, GoalTier::casual, 0, "🎯 2 / 3 sections", "66%", kRankGold, "Day Streak"},
        {10, GoalTier::regular, 2, "🎯 10 / 8 sections", "100%", kGoalMetTurquoise,
         "Streak (🧊2)"},
        {0, GoalTier::serious, 1, "🎯 0 / 15 sections", "0%", kRankGold, "Streak (🧊1)"},
    };
    SidebarRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        rig.stats.chunksToday = c.chunks;
        rig.stats.goalTier = c.tier;
        rig.stats.streak = {4, c.freezes, {}};
        auto* s = rig.make();
        EXPECT_EQ(s->goalLine(), QString::fromUtf8(c.line));
        EXPECT_EQ(s->percentText(), QString::fromLatin1(c.percent));
        EXPECT_EQ(s->progressBar()->barColor(), QColor::fromRgba(c.bar));
        EXPECT_EQ(s->streakValue(), QStringLiteral("🔥 4"));
        EXPECT_EQ(s->streakLabel(), QString::fromUtf8(c.streak));
        delete s;
    }
    // The statistics still hold the last case, 0 of 15 sections, so the new bar has to start
    // empty.
    EXPECT_DOUBLE_EQ(rig.make()->progressBar()->progress(), 0);
}

TEST(DesktopSidebar, TheBoardIsFetchedOnceAndShowsTheFirstFive) {
    SidebarRig rig;
    // Index 3 is the user, which puts the highlight on rank 4, inside the five rows shown out of
    // twenty.
    rig.board = players(20, 3);
    rig.slow = true;
    auto* s = rig.make();
    EXPECT_TRUE(s->isBoardPending());
    ASSERT_TRUE(test::waitUntil([&] { return !s->isBoardPending(); }));
    auto rows = s->boardRows();
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i]->participant().uid, QStringLiteral("u%1").arg(i));
        EXPECT_EQ(rows[i]->badge()->rank(), i + 1);
        EXPECT_EQ(rows[i]->isHighlighted(), i == 3);
    }
    EXPECT_EQ(rows[0]->badge()->fill(), QColor::fromRgba(kRankGold));
    EXPECT_EQ(rows[1]->badge()->fill(), QColor::fromRgba(kRankSilver));
    EXPECT_EQ(rows[2]->badge()->fill(), QColor::fromRgba(kRankBronze));
    // The fourth rank has no medal colour, so its badge stays unfilled.
    EXPECT_FALSE(rows[3]->badge()->isFilled());

    // The goal of 8 is the one of the default tier, which this test leaves unset. The rows are
    // asked for again after the rebuild instead of reusing the earlier pointers, which the rebuild
    // may have made invalid.
    rig.stats.chunksToday = 7;
    s->rebuild();  // new numbers, the same board
    EXPECT_EQ(s->goalLine(), QStringLiteral("🎯 7 / 8 sections"));
    EXPECT_EQ(s->boardRows().size(), 5);
    // The fetch counter is what proves that rebuild reused the board; the row count alone would
    // look the same after a second fetch.
    EXPECT_EQ(rig.fetches, 1);

    rig.board = players(20, 12);  // the user below the first five
    auto* other = rig.settled();
    for (auto* row : other->boardRows()) EXPECT_FALSE(row->isHighlighted());
}

TEST(DesktopSidebar, EmptyBoardAndTheGoalTap) {
    SidebarRig rig;
    rig.board.clear();
    auto* s = rig.settled();
    EXPECT_TRUE(s->boardRows().isEmpty());
    EXPECT_EQ(s->boardMessage(), QStringLiteral("Practice a piece to join the leaderboard!"));
    // The sidebar does not change the goal itself: the tap only calls the function it was given.
    s->tapDailyGoal();
    EXPECT_EQ(rig.edits, 1);
}

TEST(HeaderStat, LabelLinesAndProgress) {
    QWidget window;
    auto* hub =
        new HeaderStat({QStringLiteral("🔥"), QStringLiteral("4"), QColor::fromRgba(kRankGold),
                        QStringLiteral("streak · 🧊2"), std::nullopt, false},
                       &window);
    EXPECT_EQ(hub->valueText(), QStringLiteral("🔥 4"));
    EXPECT_EQ(hub->progressBar(), nullptr);
    auto* academy =
        new HeaderStat({QStringLiteral("🎯"), QStringLiteral("10/8"), QColor::fromRgba(kRankGold),
                        QStringLiteral("a label far too long for a narrow card"), 1.0, true},
                       &window);
    // The size is set while the widget is hidden, and Qt holds back the resize event until it is
    // shown. The label can be checked for its ellipsis only after window.show().
    academy->resize(90, 90);
    window.show();
    const auto labels = academy->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_FALSE(labels[1]->wordWrap());
    // The cut is made in the label's text itself, which ends in the ellipsis character U+2026, not
    // in three dots.
    EXPECT_TRUE(labels[1]->text().endsWith(QChar(0x2026)));
    ASSERT_NE(academy->progressBar(), nullptr);
    // Gold was passed in, but a progress of 1.0 turns the bar turquoise.
    EXPECT_EQ(academy->progressBar()->barColor(), QColor::fromRgba(kGoalMetTurquoise));
    EXPECT_TRUE(hub->findChildren<QLabel*>()[1]->wordWrap());
}

class GoalTierPickerTest : public ::testing::Test {
protected:
    QWidget window;
    void showAt(int width) {
        window.resize(width, 800);
        window.show();
    }
    // The picker opens asynchronously, so its rows are polled for. If they do not come, the list
    // is returned as last seen, and the callers check its size before indexing.
    QList<GoalTierRow*> waitRows() {
        QList<GoalTierRow*> rows;
        test::waitUntil([&] {
            rows = childrenOf<GoalTierRow>(&window);
            return rows.size() == 3;
        });
        return rows;
    }
};

TEST_F(GoalTierPickerTest, ListsTheTiersAndMarksTheStoredOne) {
    showAt(1000);
    // Started but not awaited: the coroutine stays pending until a row is tapped, which gives the
    // test time to look at the open picker.
    auto pending = pickGoalTier(&window, GoalTier::regular);
    auto rows = waitRows();
    ASSERT_EQ(rows.size(), 3);
    const GoalTier order[] = {GoalTier::casual, GoalTier::regular, GoalTier::serious};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->tier(), order[i]);
        EXPECT_EQ(rows[i]->isSelected(), i == 1);
    }
    const auto texts = window.findChildren<QLabel*>();
    QStringList seen;
    for (auto* l : texts) seen << l->text();
    EXPECT_TRUE(seen.contains(QStringLiteral("Daily goal")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Sections to pass per day to keep your streak.")));
    EXPECT_TRUE(seen.contains(QStringLiteral("15 sections/day")));
    rows[2]->tap();
    EXPECT_EQ(test::run(std::move(pending)), GoalTier(GoalTier::serious));
}

TEST_F(GoalTierPickerTest, SheetBelow720DialogFrom720) {
    // The two widths on either side of the border: 719 still gives a sheet as wide as the window,
    // 720 a dialog of at most 480.
    for (int width : {719, 720}) {
        SCOPED_TRACE(width);
        showAt(width);
        auto pending = pickGoalTier(&window, GoalTier::casual);
        auto rows = waitRows();
        ASSERT_EQ(rows.size(), 3);
        QWidget* sheet = window.findChild<QWidget*>(QStringLiteral("GoalTierSheet"));
        ASSERT_TRUE(sheet);
        // The named widget is the content; the panel whose width matters is its parent.
        const QRect panel = sheet->parentWidget()->geometry();
        if (width < 720) {
            EXPECT_EQ(panel.width(), width);
        } else {
            EXPECT_LE(panel.width(), 480);
        }
        rows[0]->tap();
        test::run(std::move(pending));
        // The rows can outlive the result for a moment. Without this wait the next round could
        // find the old ones and tap a row of a picker that is already closing.
        test::waitUntil([&] { return childrenOf<GoalTierRow>(&window).isEmpty(); }, 1000);
    }
}

TEST_F(GoalTierPickerTest, StoringTheChoice) {
    // Stored and rebuilt; a failed write keeps the old tier and says so.
    std::optional<GoalTier> stored;
    bool failWrite = false;
    // Stands in for the storage. Being a coroutine, it delivers the error through its task, where
    // editGoalTier awaits it.
    auto store = [&](GoalTier tier) -> Task<> {
        if (failWrite) throw AppError(QStringLiteral("disk full"));
        stored = tier;
        co_return;
    };
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        failWrite = failing;
        // Cleared for each round; otherwise the tier stored by the successful round would hide
        // whether the failing one wrote anything.
        stored.reset();
        showAt(1000);
        auto edit = editGoalTier(&window, GoalTier::regular, store);
        auto rows = waitRows();
        ASSERT_EQ(rows.size(), 3);
        rows[0]->tap();
        // The result tells whether the choice was stored, not whether one was made: the same tap
        // gives false when the write fails.
        EXPECT_EQ(test::run(std::move(edit)), !failing);
        if (failing) {
            EXPECT_FALSE(stored);
            SnackBar* bar = SnackBar::current(&window);
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->kind(), SnackKind::failure);
            EXPECT_EQ(bar->text(), QStringLiteral("Could not save the daily goal: disk full"));
        } else {
            EXPECT_EQ(stored, GoalTier(GoalTier::casual));
        }
        test::waitUntil([&] { return childrenOf<GoalTierRow>(&window).isEmpty(); }, 1000);
    }
}

TEST(PathNodeShimmer, ShiftsLikeTheSongNodes) {
    EXPECT_DOUBLE_EQ(PathNodeShimmer::horizontalShift(0), 0);
    // The shift is a sine with a swing of 90 and a period of five nodes. Node 1 sits at sin(72°) *
    // 90, about 85.6, and node 5 is back at 0 except for rounding, hence the tolerance.
    EXPECT_NEAR(PathNodeShimmer::horizontalShift(1), std::sin(M_PI / 2.5) * 90, 1e-9);
    EXPECT_NEAR(PathNodeShimmer::horizontalShift(5), 0, 1e-9);
    QWidget window;
    PathNodeShimmer left(0, &window), right(1, &window);
    left.resize(400, 100);
    right.resize(400, 100);
    window.show();
    // Both nodes have the same size and position in the window, so the difference between their
    // shimmers is the shift alone, rounded to 86 whole pixels.
    EXPECT_EQ(right.shimmer()->x() - left.shimmer()->x(),
              int(std::lround(PathNodeShimmer::horizontalShift(1))));
    EXPECT_TRUE(test::waitUntil([&] { return left.shimmer()->isAnimating(); }));
}

}  // namespace
}  // namespace md
