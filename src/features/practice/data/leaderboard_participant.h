// One row of a league board. Immutable.
#pragma once
#include <QString>

namespace md {

struct LeaderboardParticipant {
    QString uid;
    QString displayName;
    QString photoUrl;  // empty when there is none
    int xp = 0;
    bool isCurrentUser = false;
    bool operator==(const LeaderboardParticipant&) const = default;
};

}  // namespace md
