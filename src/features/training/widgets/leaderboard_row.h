// One player of the weekly board: rank badge, zone edge, avatar, name (with
// "YOU" and, for an account, a pencil on the user's own row) and XP.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "features/practice/data/leaderboard_participant.h"
#include "features/training/data/league_board_rules.h"

class QLabel;
class QToolButton;

namespace md {

class AvatarImages;
class LeagueAvatar;

class LeaderboardRow : public QWidget {
public:
    // index is the 0-based position in a board of count rows; onEditName
    // empty means no pencil.
    LeaderboardRow(const LeaderboardParticipant& participant, int index, int count,
                   std::shared_ptr<AvatarImages> images, std::function<void()> onEditName,
                   QWidget* parent = nullptr);

    const LeaderboardParticipant& participant() const { return participant_; }
    LeagueZone zone() const { return zone_; }
    LeagueAvatar* avatar() const { return avatar_; }
    QLabel* youBadge() const { return you_; }
    QToolButton* pencil() const { return pencil_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LeaderboardParticipant participant_;
    LeagueZone zone_;
    LeagueAvatar* avatar_ = nullptr;
    QLabel* you_ = nullptr;
    QToolButton* pencil_ = nullptr;
};

}  // namespace md
