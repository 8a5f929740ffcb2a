// One line of the sidebar's short board: a position badge, the name cut to
// one line (bold for the user) and the XP; the user's line is shaded.
#pragma once
#include <QWidget>

#include "features/practice/data/leaderboard_participant.h"

namespace md {

class RankBadge;

class MiniLeaderboardRow : public QWidget {
public:
    // position counts from 0 in the whole board.
    MiniLeaderboardRow(const LeaderboardParticipant& participant, int position,
                       QWidget* parent = nullptr);
    const LeaderboardParticipant& participant() const { return participant_; }
    RankBadge* badge() const { return badge_; }
    bool isHighlighted() const { return participant_.isCurrentUser; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LeaderboardParticipant participant_;
    RankBadge* badge_;
};

}  // namespace md
