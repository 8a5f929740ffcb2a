// The weekly league page: the league card with its countdown, then the
// ranked players. Pulling the list down past its top (or the refresh action)
// fetches the board again; the user's own row edits the display name.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "features/practice/data/leaderboard_participant.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace md {

class AvatarImages;
class DisplayNameDialog;
class LeaderboardRow;
class LeaderboardService;
class LeagueShield;

struct LeaderboardScreenDeps {
    std::function<Task<std::vector<LeaderboardParticipant>>()> fetchLeaderboard;
    std::function<QString()> currentLeague;
    std::function<QString()> timeRemaining;
    std::shared_ptr<AvatarImages> avatars;
    std::function<void()> onBack;  // pops the page

    static LeaderboardScreenDeps fromService(LeaderboardService& service);
};

class LeaderboardScreen : public QWidget {
public:
    enum class ListState { loading, failed, empty, list };

    explicit LeaderboardScreen(LeaderboardScreenDeps deps, QWidget* parent = nullptr);

    // Starts a new fetch and rebuilds the page around it.
    void refreshLeaderboard();
    // Opens the name editor for an account; nothing for a guest.
    DisplayNameDialog* editName();

    ListState listState() const { return state_; }
    QList<LeaderboardRow*> rows() const;
    LeagueShield* shield() const { return shield_; }
    QString leagueTitle() const;
    QString timerText() const;
    QPushButton* tryAgainButton() const { return tryAgain_; }
    QPushButton* refreshButton() const { return refresh_; }
    QScrollArea* listArea() const { return scroll_; }
    // Overscroll past the top of the list that starts a refresh.
    static constexpr int kPullThreshold = 240;  // wheel units
    static constexpr int kPullDragPixels = 80;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Task<> load(int generation);
    void buildLeagueCard();
    void showLoading();
    // Without a server set up, says so and offers no retry.
    void showFailed(bool serverNotSetUp);
    void showRows(const std::vector<LeaderboardParticipant>& rows);
    void clearList();

    LeaderboardScreenDeps deps_;
    QVBoxLayout* cardHost_ = nullptr;
    QWidget* card_ = nullptr;
    LeagueShield* shield_ = nullptr;
    QLabel* leagueTitle_ = nullptr;
    QLabel* timer_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listBody_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
    ListState state_ = ListState::loading;
    int generation_ = 0;
    int pull_ = 0;
    std::optional<int> dragStart_;
};

}  // namespace md
