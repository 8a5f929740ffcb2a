/*
 * Selects and orders the rows for the climb display. climbWindow cuts a slice from the earlier
 * board, and climbOrder sorts that slice with the player's old or new XP, so calling it with risen
 * false and then true gives both orders over the same rows.
 */
#include "features/practice/data/leaderboard_climb.h"

#include <algorithm>
#include <set>

namespace md {

namespace {
int playerIndex(const std::vector<LeaderboardParticipant>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].uid == kCurrentUserUid) return int(i);
    // A board without the player is treated as if the player stood at the top.
    return 0;
}
}  // namespace

std::vector<LeaderboardParticipant> climbWindow(const std::vector<LeaderboardParticipant>& before,
                                                const std::vector<LeaderboardParticipant>& after) {
    const int a = playerIndex(before), b = playerIndex(after);
    const int from = std::max(0, std::min(a, b) - 1);
    // Exclusive end, hence + 2 for one row below. Moving from index 5 to 3 gives 2 up to 7, so
    // rows 2 to 6.
    const int to = std::min(int(before.size()), std::max(a, b) + 2);
    std::set<QString> uids{kCurrentUserUid};
    for (int i = from; i < to; ++i) uids.insert(before[size_t(i)].uid);
    std::vector<LeaderboardParticipant> window;
    for (const auto& row : before)
        if (uids.count(row.uid)) window.push_back(row);
    return window;
}

std::vector<ShownRow> climbOrder(const std::vector<LeaderboardParticipant>& window, bool risen,
                                 int afterXp) {
    std::vector<ShownRow> rows;
    for (const auto& row : window)
        rows.push_back({row, row.uid == kCurrentUserUid && risen ? afterXp : row.xp});
    std::stable_sort(rows.begin(), rows.end(), [](const ShownRow& x, const ShownRow& y) {
        if (x.shownXp != y.shownXp) return x.shownXp > y.shownXp;
        return x.row.displayName < y.row.displayName;
    });
    return rows;
}

}  // namespace md
