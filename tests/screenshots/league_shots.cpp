// Pictures of the league page with the local league, the stats sidebar, the
// header stats and the goal picker as a sheet and as a dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/training/data/league_board_rules.h"
#include "features/training/screens/leaderboard_screen.h"
#include "features/training/widgets/desktop_sidebar.h"
#include "features/training/widgets/goal_tier_picker.h"
#include "features/training/widgets/header_stat.h"
#include "features/training/widgets/path_node_shimmer.h"
#include "shots.h"
#include "support/fake_auth.h"
#include "support/test_support.h"

namespace md {
namespace {

// Shows real widgets in off-page windows and writes each as a PNG through save, which waits a
// moment before grabbing. The fixture loads the fonts, installs the fake sign-in and builds a
// leaderboard service without a user, so the league comes from local data. Each test builds its
// window and shows it, and where content arrives later it first waits for the widget to report it.
// The goal picker test also uses goalRows, both to see that the picker is up and to tap a row.
QList<GoalTierRow*> goalRows(QWidget* window) {
    QList<GoalTierRow*> rows;
    for (QObject* child : window->findChildren<QObject*>())
        if (auto* row = dynamic_cast<GoalTierRow*>(child)) rows.append(row);
    return rows;
}

void save(QWidget* w, const QString& name) {
    // The condition is never true, so this wait runs its full 400 ms and gives the widget time to
    // settle before the grab.
    test::waitUntil([] { return false; }, 400);
    ASSERT_TRUE(w->grab().save(shots::path(name + QStringLiteral(".png"))));
}

class LeagueScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        AppFonts::load();
        test::installFakeAuth();
    }
    // The clock is pinned to one date and time, so whatever the service derives from it is the
    // same on each run. It must stay declared above service, whose initializer copies it.
    std::shared_ptr<ManualPracticeClock> clock =
        std::make_shared<ManualPracticeClock>(QDateTime(QDate(2026, 3, 4), QTime(18, 30)));
    LeaderboardService service{LeaderboardServiceDeps{
        [] { return std::optional<AuthUser>(); }, clock, {}, [] { return 140; }}};
};

TEST_F(LeagueScreenshots, LeaderboardWithTheLocalLeague) {
    QWidget window;
    window.resize(800, 1000);
    auto deps = LeaderboardScreenDeps::fromService(service);
    auto* screen = new LeaderboardScreen(deps, &window);
    // The window has no layout, so the screen has to be sized by hand.
    screen->resize(window.size());
    window.show();
    ASSERT_TRUE(
        test::waitUntil([&] { return screen->listState() == LeaderboardScreen::ListState::list; }));
    save(&window, QStringLiteral("leaderboard-local"));
}

TEST_F(LeagueScreenshots, SidebarHeaderStatsAndPlaceholders) {
    QWidget window;
    window.setObjectName(QStringLiteral("Backdrop"));
    // The #Backdrop selector keeps the colour on the window itself; a bare background rule would
    // also reach its children.
    window.setStyleSheet(QStringLiteral("#Backdrop { background: #F3EFE6; }"));
    window.resize(360, 900);
    DesktopSidebarDeps deps;
    // These are the same figures the header stats show below: 6 and 2, 5 sections and 140 XP.
    deps.readStats = [] { return PracticeStats{{6, 2, {}}, 5, GoalTier::regular, 140}; };
    deps.fetchLeaderboard = [this] { return service.fetchLeaderboard(); };
    auto* sidebar = new DesktopSidebar(deps, &window);
    sidebar->resize(360, 900);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !sidebar->isBoardPending(); }));
    save(&window, QStringLiteral("sidebar-360"));

    QWidget row;
    row.setObjectName(QStringLiteral("Backdrop"));
    row.setStyleSheet(QStringLiteral("#Backdrop { background: #F3EFE6; }"));
    row.resize(420, 260);
    auto* box = new QVBoxLayout(&row);
    auto* stats = new QHBoxLayout;
    const QColor gold = QColor::fromRgba(kRankGold);
    stats->addWidget(new HeaderStat({QStringLiteral("🔥"), QStringLiteral("6"), gold,
                                     QStringLiteral("streak · 🧊2"), std::nullopt, false}));
    stats->addWidget(
        new HeaderStat({QStringLiteral("⭐"), QStringLiteral("140"), QColor::fromRgba(0xFFB4A6FF),
                        QStringLiteral("total XP"), std::nullopt, true}));
    // Written as 5.0 / 8 to give 0.625; integer division would give 0.
    stats->addWidget(new HeaderStat({QStringLiteral("🎯"), QStringLiteral("5/8"), gold,
                                     QStringLiteral("sections today"), 5.0 / 8, true}));
    box->addLayout(stats);
    box->addWidget(new PathNodeShimmer(1));
    row.show();
    save(&row, QStringLiteral("header-stats"));
}

TEST_F(LeagueScreenshots, GoalPickerAsSheetAndDialog) {
    // One pixel apart, the two widths fall on either side of the change from sheet to dialog.
    for (int width : {719, 720}) {
        QWidget window;
        window.setObjectName(QStringLiteral("Backdrop"));
        window.setStyleSheet(QStringLiteral("#Backdrop { background: #F3EFE6; }"));
        window.resize(width, 700);
        window.show();
        auto pending = pickGoalTier(&window, GoalTier::regular);
        ASSERT_TRUE(test::waitUntil([&] { return goalRows(&window).size() == 3; }));
        save(&window, QStringLiteral("goal-picker-%1").arg(width));
        // Choosing a row lets the pending pick finish, so the run on the next line can return
        // before the window goes away.
        goalRows(&window).first()->tap();
        test::run(std::move(pending));
    }
}

}  // namespace
}  // namespace md
