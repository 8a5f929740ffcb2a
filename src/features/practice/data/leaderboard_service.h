// The one client of the weekly leagues: the user's league and its members,
// practice results and the XP total, and a local league of the user and
// fourteen fixed computer players whenever there is no account or the server
// cannot be used. Server calls are made only for a signed-in, non-anonymous
// user; nothing here reports a failure to its caller (failures are logged).
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "features/auth/auth_service.h"
#include "features/practice/data/leaderboard_participant.h"
#include "features/practice/data/league_info.h"
#include "features/practice/data/practice_clock.h"

namespace md {

class RestClient;

struct LeaderboardServiceDeps {
    std::function<std::optional<AuthUser>()> currentUser;
    std::shared_ptr<PracticeClock> clock;
    std::function<std::unique_ptr<RestClient>()> newClient;  // one per request
    std::function<int()> totalXp;                            // the practice store's total
};

class LeaderboardService {
public:
    static LeaderboardService& instance();
    explicit LeaderboardService(LeaderboardServiceDeps deps);

    // The league name the server reported last; "bronze" until then.
    const QString& currentLeague() const { return currentLeague_; }
    // The XP total the server has acknowledged, when known.
    std::optional<int> lastSyncedXp() const { return lastSyncedXp_; }

    // The board to show: the server's members for an account (after sending
    // any XP the server has not acknowledged yet), else the local league.
    Task<std::vector<LeaderboardParticipant>> fetchLeaderboard();

    // Posts the points and the goal result.
    Task<> syncPractice(bool goalPassed, int xpAdded);

    // Posts the total with the display name and photo address.
    Task<> syncXp();

    // Fifteen rows sorted by points (highest first), then by name.
    std::vector<LeaderboardParticipant> generateLocalLeaderboard(int userXp,
                                                                 const QString& displayName) const;

    // "6d 23h", "0h 59m" or "Resetting..." until Sunday 23:59:59 local time.
    QString getLeagueTimeRemaining() const;

private:
    std::optional<AuthUser> accountUser() const;
    int totalXp() const;
    // Returns whether the server took the points.
    Task<bool> postPractice(bool goalPassed, int xpAdded);

    LeaderboardServiceDeps deps_;
    QString currentLeague_ = QStringLiteral("bronze");
    std::optional<int> lastSyncedXp_;
};

// The countdown text from a local time to the coming Sunday 23:59:59 in the
// same zone; calendar arithmetic, so a daylight-saving week still ends then.
QString leagueTimeRemaining(const QDateTime& now);

}  // namespace md
