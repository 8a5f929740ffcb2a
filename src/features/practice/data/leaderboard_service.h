// The leagues' client as a practice session uses it: reporting a passed
// chunk for a signed-in account, and the local league of the user and
// fourteen fixed computer players. Nothing here reports a failure.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "features/auth/auth_service.h"
#include "features/practice/data/leaderboard_participant.h"
#include "features/practice/data/practice_clock.h"

namespace md {

class RestClient;

struct LeaderboardServiceDeps {
    std::function<std::optional<AuthUser>()> currentUser;
    std::shared_ptr<PracticeClock> clock;
    std::function<std::unique_ptr<RestClient>()> newClient;  // one per request
};

class LeaderboardService {
public:
    static LeaderboardService& instance();
    explicit LeaderboardService(LeaderboardServiceDeps deps);

    // Only for a signed-in account (not anonymous): posts the points and the
    // goal result; the outcome is logged.
    Task<> syncPractice(bool goalPassed, int xpAdded);

    // Fifteen rows sorted by points (highest first), then by name.
    std::vector<LeaderboardParticipant> generateLocalLeaderboard(int userXp,
                                                                 const QString& displayName) const;

private:
    bool hasAccount() const;

    LeaderboardServiceDeps deps_;
};

}  // namespace md
