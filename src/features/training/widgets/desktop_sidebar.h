// The 360-wide practice column of wide windows: "My Progress", "Daily Goal"
// (one tap target that edits the goal) and "Weekly Leaderboard" with the
// first five players. The board is fetched once, when the sidebar is made;
// the practice numbers are read again at every rebuild.
#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/async.h"
#include "features/practice/data/leaderboard_participant.h"
#include "features/training/data/practice_stats.h"

class QLabel;
class QVBoxLayout;

namespace md {

class GoalProgressBar;
class LeagueShield;
class MiniLeaderboardRow;

struct DesktopSidebarDeps {
    std::function<PracticeStats()> readStats;
    std::function<Task<std::vector<LeaderboardParticipant>>()> fetchLeaderboard;
    std::function<void()> onEditGoal;
};

class DesktopSidebar : public QWidget {
public:
    static constexpr int kWidth = 360;
    explicit DesktopSidebar(DesktopSidebarDeps deps, QWidget* parent = nullptr);

    void rebuild();
    bool isBoardPending() const { return !board_; }

    // What the cards show, for the screens' tests.
    QString streakValue() const;
    QString streakLabel() const;
    QString xpValue() const;
    QString goalLine() const;
    QString percentText() const;
    GoalProgressBar* progressBar() const { return bar_; }
    QString leagueAction() const;
    QString leagueDescription() const;
    LeagueShield* shield() const { return shield_; }
    QList<MiniLeaderboardRow*> boardRows() const;
    QString boardMessage() const;
    void tapDailyGoal();

private:
    Task<> loadBoard();
    QWidget* buildCard(QWidget* content, const QString& title, QWidget* action = nullptr);
    QWidget* buildBoard();

    DesktopSidebarDeps deps_;
    std::optional<std::vector<LeaderboardParticipant>> board_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* streakValue_ = nullptr;
    QLabel* streakLabel_ = nullptr;
    QLabel* xpValue_ = nullptr;
    QLabel* goalLine_ = nullptr;
    QLabel* percent_ = nullptr;
    GoalProgressBar* bar_ = nullptr;
    QLabel* leagueAction_ = nullptr;
    QLabel* leagueDescription_ = nullptr;
    LeagueShield* shield_ = nullptr;
    QLabel* boardMessage_ = nullptr;
    QWidget* goalCard_ = nullptr;
};

}  // namespace md
