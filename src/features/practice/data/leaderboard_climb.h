// The rows of the completion view's leaderboard climb: a window of the
// board around the player's place before and after the session, and their
// order as shown before and after the player's rise. Pure.
#pragma once
#include <vector>

#include "features/practice/data/leaderboard_participant.h"

namespace md {

inline const QString kCurrentUserUid = QStringLiteral("current_user");

// The rows of `before` around the player's old and new places (one above,
// one below), in before's order; other players keep their XP of `before`.
std::vector<LeaderboardParticipant> climbWindow(const std::vector<LeaderboardParticipant>& before,
                                                const std::vector<LeaderboardParticipant>& after);

struct ShownRow {
    LeaderboardParticipant row;
    int shownXp = 0;
};
// Sorted by shown XP (highest first), then by name; the player shows
// `afterXp` once risen.
std::vector<ShownRow> climbOrder(const std::vector<LeaderboardParticipant>& window, bool risen,
                                 int afterXp);

}  // namespace md
